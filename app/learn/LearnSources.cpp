/*
 * Derives the learner's progress for the Learn pages and passes their actions on to the host.
 * LearnProgress picks out the learner's packs and works out a pack's progress on first request,
 * then answers from its map. The free functions judge lessons by such a map, and
 * LearnActions::perform() turns an action value into one call.
 */
#include "app/learn/LearnSources.h"

#include "app/state/Destination.h"
#include "app/state/RootLookups.h"
#include "core/records/ProgressPlanner.h"

#include <algorithm>

namespace tonemoor {

// Keeps a reference to the sources and pointers into their installed packs, so both must outlive
// this object and the pack list must not change meanwhile.
LearnProgress::LearnProgress(const LearnSources& sources)
    : sources_(sources),
      registry_(RootLookups::playableRegistry(sources.installedPacks, sources.playablePackIDs)) {
    for (const auto& installed : sources.installedPacks)
        if (RootLookups::isLearnerPack(installed.pack))
            learnerPacks_.push_back(&installed);
}

bool LearnProgress::isPlayable(const ContentPack& pack) const {
    return sources_.playablePackIDs.contains(pack.manifest.id);
}

const SkillProgressMap& LearnProgress::registryProgress(const ContentPack& pack) {
    static const SkillProgressMap none;
    return registry_ ? packProgress(pack) : none;
}

const SkillProgressMap& LearnProgress::packProgress(const ContentPack& pack) {
    const std::string& packID = pack.manifest.id;
    if (const auto found = packs_.find(packID); found != packs_.end())
        return found->second;
    SkillProgressMap progress;
    if (registry_) {
        // Every pack's progress comes from one pass over the history; each pack then takes its view.
        if (!qualified_)
            qualified_ = registry_->qualifiedSkillProgress(sources_.learningEvidence, sources_.now);
        progress = registry_->skillProgress(packID, *qualified_);
    } else {
        progress = ProgressPlanner::progress(pack, sources_.learningEvidence,
                                             pack.manifest.progressVersions(), sources_.now);
    }
    // References into a std::map survive later insertions, so a caller may hold one pack's
    // progress while asking for another's.
    return packs_.emplace(packID, std::move(progress)).first->second;
}

std::string worldKey(const std::string& packID, const std::string& worldID) {
    return packID + ":" + worldID;
}

// The result points into the pack and is valid only as long as its lessons are.
const LessonDefinition* findLesson(const ContentPack& pack, const std::string& lessonID) {
    const auto found = std::ranges::find(pack.lessons, lessonID, &LessonDefinition::id);
    return found == pack.lessons.end() ? nullptr : &*found;
}

bool allSkillsReady(const std::vector<std::string>& skills, const SkillProgressMap& progress) {
    return std::ranges::all_of(skills,
                               [&](const std::string& skill) { return isSkillReady(skill, progress); });
}

// The check for an empty list matters: allSkillsReady() passes one, which would count a lesson
// without outcome skills as cleared.
bool isLessonCleared(const LessonDefinition& lesson, const SkillProgressMap& progress) {
    return !lesson.outcomeSkills.empty() && allSkillsReady(lesson.outcomeSkills, progress);
}

void LearnActions::perform(const LearnActionValue& action) const {
    std::visit(
        [this](const auto& value) {
            using A = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<A, LearnAction::OpenLesson>) {
                if (openLesson)
                    openLesson(value.key);
            } else if constexpr (std::is_same_v<A, LearnAction::OpenWorld>) {
                if (openWorld)
                    openWorld(value.worldKey);
            } else if constexpr (std::is_same_v<A, LearnAction::OpenA50>) {
                if (openA50)
                    openA50();
            } else if constexpr (std::is_same_v<A, LearnAction::ShowContentLibrary>) {
                if (showContentLibrary)
                    showContentLibrary();
            } else {
                // What remains here is ShowBackupTools. A new action type needs its own branch
                // above.
                if (setBackupToolsShown)
                    setBackupToolsShown(value.shown);
            }
        },
        action);
}

} // namespace tonemoor
