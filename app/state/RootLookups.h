#pragma once

#include "app/practice/coordinator/ContentMIDICopy.h"
#include "app/state/Destination.h"
#include "app/state/InstalledRepertoirePiece.h"
#include "app/state/RootState.h"
#include "core/base/Instant.h"
#include "core/content/ContentPackLibrary.h"
#include "core/content/CurriculumRegistry.h"
#include "core/libraries/ImportedMIDILibrary.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

// A lesson of an installed pack: the pack as installed (or as loaded from an inactive
// version) and the lesson's definition.
struct InstalledLesson {
    InstalledContentPack installed;
    LessonDefinition lesson;

    bool operator==(const InstalledLesson&) const = default;
};

// The root window's operations over the pack library and the learning history, apart from the
// window: the two refreshes write the state, every other one only reads it. None of them throws.
namespace RootLookups {

// The application's pack library under the support root.
ContentPackLibrary packLibrary(const std::filesystem::path& supportRoot);

// The library's active packs, their issues, playable IDs and installed versions, read without
// the state, so on any thread; or the library's description of why they could not be read.
struct InstalledPacksRead {
    ActivePackReport report;
    std::map<std::string, std::vector<std::string>> versions;
    std::optional<std::string> failure;
};
InstalledPacksRead readInstalledPacks(const ContentPackLibrary& library);
// Copies a read into the state. Returns whether it succeeded, after which the dashboard is to
// be rebuilt; on failure the library's description is in libraryIssue and the packs and their
// versions keep their old values.
bool applyInstalledPacks(RootState& state, InstalledPacksRead read);
// Both at once, on the GUI thread.
bool refreshInstalledPacks(RootState& state, const ContentPackLibrary& library);

// The folder of the support root where the library bootstrap keeps installed copies of the
// course that differed from the included ones.
inline constexpr const char* setAsidePacksFolderName = "SetAsidePacks";
// What the bootstrap did with them, in one sentence for the learner; none when it set none aside.
// Whether the included copies took their place is said only where they did.
std::optional<std::string> setAsidePacksNotice(const SetAsidePacks& setAside, bool includedInUse = true);

// The evidence that counts as the learner's own, in the given order.
std::vector<LearningEvidence> learnerEvidence(std::vector<LearningEvidence> evidence);
inline constexpr const char* learningHistoryReadFailure = "Could not read scored learning history.";

// A registry of the playable packs, or none when they do not fit together.
std::optional<CurriculumRegistry> playableRegistry(const std::vector<InstalledContentPack>& installedPacks,
                                                   const std::set<std::string>& playablePackIDs);
std::optional<CurriculumRegistry> playableRegistry(const RootState& state);
// Why the pending pack could not be active beside the installed ones (as if it replaced its
// own installed version), or none.
std::optional<std::string> pendingPackActivationIssue(const RootState& state);
bool isLearnerPack(const ContentPack& pack);
// What a pack is called wherever it is listed: the titles of its worlds in pack order, joined
// by " · " (a pack may hold several worlds), or `noWorlds` when it has none.
std::string packTitle(const ContentPack& pack, std::string_view noWorlds);
// The digests of the MIDI files the content brings, which the imported-MIDI library also
// stores: the curated pieces' with their titles, and the active packs' assets (a lesson's
// supplied file) with no title, but the lesson that supplies each and its pack's.
std::map<std::string, ContentMIDICopy> contentMIDIDigests(const RootState& state);
// The copies the content's own imports make, each under the name its import gives it: every
// curated piece's, and every file a lesson of the active packs supplies.
std::vector<ImportedMIDILibrary::ContentCopyName> contentCopyNames(const RootState& state);

// The title of the first lesson that credits the skill (in the given pack, else in every
// installed pack), else the skill ID with "_" as spaces and each space-separated word
// capitalised: its first letter upper case, the rest lower case.
std::string skillTitle(const std::vector<InstalledContentPack>& installedPacks, const std::string& skillID,
                       const ContentPack* pack = nullptr);
std::string skillTitle(const RootState& state, const std::string& skillID, const ContentPack* pack = nullptr);

// The side quests placed under a world: those naming "packID:worldID", and those of the
// world's own pack naming the bare world ID. In installed order, unsorted.
std::vector<QuestPlacement> questPlacements(const std::vector<InstalledContentPack>& installedPacks,
                                            const WorldDefinition& world, const std::string& packID);
std::vector<QuestPlacement> questPlacements(const RootState& state, const WorldDefinition& world,
                                            const std::string& packID);
// Every course piece of the playable packs, in order.
std::vector<InstalledRepertoirePiece> repertoirePieces(const RootState& state);

// The focused lesson among the active packs, else among every installed version of them
// (loaded from disk; a version that fails to list or load is passed over).
std::optional<InstalledLesson> focusedLesson(const RootState& state, const ContentPackLibrary& library,
                                             const std::optional<std::string>& focusedLessonKey);

// The skill progress a pack is weighed by.
using PackProgressOf = std::function<const SkillProgressMap&(const ContentPack&)>;
// Whether a lesson may be opened: its pack is playable, the skills it builds on are ready, and,
// when a world lists it, one such world is unlocked: a world that lists it as a core lesson, or
// the world a side quest holding it is placed under, whose pack is playable too, with the quest's
// own prerequisite skills ready. A lesson no world lists answers to its own skills alone.
bool isLessonOpen(const std::vector<InstalledContentPack>& installedPacks,
                  const std::set<std::string>& playablePackIDs, const ContentPack& pack,
                  const LessonDefinition& lesson, const PackProgressOf& progressOf);

// A lesson is cleared when it names outcome skills and every one of them is ready.
// A lesson is available when it is open under the playable packs' registry.
bool isLessonAvailable(const RootState& state, const LessonDefinition& lesson,
                       const InstalledContentPack& installed, Instant now);
bool isLessonCleared(const RootState& state, const LessonDefinition& lesson,
                     const InstalledContentPack& installed, Instant now);
// The lesson after a cleared one in the first world of its active pack that lists it, when
// that lesson is unlocked.
std::optional<InstalledLesson> nextLesson(const RootState& state, const LessonDefinition& lesson,
                                          const InstalledContentPack& installed, Instant now);
// The step that would bring one of the lesson's unready outcome skills nearer to readiness.
std::optional<std::string> requiredActivityID(const RootState& state, const LessonDefinition& lesson,
                                              const InstalledContentPack& installed, Instant now);

} // namespace RootLookups

} // namespace tonemoor
