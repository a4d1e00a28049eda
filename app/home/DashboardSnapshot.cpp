#include "app/home/DashboardSnapshot.h"

#include "core/base/Files.h"
#include "core/content/CurriculumRegistry.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/model/ContentClassification.h"
#include "core/records/ProgressPlanner.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace tonemoor {
namespace {

constexpr const char* noObjective = "Continue at your own pace.";
constexpr const char* recoveryIssueTail =
    " has a saved run that needs recovery. Open its world in Learn for the preserved checkpoint and recovery "
    "actions.";

bool isReady(const std::string& skillID, const SkillProgressMap& progress) {
    const auto found = progress.find(skillID);
    return found != progress.end() && found->second.isReady();
}

bool allReady(const std::vector<std::string>& skillIDs, const SkillProgressMap& progress) {
    for (const auto& id : skillIDs)
        if (!isReady(id, progress))
            return false;
    return true;
}

// The registry of the playable packs; none when they do not fit together.
std::optional<CurriculumRegistry> playableRegistry(const DashboardSources& sources) {
    std::vector<ContentPack> packs;
    for (const auto& installed : sources.installedPacks)
        if (sources.playablePackIDs.contains(installed.pack.manifest.id))
            packs.push_back(installed.pack);
    try {
        return CurriculumRegistry(std::move(packs));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::filesystem::path importedLibraryFolder(const std::filesystem::path& supportRoot) {
    return (supportRoot / "ImportedMIDI").lexically_normal();
}

} // namespace

DashboardSnapshot DashboardSnapshot::empty(Instant now, const Calendar& calendar) {
    DashboardSnapshot snapshot;
    snapshot.activity = DashboardActivity::compute({}, {}, {}, now, calendar);
    return snapshot;
}

DashboardSnapshot computeDashboard(const DashboardSources& sources, Instant now, const Calendar& calendar) {
    std::vector<const ContentPack*> learnerPacks;
    for (const auto& installed : sources.installedPacks)
        if (ContentClassification::isLearnerPack(installed.pack.manifest) &&
            sources.playablePackIDs.contains(installed.pack.manifest.id))
            learnerPacks.push_back(&installed.pack);

    DashboardSnapshot snapshot;
    snapshot.issues = sources.storeIssues;
    if (sources.pendingImportQueueIssue)
        snapshot.issues.push_back(*sources.pendingImportQueueIssue);

    std::vector<ImportedPracticeResult> results;
    const auto& engineeringDigests = ContentClassification::engineeringMIDIDigests();
    for (const auto& file : sources.importedFiles) {
        if (engineeringDigests.contains(file.id))
            continue;
        ++snapshot.pieces;
        if (file.practiceResults)
            results.insert(results.end(), file.practiceResults->begin(), file.practiceResults->end());
    }

    std::vector<ContentPack> activityPacks;
    activityPacks.reserve(learnerPacks.size());
    for (const auto* pack : learnerPacks)
        activityPacks.push_back(*pack);
    snapshot.activity =
        DashboardActivity::compute(sources.learningEvidence, activityPacks, results, now, calendar);

    // One registry serves every pack: it is a pure function of the playable packs, so building
    // it again for each pack could only give the same answer.
    const auto registry = learnerPacks.empty() ? std::nullopt : playableRegistry(sources);

    std::set<std::string> clearedSkills;
    std::vector<DashboardLessonCandidate> candidates;
    std::map<std::string, DashboardNextLesson> nextByKey;
    for (const auto* pack : learnerPacks) {
        const auto& packID = pack->manifest.id;
        const auto& version = pack->manifest.version;
        const SkillProgressMap progress =
            registry ? registry->skillProgress(packID, sources.learningEvidence, now) : SkillProgressMap{};

        for (const auto& skill : pack->skills)
            if (isReady(skill.id, progress))
                clearedSkills.insert(CurriculumRegistry::qualifiedID(skill.id, packID));

        std::unordered_map<std::string, const LessonDefinition*> lessonsByID;
        for (const auto& lesson : pack->lessons)
            lessonsByID.try_emplace(lesson.id, &lesson);

        for (const auto& world : pack->worlds) {
            const bool worldAvailable = ProgressPlanner::isWorldUnlocked(world, progress);
            const std::set<std::string> required(world.requiredCoreOutcomes.begin(),
                                                 world.requiredCoreOutcomes.end());
            std::int64_t cleared = 0;
            for (const auto& id : required)
                cleared += isReady(id, progress) ? 1 : 0;
            snapshot.worlds.push_back(DashboardWorld{packID + ":" + world.id, world.title, cleared,
                                                     static_cast<std::int64_t>(required.size()),
                                                     worldAvailable});

            for (const auto& lessonID : world.coreLessonIDs) {
                const auto found = lessonsByID.find(lessonID);
                if (found == lessonsByID.end())
                    continue;
                const LessonDefinition& lesson = *found->second;
                const std::string key = sources.lessonKey(packID, lesson.id, version);
                const DashboardCheckpointStatus status = sources.checkpointStatus(key, lesson, version);
                if (status.needsRecovery)
                    snapshot.issues.push_back(lesson.title + recoveryIssueTail);
                const bool available = worldAvailable && !status.needsRecovery &&
                                       ProgressPlanner::isLessonUnlocked(lesson, progress);
                const bool lessonCleared =
                    !lesson.outcomeSkills.empty() && allReady(lesson.outcomeSkills, progress);
                // A run that only waits for its closing result to be left is finished: resuming it
                // would lead back to that result, so the dashboard moves on as if it had ended.
                const bool finished = status.inProgress && status.onClosingResult;
                const bool resumable = status.inProgress && !finished;
                candidates.push_back(DashboardLessonCandidate{key, available, lessonCleared,
                                                              status.completed || finished, resumable,
                                                              status.lastModified});
                nextByKey.insert_or_assign(
                    key,
                    DashboardNextLesson{key, lesson.title, world.title,
                                        lesson.objectives.empty() ? noObjective : lesson.objectives.front(),
                                        lesson.estimatedMinutes, resumable});
            }
        }
    }

    snapshot.clearedSkills = static_cast<std::int64_t>(clearedSkills.size());
    if (const auto chosen = DashboardLessonCandidate::pickNext(candidates))
        snapshot.next = nextByKey.at(chosen->key);
    return snapshot;
}

std::vector<StoredMIDIFile> listImportedPieces(const std::filesystem::path& supportRoot) {
    try {
        return ImportedMIDILibrary(importedLibraryFolder(supportRoot)).list().files;
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<StoredMIDIFile> ImportedPiecesReader::list(const std::filesystem::path& supportRoot) {
    const std::filesystem::path root = importedLibraryFolder(supportRoot);
    if (root != root_) {
        root_ = root;
        entries_.clear();
    }
    std::vector<std::string> names;
    try {
        if (Files::exists(root))
            names = Files::names(root);
    } catch (const std::exception&) {
        entries_.clear();
        return {};
    }

    const ImportedMIDILibrary library(root);
    std::map<std::string, Entry> kept;
    std::vector<StoredMIDIFile> files;
    for (const std::string& name : names) {
        // The library's own choice of record entries: visible ".json" files.
        if (name.starts_with(".") || std::filesystem::path(name).extension() != ".json")
            continue;
        const std::optional<FileIdentity> identity = Files::identify(root / name);
        if (!identity)
            continue;
        const bool regular = identity->kind == FileKind::file;
        if (const auto known = entries_.find(name);
            regular && known != entries_.end() && known->second.identity == *identity) {
            files.push_back(known->second.file);
            kept.insert(entries_.extract(known));
            continue;
        }
        try {
            StoredMIDIFile file =
                library.metadata(name.substr(0, name.size() - std::string_view(".json").size()));
            files.push_back(file);
            if (regular) // anything else is read afresh each time, as the library reads it
                kept.emplace(name, Entry{*identity, std::move(file)});
        } catch (const std::exception&) {
            // An unreadable record is left out, as the listing leaves it out.
        }
    }
    entries_ = std::move(kept);
    std::ranges::stable_sort(files, std::ranges::greater{}, &StoredMIDIFile::importedAt);
    return files;
}

} // namespace tonemoor
