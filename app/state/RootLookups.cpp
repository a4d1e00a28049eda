/*
 * Answers questions about the installed course from a RootState: which packs and lessons there
 * are, what they are called and which are open to the learner. Packs enter the state in two steps,
 * readInstalledPacks gathering them from the library and applyInstalledPacks storing them; the
 * lookups then work on those packs and the playable pack IDs. Skill progress is not kept: it is
 * worked out from the learning evidence, for a given moment, through a registry of the playable
 * packs. When that registry cannot be built, the lookups treat no skill as ready.
 */
#include "app/state/RootLookups.h"

#include "app/practice/coordinator/CuratedPieceCopy.h"
#include "app/practice/coordinator/PracticeSessionController.h"

#include "core/model/A50RuntimeCompatibility.h"
#include "core/model/ContentClassification.h"
#include "core/records/ProgressPlanner.h"

#include <QString>

#include <algorithm>

namespace tonemoor::RootLookups {

namespace {

// An empty map stands for "no registry", and since isSkillReady finds nothing in it, every skill
// then counts as not ready.
SkillProgressMap packProgress(const RootState& state, const InstalledContentPack& installed, Instant now) {
    if (auto registry = playableRegistry(state))
        return registry->skillProgress(installed.pack.manifest.id, state.learningEvidence, now);
    return {};
}

// The key is not taken apart: it is built anew for each lesson with the given version and
// compared, so the key format stays with PracticeSessionController.
std::optional<InstalledLesson> lessonWithKey(const InstalledContentPack& installed,
                                             const std::string& version, const std::string& key) {
    for (const auto& lesson : installed.pack.lessons)
        if (PracticeSessionController::lessonKey(installed.pack.manifest.id, lesson.id, version) == key)
            return InstalledLesson{installed, lesson};
    return std::nullopt;
}

// The rest of each word is lowered as well, so "left HAND" becomes "Left Hand". Splitting keeps
// empty parts, so repeated spaces survive the join.
std::string capitalisedWords(const std::string& text) {
    QStringList words = QString::fromStdString(text).split(' ');
    for (QString& word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(' ').toStdString();
}

} // namespace

// Joining the empty last part gives the path a trailing separator, as in "root/Packs/".
// Normalising is purely textual, so the folder need not exist yet.
ContentPackLibrary packLibrary(const std::filesystem::path& supportRoot) {
    return ContentPackLibrary((supportRoot / "Packs" / "").lexically_normal(),
                              A50RuntimeCompatibility::appVersion(),
                              A50RuntimeCompatibility::supportedCapabilities());
}

// No copies give no notice. A single copy is named with its own folder, several with the folder
// they share. The clause about the included copies is added only when includedInUse says they are
// in use.
std::optional<std::string> setAsidePacksNotice(const SetAsidePacks& setAside, bool includedInUse) {
    const auto& copies = setAside.copies;
    if (copies.empty())
        return std::nullopt;
    const auto quoted = [](const std::filesystem::path& path) { return "\"" + path.string() + "\""; };
    if (copies.size() == 1)
        return "Your installed copy of the course pack " + copies.front().packID + " " +
               copies.front().version +
               " differed from the one included with Tonemoor, so it was kept aside in " +
               quoted(copies.front().folder) + (includedInUse ? " and the included copy is used" : "") +
               "; your records and settings are unchanged.";
    std::string names;
    // Three copies read "A 1.0, B 1.1 and C 2.0": nothing before the first, " and " before the
    // last, a comma before those between.
    for (std::size_t i = 0; i < copies.size(); ++i)
        names += (i == 0                   ? ""
                  : i + 1 == copies.size() ? " and "
                                           : ", ") +
                 copies[i].packID + " " + copies[i].version;
    return "Your installed copies of the course packs " + names +
           " differed from the ones included with Tonemoor, so they were kept aside in " +
           quoted(setAside.folder) + (includedInUse ? " and the included copies are used" : "") +
           "; your records and settings are unchanged.";
}

// Touches no state, so the reading can be done apart from applying it. A damaged inactive version
// only drops out of the list, but an error from the report or from listing a pack's versions ends
// the reading and is handed on as failure; what was gathered until then must not be used.
InstalledPacksRead readInstalledPacks(const ContentPackLibrary& library) {
    InstalledPacksRead read;
    try {
        read.report = library.activePackReport();
        for (const auto& entry : read.report.installed) {
            const std::string& id = entry.pack.manifest.id;
            // Only versions that load are offered: a restore verifies the active ones alone,
            // so an inactive version may be damaged.
            std::vector<std::string> versions = library.installedVersions(id);
            std::erase_if(versions, [&](const std::string& version) {
                // The active version is kept without another load, since the report already holds
                // its pack.
                if (version == entry.pack.manifest.version)
                    return false;
                try {
                    (void)library.load(id, version);
                    return false;
                } catch (const std::exception&) {
                    return true;
                }
            });
            read.versions[id] = std::move(versions);
        }
    } catch (const std::exception& error) {
        read.failure = error.what();
    }
    return read;
}

// All or nothing: a failed read changes only libraryIssue and leaves the packs, versions and
// playable IDs of the last good read in place.
bool applyInstalledPacks(RootState& state, InstalledPacksRead read) {
    if (read.failure) {
        state.libraryIssue = std::move(read.failure);
        return false;
    }
    state.installedPacks = std::move(read.report.installed);
    // Goes up with every successful apply, even when the packs turn out the same, so a changed
    // number means "read again" and not necessarily "different".
    ++state.contentRevision;
    state.activePackIssues = std::move(read.report.issues);
    state.playablePackIDs = std::move(read.report.playablePackIDs);
    state.packVersions = std::move(read.versions);
    // A good read clears the issue an earlier failed one left.
    state.libraryIssue.reset();
    return true;
}

bool refreshInstalledPacks(RootState& state, const ContentPackLibrary& library) {
    return applyInstalledPacks(state, readInstalledPacks(library));
}

namespace {

// The first lesson of the pack whose step supplies the asset, or none.
const LessonDefinition* supplyingLesson(const ContentPack& pack, const PackAsset& asset) {
    // Both the asset's ID and its digest must match, so a step that names the asset but expects
    // other bytes does not count as supplying it.
    for (const LessonDefinition& lesson : pack.lessons)
        for (const StepDefinition& step : lesson.steps)
            if (step.importRequirement && step.importRequirement->assetID == asset.id &&
                step.importRequirement->fileSHA256 == asset.sha256)
                return &lesson;
    return nullptr;
}

} // namespace

// Maps a file's SHA-256 to where the learner can find it. The catalogue goes in first and emplace
// never overwrites, so a titled catalogue piece keeps its entry even when a pack carries the same
// file.
std::map<std::string, ContentMIDICopy> contentMIDIDigests(const RootState& state) {
    std::map<std::string, ContentMIDICopy> digests;
    if (state.curatedCatalogue)
        for (const CuratedMusicPiece& piece : state.curatedCatalogue->pieces)
            digests.emplace(piece.midiSHA256, ContentMIDICopy{piece.title});
    for (const InstalledContentPack& installed : state.installedPacks)
        for (const PackAsset& asset : installed.pack.manifest.assets) {
            const LessonDefinition* lesson = supplyingLesson(installed.pack, asset);
            // The piece title stays empty for pack files. If pack A merely declares a file and
            // pack B has a lesson supplying it, A's entry goes in first without a lesson title and
            // is then replaced by B's. If A has a supplying lesson too, A's entry stays. The
            // emplace copies, so the value is still whole for the later move.
            ContentMIDICopy copy{{}, lesson ? lesson->title : std::string(), packTitle(installed.pack, "")};
            // A file some lesson supplies is told by that lesson, wherever else it is declared.
            if (auto [at, added] = digests.emplace(asset.sha256, copy);
                !added && lesson && at->second.title.empty() && at->second.lessonTitle.empty())
                at->second = std::move(copy);
        }
    return digests;
}

// Unlike contentMIDIDigests this is a list, so the same digest may appear more than once, and pack
// files that no lesson supplies are left out.
std::vector<ImportedMIDILibrary::ContentCopyName> contentCopyNames(const RootState& state) {
    std::vector<ImportedMIDILibrary::ContentCopyName> names;
    if (state.curatedCatalogue)
        for (const CuratedMusicPiece& piece : state.curatedCatalogue->pieces)
            names.push_back({piece.midiSHA256, CuratedPieceCopy::importName(piece)});
    for (const InstalledContentPack& installed : state.installedPacks)
        for (const PackAsset& asset : installed.pack.manifest.assets)
            if (supplyingLesson(installed.pack, asset))
                names.push_back({asset.sha256, asset.path});
    return names;
}

std::vector<LearningEvidence> learnerEvidence(std::vector<LearningEvidence> evidence) {
    std::erase_if(evidence, [](const LearningEvidence& record) {
        return !ContentClassification::isLearnerEvidence(record);
    });
    return evidence;
}

// One registry is built over all playable packs together. If its constructor throws, the caller
// gets none at all, not a registry of the remaining packs.
std::optional<CurriculumRegistry> playableRegistry(const std::vector<InstalledContentPack>& installedPacks,
                                                   const std::set<std::string>& playablePackIDs) {
    std::vector<ContentPack> packs;
    for (const auto& entry : installedPacks)
        if (playablePackIDs.contains(entry.pack.manifest.id))
            packs.push_back(entry.pack);
    try {
        return CurriculumRegistry(std::move(packs));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<CurriculumRegistry> playableRegistry(const RootState& state) {
    return playableRegistry(state.installedPacks, state.playablePackIDs);
}

// Tries the activation without carrying it out: a registry is built from the installed packs with
// the pending one in place of any pack of the same ID. The registry is thrown away; the message of
// its exception is the issue, and no exception means no issue. Installed packs take part here
// whether playable or not.
std::optional<std::string> pendingPackActivationIssue(const RootState& state) {
    if (!state.pendingPack)
        return std::nullopt;
    std::vector<ContentPack> packs;
    for (const auto& entry : state.installedPacks)
        if (entry.pack.manifest.id != state.pendingPack->manifest.id)
            packs.push_back(entry.pack);
    // Added after the installed version of the same ID was left out above, so the registry does
    // not see the pending pack beside the version it would replace.
    packs.push_back(*state.pendingPack);
    try {
        CurriculumRegistry registry(std::move(packs));
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

bool isLearnerPack(const ContentPack& pack) {
    return ContentClassification::isLearnerPack(pack.manifest);
}

// Joins the world titles with a middle dot, so two worlds read "First · Second". A pack without
// worlds gives the caller's noWorlds text.
std::string packTitle(const ContentPack& pack, std::string_view noWorlds) {
    if (pack.worlds.empty())
        return std::string(noWorlds);
    std::string title;
    for (const WorldDefinition& world : pack.worlds)
        title += (title.empty() ? "" : " \u00B7 ") + world.title;
    return title;
}

std::string skillTitle(const RootState& state, const std::string& skillID, const ContentPack* pack) {
    return skillTitle(state.installedPacks, skillID, pack);
}

// A skill is named after the first lesson that has it among its outcomes, searching in pack order
// and then lesson order. With a pack given only that one is searched, even if others teach the
// skill. If no lesson does, the ID itself is made readable: "left_hand" becomes "Left Hand".
std::string skillTitle(const std::vector<InstalledContentPack>& installedPacks, const std::string& skillID,
                       const ContentPack* pack) {
    // Borrowed pointers, valid only while the caller's packs stay unchanged; none outlives the
    // call.
    std::vector<const ContentPack*> packs;
    if (pack)
        packs.push_back(pack);
    else
        for (const auto& entry : installedPacks)
            packs.push_back(&entry.pack);
    for (const ContentPack* searched : packs)
        for (const auto& lesson : searched->lessons)
            if (std::ranges::find(lesson.outcomeSkills, skillID) != lesson.outcomeSkills.end())
                return lesson.title;
    std::string spaced = skillID;
    std::ranges::replace(spaced, '_', ' ');
    return capitalisedWords(spaced);
}

std::vector<QuestPlacement> questPlacements(const RootState& state, const WorldDefinition& world,
                                            const std::string& packID) {
    return questPlacements(state.installedPacks, world, packID);
}

// A quest may name its world as "packID:worldID" from any pack, or by the bare world ID from the
// world's own pack. The pack check on the bare form matters because two packs may both have a
// world "w1". Quests of packs that are not playable are listed too.
std::vector<QuestPlacement> questPlacements(const std::vector<InstalledContentPack>& installedPacks,
                                            const WorldDefinition& world, const std::string& packID) {
    std::vector<QuestPlacement> placements;
    const std::string qualified = packID + ":" + world.id;
    for (const auto& entry : installedPacks)
        for (const auto& quest : entry.pack.sideQuests)
            if (quest.parentWorldID == qualified ||
                (entry.pack.manifest.id == packID && quest.parentWorldID == world.id))
                placements.push_back({entry, quest});
    return placements;
}

// Only playable packs contribute; a pack without a list of pieces is passed over.
std::vector<InstalledRepertoirePiece> repertoirePieces(const RootState& state) {
    std::vector<InstalledRepertoirePiece> pieces;
    for (const auto& entry : state.installedPacks) {
        if (!state.playablePackIDs.contains(entry.pack.manifest.id) || !entry.pack.pieces)
            continue;
        for (const auto& piece : *entry.pack.pieces)
            pieces.push_back({entry, piece});
    }
    return pieces;
}

// The active versions are tried first, from memory; only then are the installed versions loaded
// from the library. A lesson found that way comes with the pack of its own version, which can
// differ from the one in the state.
std::optional<InstalledLesson> focusedLesson(const RootState& state, const ContentPackLibrary& library,
                                             const std::optional<std::string>& focusedLessonKey) {
    if (!focusedLessonKey)
        return std::nullopt;
    for (const auto& entry : state.installedPacks)
        if (auto found = lessonWithKey(entry, entry.pack.manifest.version, *focusedLessonKey))
            return found;
    // A lesson may keep the focus in a version that is installed but no longer active.
    for (const auto& entry : state.installedPacks) {
        std::vector<std::string> versions;
        try {
            // An unreadable pack folder must not hide a lesson in another pack, so the search goes
            // on with the next pack.
            versions = library.installedVersions(entry.pack.manifest.id);
        } catch (const std::exception&) {
            continue;
        }
        for (const auto& version : versions) {
            // Likewise a version that fails to load is passed over and the remaining ones are
            // still tried.
            try {
                const InstalledContentPack loaded = library.load(entry.pack.manifest.id, version);
                if (auto found = lessonWithKey(loaded, version, *focusedLessonKey))
                    return found;
            } catch (const std::exception&) {
            }
        }
    }
    return std::nullopt;
}

// The pack must be playable and the lesson's own condition met. Beyond that one open place is
// enough: a world of the pack that lists the lesson, or a side quest that lists it, has its
// prerequisites ready and hangs under an open world. The caller's progressOf supplies the progress
// for each pack asked about.
bool isLessonOpen(const std::vector<InstalledContentPack>& installedPacks,
                  const std::set<std::string>& playablePackIDs, const ContentPack& pack,
                  const LessonDefinition& lesson, const PackProgressOf& progressOf) {
    if (!playablePackIDs.contains(pack.manifest.id) ||
        !ProgressPlanner::isLessonUnlocked(lesson, progressOf(pack)))
        return false;
    const auto lists = [&](const std::vector<std::string>& lessonIDs) {
        return std::ranges::find(lessonIDs, lesson.id) != lessonIDs.end();
    };
    const auto worldOpen = [&](const ContentPack& worldPack, const WorldDefinition& world) {
        return playablePackIDs.contains(worldPack.manifest.id) &&
               ProgressPlanner::isWorldUnlocked(world, progressOf(worldPack));
    };
    // Tells "listed, but every place is closed" from "listed nowhere"; the last line depends on
    // the difference.
    bool listed = false;
    for (const auto& world : pack.worlds) {
        if (!lists(world.coreLessonIDs))
            continue;
        listed = true;
        if (worldOpen(pack, world))
            return true;
    }
    for (const auto& quest : pack.sideQuests) {
        if (!lists(quest.lessonIDs))
            continue;
        listed = true;
        // The prerequisites are judged by the progress of the quest's own pack, even when its
        // parent world belongs to another pack. An empty list is met at once.
        if (!std::ranges::all_of(quest.prerequisiteSkills, [&](const std::string& skill) {
                return isSkillReady(skill, progressOf(pack));
            }))
            continue;
        // Placed under "packID:worldID", or under a world of the quest's own pack by its bare ID.
        const auto colon = quest.parentWorldID.find(':');
        // Split at the first colon: in "packA:w2" it stands at 5, giving pack "packA" and world
        // "w2". A plain "w2" keeps the quest's own pack.
        const std::string worldPackID =
            colon == std::string::npos ? pack.manifest.id : quest.parentWorldID.substr(0, colon);
        const std::string worldID =
            colon == std::string::npos ? quest.parentWorldID : quest.parentWorldID.substr(colon + 1);
        const ContentPack* worldPack = &pack;
        // The quest's own pack is used as it was passed in, so a lesson from an inactive version
        // is judged by that version's worlds. Only another pack is looked up among the installed
        // ones, and if it is missing this place cannot open the lesson.
        if (worldPackID != pack.manifest.id) {
            const auto found = std::ranges::find_if(installedPacks, [&](const InstalledContentPack& entry) {
                return entry.pack.manifest.id == worldPackID;
            });
            worldPack = found == installedPacks.end() ? nullptr : &found->pack;
        }
        if (!worldPack)
            continue;
        const auto world = std::ranges::find(worldPack->worlds, worldID, &WorldDefinition::id);
        if (world != worldPack->worlds.end() && worldOpen(*worldPack, *world))
            return true;
    }
    // A lesson that no world or quest lists has no place to wait for, so its own condition,
    // checked at the top, decides alone. A listed one that gets here has no open place.
    return !listed;
}

// Supplies isLessonOpen with progress worked out at most once per pack ID, since it may ask for
// the same pack many times, once for each prerequisite skill.
bool isLessonAvailable(const RootState& state, const LessonDefinition& lesson,
                       const InstalledContentPack& installed, Instant now) {
    std::map<std::string, SkillProgressMap> progress;
    const auto registry = playableRegistry(state);
    const PackProgressOf progressOf = [&](const ContentPack& pack) -> const SkillProgressMap& {
        // Only a newly added entry is computed; without a registry it stays an empty map and no
        // skill is ready. References into a std::map stay valid when further packs are added, so
        // the one returned here lasts as long as the cache.
        const auto [entry, added] = progress.try_emplace(pack.manifest.id);
        if (added && registry)
            entry->second = registry->skillProgress(pack.manifest.id, state.learningEvidence, now);
        return entry->second;
    };
    return isLessonOpen(state.installedPacks, state.playablePackIDs, installed.pack, lesson, progressOf);
}

bool isLessonCleared(const RootState& state, const LessonDefinition& lesson,
                     const InstalledContentPack& installed, Instant now) {
    // Needed because all_of is true for an empty list: a lesson without outcome skills would
    // otherwise count as cleared from the start.
    if (lesson.outcomeSkills.empty())
        return false;
    const SkillProgressMap progress = packProgress(state, installed, now);
    return std::ranges::all_of(lesson.outcomeSkills,
                               [&](const std::string& skill) { return isSkillReady(skill, progress); });
}

// Gives the lesson after this one in the same world, and only once this one is cleared and the
// next is open. In a world listing A, B, C, clearing B leads to C, while clearing C gives none:
// the search does not go on into the next world.
std::optional<InstalledLesson> nextLesson(const RootState& state, const LessonDefinition& lesson,
                                          const InstalledContentPack& installed, Instant now) {
    if (!isLessonCleared(state, lesson, installed, now))
        return std::nullopt;
    // Looked up by ID because the lesson in hand may come from an older version; the order of
    // lessons and the next lesson are taken from the active one.
    const auto active = std::ranges::find_if(state.installedPacks, [&](const InstalledContentPack& entry) {
        return entry.pack.manifest.id == installed.pack.manifest.id;
    });
    if (active == state.installedPacks.end())
        return std::nullopt;
    // The first world listing the lesson decides. A lesson found only in side quests has no next
    // one.
    const auto world = std::ranges::find_if(active->pack.worlds, [&](const WorldDefinition& candidate) {
        return std::ranges::find(candidate.coreLessonIDs, lesson.id) != candidate.coreLessonIDs.end();
    });
    if (world == active->pack.worlds.end())
        return std::nullopt;
    // Cannot miss, since the world was chosen for listing this lesson; that makes stepping past it
    // with std::next valid.
    const auto position = std::ranges::find(world->coreLessonIDs, lesson.id);
    if (std::next(position) == world->coreLessonIDs.end())
        return std::nullopt;
    const auto next = std::ranges::find_if(active->pack.lessons, [&](const LessonDefinition& candidate) {
        return candidate.id == *std::next(position);
    });
    if (next == active->pack.lessons.end())
        return std::nullopt;
    if (!isLessonAvailable(state, *next, *active, now))
        return std::nullopt;
    return InstalledLesson{*active, *next};
}

// Collects the outcome skills that are not ready yet and leaves the choice of step to
// ProgressPlanner.
std::optional<std::string> requiredActivityID(const RootState& state, const LessonDefinition& lesson,
                                              const InstalledContentPack& installed, Instant now) {
    const auto registry = playableRegistry(state);
    // Stops here instead of going on with empty progress, which would make every outcome skill
    // look unfinished and ask for steps already done.
    if (!registry)
        return std::nullopt;
    const SkillProgressMap progress =
        registry->skillProgress(installed.pack.manifest.id, state.learningEvidence, now);
    std::set<std::string> wanted;
    for (const auto& skill : lesson.outcomeSkills)
        if (!isSkillReady(skill, progress))
            wanted.insert(skill);
    return ProgressPlanner::nextReadinessStepID(lesson, installed.pack, state.learningEvidence, wanted, now);
}

} // namespace tonemoor::RootLookups
