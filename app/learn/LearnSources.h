#pragma once

// What the Learn destination's two pages are built from: the installed library, the learner's
// evidence and the time, read as they are when a page is built, and the progress both pages
// derive from them. Nothing here holds the window's state or changes it.

#include "core/base/Instant.h"
#include "core/content/ContentPackLibrary.h"
#include "core/content/CurriculumRegistry.h"
#include "core/model/LearningEvidence.h"
#include "core/model/SkillProgress.h"

#include <functional>
#include <map>
#include <optional>
#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tonemoor {

struct LearnSources {
    const std::vector<InstalledContentPack>& installedPacks; // the active packs, in library order
    const std::set<std::string>& playablePackIDs;
    const std::vector<LearningEvidence>& learningEvidence; // the learner's own
    Instant now;
};

// A lesson's saved run as the pages show it. `otherVersion` is the version of a run in another
// installed version of the pack that can still be resumed.
struct LessonCheckpoint {
    bool inProgress = false;
    bool completed = false;
    bool needsRecovery = false;
    std::optional<std::string> otherVersion;
    std::int64_t stepIndex = 0; // of the run in progress

    bool operator==(const LessonCheckpoint&) const = default;
};
// By lesson key; a lesson without an entry has no saved run.
using LessonCheckpoints = std::map<std::string, LessonCheckpoint>;

// The progress both pages read, each map computed at most once per build.
class LearnProgress {
public:
    explicit LearnProgress(const LearnSources& sources);

    const LearnSources& sources() const { return sources_; }
    // The installed packs that are the learner's (not engineering), in library order.
    const std::vector<const InstalledContentPack*>& learnerPacks() const { return learnerPacks_; }
    bool isPlayable(const ContentPack& pack) const;
    bool hasRegistry() const { return registry_.has_value(); }

    // The registry's progress of the pack, or an empty map without a registry.
    const SkillProgressMap& registryProgress(const ContentPack& pack);
    // The registry's progress of the pack, or without a registry the pack's own progress over
    // its accepted versions.
    const SkillProgressMap& packProgress(const ContentPack& pack);

private:
    const LearnSources& sources_;
    std::vector<const InstalledContentPack*> learnerPacks_;
    std::optional<CurriculumRegistry> registry_;
    std::optional<SkillProgressMap> qualified_;
    std::map<std::string, SkillProgressMap> packs_;
};

// The pack ID, ":" and the world ID: how a world is named across packs.
std::string worldKey(const std::string& packID, const std::string& worldID);

// The first lesson of the pack with the ID, or none.
const LessonDefinition* findLesson(const ContentPack& pack, const std::string& lessonID);

// Whether every skill is listed in the progress and ready; an empty list passes.
bool allSkillsReady(const std::vector<std::string>& skills, const SkillProgressMap& progress);

// A lesson names skills it clears, and every one of them is ready.
bool isLessonCleared(const LessonDefinition& lesson, const SkillProgressMap& progress);

// What the pages' controls ask of the window.
namespace LearnAction {
struct OpenLesson {
    std::string key;
    bool operator==(const OpenLesson&) const = default;
};
struct OpenWorld {
    std::optional<std::string> worldKey; // none goes back to every world
    bool operator==(const OpenWorld&) const = default;
};
struct OpenA50 {
    bool operator==(const OpenA50&) const = default;
};
struct ShowContentLibrary {
    bool operator==(const ShowContentLibrary&) const = default;
};
struct ShowBackupTools {
    bool shown = false;
    bool operator==(const ShowBackupTools&) const = default;
};
} // namespace LearnAction

using LearnActionValue = std::variant<LearnAction::OpenLesson, LearnAction::OpenWorld, LearnAction::OpenA50,
                                      LearnAction::ShowContentLibrary, LearnAction::ShowBackupTools>;

// The host's operations; each action value calls exactly one. A missing one does nothing.
struct LearnActions {
    std::function<void(const std::string& lessonKey)> openLesson;
    std::function<void(const std::optional<std::string>& worldKey)> openWorld;
    std::function<void()> openA50;
    std::function<void()> showContentLibrary;
    std::function<void(bool shown)> setBackupToolsShown;

    void perform(const LearnActionValue& action) const;
};

} // namespace tonemoor
