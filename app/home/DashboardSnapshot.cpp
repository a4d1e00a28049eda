/*
 * Reduces the installed packs, the learning evidence, the imported files and the state of each
 * saved run to the single value the home page shows. computeDashboard filters the packs, rolls the
 * evidence up through one registry, then walks packs, worlds and core lessons in order, gathering
 * world rows, issues and lesson candidates; the next lesson is picked after the walk, once the
 * candidates are complete. The imported files come in as an input, listed afresh by
 * listImportedPieces or through ImportedPiecesReader, which keeps decoded records between calls. A
 * registry that cannot be built or a library folder that cannot be listed becomes an empty result,
 * not an exception.
 */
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
// After the coordinator's sentence on what the entry is.
constexpr const char* damagedCheckpointIssueTail =
    " Open a lesson for the preserved checkpoint and recovery actions.";

// A skill missing from the map is not ready. An empty map, which stands in when there is no
// registry, therefore makes every skill unready without a special case.
bool isReady(const std::string& skillID, const SkillProgressMap& progress) {
    const auto found = progress.find(skillID);
    return found != progress.end() && found->second.isReady();
}

// True for an empty list, so computeDashboard checks outcomeSkills for emptiness first; otherwise
// a lesson without outcomes would count as cleared from the start.
bool allReady(const std::vector<std::string>& skillIDs, const SkillProgressMap& progress) {
    for (const auto& id : skillIDs)
        if (!isReady(id, progress))
            return false;
    return true;
}

// The registry of the playable packs; none when they do not fit together.
std::optional<CurriculumRegistry> playableRegistry(const DashboardSources& sources) {
    // Copied, since the sources are only borrowed. Playability is the one condition here: a
    // playable pack that is not learner content still goes into the registry.
    std::vector<ContentPack> packs;
    for (const auto& installed : sources.installedPacks)
        if (sources.playablePackIDs.contains(installed.pack.manifest.id))
            packs.push_back(installed.pack);
    try {
        return CurriculumRegistry(std::move(packs));
    } catch (const std::exception&) {
        // The caller then works with empty progress: worlds and lessons are still listed, with
        // nothing cleared.
        return std::nullopt;
    }
}

// Normalised as text, without touching the disk, so that "/data/./app" and "/data/app" give the
// same path and ImportedPiecesReader does not take them for two folders.
std::filesystem::path importedLibraryFolder(const std::filesystem::path& supportRoot) {
    return (supportRoot / "ImportedMIDI").lexically_normal();
}

} // namespace

DashboardSnapshot DashboardSnapshot::empty(Instant now, const Calendar& calendar) {
    DashboardSnapshot snapshot;
    snapshot.activity =
        DashboardActivity::compute({}, DashboardActivity::LearnerPacks{}, std::vector<Instant>{}, now, calendar);
    return snapshot;
}

DashboardSnapshot computeDashboard(const DashboardSources& sources, Instant now, const Calendar& calendar) {
    // Pointers into the sources' own packs, so that vector must stay unchanged until this function
    // returns.
    std::vector<const ContentPack*> learnerPacks;
    for (const auto& installed : sources.installedPacks)
        if (ContentClassification::isLearnerPack(installed.pack.manifest) &&
            sources.playablePackIDs.contains(installed.pack.manifest.id))
            learnerPacks.push_back(&installed.pack);

    DashboardSnapshot snapshot;
    // Issues keep this order: stores, library notice, import queue, then lessons needing recovery
    // in curriculum order, and the damaged checkpoint last.
    snapshot.issues = sources.storeIssues;
    if (sources.libraryNotice)
        snapshot.issues.push_back(*sources.libraryNotice);
    if (sources.pendingImportQueueIssue)
        snapshot.issues.push_back(*sources.pendingImportQueueIssue);

    std::vector<Instant> resultTimes;
    bool anyRunNeedsRecovery = false;
    const auto& engineeringDigests = ContentClassification::engineeringMIDIDigests();
    for (const auto& file : sources.importedFiles) {
        // Skipped before anything is counted, so an engineering file adds neither a piece nor
        // practice times to the week's activity.
        if (engineeringDigests.contains(file.id))
            continue;
        ++snapshot.pieces;
        if (file.practiceResults)
            for (const auto& result : *file.practiceResults)
                resultTimes.push_back(result.recordedAt);
    }

    snapshot.activity = DashboardActivity::compute(
        sources.learningEvidence, DashboardActivity::learnerPacks(learnerPacks), resultTimes, now, calendar);

    // One registry serves every pack: it is a pure function of the playable packs, so building
    // it again for each pack could only give the same answer. Likewise every pack's progress is
    // read from one roll-up of the history over all of them.
    const auto registry = learnerPacks.empty() ? std::nullopt : playableRegistry(sources);
    const SkillProgressMap qualifiedProgress =
        registry ? registry->qualifiedSkillProgress(sources.learningEvidence, now) : SkillProgressMap{};

    // A set of IDs qualified by pack, filled from each pack's whole skill list and not just from
    // what its worlds require. Its size can therefore differ from the sum of the worlds' cleared
    // counts.
    std::set<std::string> clearedSkills;
    std::vector<DashboardLessonCandidate> candidates;
    std::map<std::string, DashboardNextLesson> nextByKey;
    for (const auto* pack : learnerPacks) {
        const auto& packID = pack->manifest.id;
        const auto& version = pack->manifest.version;
        const SkillProgressMap progress =
            registry ? registry->skillProgress(packID, qualifiedProgress) : SkillProgressMap{};

        for (const auto& skill : pack->skills)
            if (isReady(skill.id, progress))
                clearedSkills.insert(CurriculumRegistry::qualifiedID(skill.id, packID));

        // Rebuilt for each pack, because worlds refer to lessons by their unqualified IDs. If an
        // ID occurs twice in a pack, the first lesson is kept.
        std::unordered_map<std::string, const LessonDefinition*> lessonsByID;
        for (const auto& lesson : pack->lessons)
            lessonsByID.try_emplace(lesson.id, &lesson);

        for (const auto& world : pack->worlds) {
            const bool worldAvailable = ProgressPlanner::isWorldUnlocked(world, progress);
            // The set drops repeated outcomes, so cleared and total count distinct skills: for a,
            // a, b with only a ready the world reports 1 of 2, not 2 of 3.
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
                // Each such lesson adds its own issue line, while recovery keeps the first one
                // met. The flag later holds back the general line about a damaged checkpoint.
                if (status.needsRecovery) {
                    snapshot.issues.push_back(lesson.title + recoveryIssueTail);
                    anyRunNeedsRecovery = true;
                    if (!snapshot.recovery)
                        snapshot.recovery = DashboardRecoveryLesson{key, lesson.title};
                }
                // A run that needs recovery makes its lesson unavailable even when world and
                // lesson are unlocked. The lesson still becomes a candidate, with that flag for
                // pickNext to weigh.
                const bool available = worldAvailable && !status.needsRecovery &&
                                       ProgressPlanner::isLessonUnlocked(lesson, progress);
                const bool lessonCleared =
                    !lesson.outcomeSkills.empty() && allReady(lesson.outcomeSkills, progress);
                // The coordinator decides when a run is finished (one left on its closing result
                // counts once its results are saved); any other run is resumed.
                const bool resumable = status.inProgress;
                candidates.push_back(DashboardLessonCandidate{key, available, lessonCleared, status.completed,
                                                              resumable, status.lastModified});
                // Candidates carry just the key and flags; the texts wait here until one is
                // chosen. A lesson listed in two worlds ends up with the title of the later world.
                nextByKey.insert_or_assign(
                    key,
                    DashboardNextLesson{key, lesson.title, world.title,
                                        lesson.objectives.empty() ? noObjective : lesson.objectives.front(),
                                        lesson.estimatedMinutes, resumable});
            }
        }
    }

    // A lesson whose own run needs recovery may be the file to blame: its line leads to it first.
    if (sources.damagedCheckpoint && !anyRunNeedsRecovery)
        snapshot.issues.push_back(*sources.damagedCheckpoint + damagedCheckpointIssueTail);
    snapshot.clearedSkills = static_cast<std::int64_t>(clearedSkills.size());
    // The lookup relies on pickNext returning one of the candidates it was given, since each of
    // their keys was entered in the map during the walk.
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

// Works in two passes. The first compares names and file identities with the remembered ones and
// returns the old listing if nothing differs. The second moves unchanged records out of the old
// listing, decodes the others and sorts again, which is why a reference from an earlier call must
// not be kept.
const std::vector<StoredMIDIFile>& ImportedPiecesReader::list(const std::filesystem::path& supportRoot) {
    const std::filesystem::path root = importedLibraryFolder(supportRoot);
    // Entries are keyed by bare file name, so they mean nothing in another folder and are dropped
    // with the old root.
    if (root != root_) {
        root_ = root;
        entries_.clear();
        files_.clear();
    }
    std::vector<std::string> names;
    try {
        // A missing folder leaves names empty and takes the normal path, where the count check
        // below clears whatever was remembered.
        if (Files::exists(root))
            names = Files::names(root);
    } catch (const std::exception&) {
        // Forgetting everything makes the next successful call decode all records again.
        entries_.clear();
        files_.clear();
        return files_;
    }

    struct Present {
        std::string name;
        FileIdentity identity;
    };
    std::vector<Present> present;
    bool changed = false;
    for (std::string& name : names) {
        // The library's own choice of record entries: visible ".json" files.
        if (name.starts_with(".") || std::filesystem::path(name).extension() != ".json")
            continue;
        const std::optional<FileIdentity> identity = Files::identify(root / name);
        // A name without an identity is treated as absent and so falls out of the cache.
        if (!identity)
            continue;
        const auto known = entries_.find(name);
        // Anything but a regular file is read afresh each time, as the library reads it.
        changed = changed || identity->kind != FileKind::file || known == entries_.end() ||
                  known->second.identity != *identity;
        present.push_back({std::move(name), *identity});
    }
    // A deleted file does not set changed, so the counts are compared too: with a and b remembered
    // and only a present, 1 differs from 2 and the listing is rebuilt. When changed is false every
    // present name is a remembered one, so equal counts mean the same files.
    if (!changed && present.size() == entries_.size())
        return files_;

    const ImportedMIDILibrary library(root);
    std::map<std::string, Entry> kept;
    std::vector<std::pair<std::string, StoredMIDIFile>> read; // by file name, for the positions
    for (Present& entry : present) {
        const bool regular = entry.identity.kind == FileKind::file;
        if (const auto known = entries_.find(entry.name);
            regular && known != entries_.end() && known->second.identity == entry.identity) {
            // No position means this same file failed to decode before, so it is left out without
            // another try. Otherwise the record is moved, leaving a hollow element in files_ that
            // nothing reads before the rebuild below.
            if (known->second.position)
                read.emplace_back(entry.name, std::move(files_[*known->second.position]));
            // The position is unknown until the sort is done and is filled in afterwards. The name
            // may be moved now because read already holds its own copy.
            kept.emplace(std::move(entry.name), Entry{entry.identity, std::nullopt});
            continue;
        }
        std::optional<StoredMIDIFile> file;
        try {
            // The library takes the name without its extension: "abc.json" becomes "abc".
            file =
                library.metadata(entry.name.substr(0, entry.name.size() - std::string_view(".json").size()));
        } catch (const std::exception&) {
            // An unreadable record is left out, as the listing leaves it out.
        }
        if (file)
            read.emplace_back(entry.name, std::move(*file));
        // A regular file is remembered even if decoding failed, which spares a second attempt
        // while it stays the same. Other kinds are not remembered, as they are read on each call.
        if (regular)
            kept.emplace(std::move(entry.name), Entry{entry.identity, std::nullopt});
    }
    // Newest import first; being stable, the sort leaves records with equal times in the order the
    // folder listing gave them.
    std::ranges::stable_sort(read, std::ranges::greater{},
                             [](const auto& named) { return named.second.importedAt; });
    files_.clear();
    files_.reserve(read.size());
    for (auto& [name, file] : read) {
        // The size before the push is the index the record is about to get. Entries that are not
        // regular files have nothing in kept to update.
        if (const auto entry = kept.find(name); entry != kept.end())
            entry->second.position = files_.size();
        files_.push_back(std::move(file));
    }
    // Replaced last, since the loop over present still looks up the old entries and their
    // positions.
    entries_ = std::move(kept);
    return files_;
}

} // namespace tonemoor
