/*
 * Turns the installed packs, the learner's progress and the window's values into a plain page that
 * can be compared and drawn. build makes one LearnProgress and passes it down: with no world
 * selected every world of a learner pack becomes a card, otherwise only the matching world is
 * worked out in full. Core and quest lessons both end in lessonRow, which looks up the saved run
 * by lesson key. shownLessons walks the same world and gives those keys, so the checkpoints can be
 * gathered before build is called. The two walks must therefore agree on lessons and keys, or a
 * row would appear without its run.
 */
#include "app/learn/JourneyModel.h"

#include "app/learn/LearnTexts.h"
#include "app/practice/lesson/LessonKey.h"
#include "app/practice/lesson/LessonStanding.h"
#include "app/state/RootLookups.h"
#include "core/records/ProgressPlanner.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tonemoor {

namespace T = LearnTexts;

namespace {

// What a lesson row is made from.
struct RowFacts {
    // References only: the struct is filled in the call to lessonRow and must not outlive the pack
    // and lesson it names.
    const InstalledContentPack& installed;
    const LessonDefinition& lesson;
    // The caller has already combined everything that can lock the lesson: its world, for a quest
    // its pack and skills, and the lesson's own unlocking.
    bool available = false;
    bool cleared = false;
    bool offersOtherVersion = false;
};

// Combines three separate facts: whether the lesson is available, whether its skills are cleared,
// and what its saved run looks like. Any mix can occur, for example cleared skills with no saved
// run.
JourneyLessonRow lessonRow(const RowFacts& facts, const JourneyInputs& inputs) {
    const ContentPack& pack = facts.installed.pack;
    const std::string& packID = pack.manifest.id;
    JourneyLessonRow row;
    row.lessonID = facts.lesson.id;
    // The version is part of the key, so a run stored under another version's key is not picked up
    // as this one.
    row.key = LessonKey::make(packID, facts.lesson.id, pack.manifest.version);
    row.title = facts.lesson.title;
    const auto stepCount = static_cast<std::int64_t>(facts.lesson.steps.size());
    row.lengthLine = std::to_string(stepCount) + T::stepsAbout +
                     std::to_string(facts.lesson.estimatedMinutes) + T::minutes;

    // A lesson with no entry gets a default checkpoint, so the code below needs no separate case
    // for it.
    const auto saved = inputs.checkpoints.find(row.key);
    const LessonCheckpoint checkpoint =
        saved == inputs.checkpoints.end() ? LessonCheckpoint{} : saved->second;
    // A saved run that cannot be restored still opens like a run under way: the lesson screen is
    // where the learner recovers or archives it.
    const bool underWay = checkpoint.inProgress || checkpoint.needsRecovery;
    const bool hasRun = underWay || checkpoint.completed;

    using Run = LessonStanding::Run;
    // A run under way outranks a completed one: with inProgress and completed both set, the status
    // is under way and the main button resumes.
    const auto status = LessonStanding::status(facts.available, !hasRun    ? Run::none
                                                                : underWay ? Run::underWay
                                                                           : Run::completed);
    row.status = status.text;
    row.statusSymbol = status.symbol;
    row.accented = facts.cleared;
    row.showsClearedLine = facts.cleared;
    row.showsUnlockHint = !facts.available;
    // Tests inProgress and not underWay, so a checkpoint that only needs recovery shows no step.
    if (checkpoint.inProgress)
        row.stepLine = LessonStanding::stepLine(checkpoint.stepIndex, stepCount);
    // The key is built with the other version, so the button leads to that run and not to the one
    // of the installed version.
    if (facts.offersOtherVersion && checkpoint.otherVersion)
        row.previousRun = JourneyLessonButton{
            T::resumePreviousVersion + *checkpoint.otherVersion + ")", true,
            LearnAction::OpenLesson{LessonKey::make(packID, facts.lesson.id, *checkpoint.otherVersion)}};

    // A locked lesson does not open, whatever its run, so none of its buttons pretends to; but a
    // saved run that needs recovery opens for its recovery actions wherever its world stands.
    const LearnActionValue open = LearnAction::OpenLesson{row.key};
    // Skills can be cleared without a run of this lesson, and then the button says play again
    // although nothing is saved.
    if (!hasRun) {
        row.main = {facts.cleared ? T::playAgain : T::start, facts.available, open};
    } else if (!underWay) {
        row.main = {T::playAgain, facts.available, open};
    } else {
        // For a locked lesson whose run needs recovery, this button is enabled through
        // needsRecovery while the replay button below is disabled.
        row.main = {T::resumeLesson, facts.available || checkpoint.needsRecovery, open};
        if (facts.cleared)
            row.secondReplay =
                JourneyLessonButton{T::playAgain, facts.available && !checkpoint.needsRecovery, open};
    }
    return row;
}

// The card reads the registry's progress, while worldDetail reads the pack's own for the core
// lessons.
JourneyWorldCard worldCard(const InstalledContentPack& installed, const WorldDefinition& world,
                           LearnProgress& progress) {
    const SkillProgressMap& cardProgress = progress.registryProgress(installed.pack);
    // isPlayable counts towards unlocked but not towards complete, so a world can be complete and
    // still not unlocked.
    const bool unlocked =
        progress.isPlayable(installed.pack) && ProgressPlanner::isWorldUnlocked(world, cardProgress);
    const bool complete = ProgressPlanner::isWorldComplete(world, cardProgress);
    JourneyWorldCard card;
    card.worldKey = worldKey(installed.pack.manifest.id, world.id);
    // Completion is tested first. A complete world in a pack that is not playable gets the check
    // mark, yet no accent, and its detail line still asks for prerequisite skills.
    card.symbol = complete ? "checkmark.circle.fill" : unlocked ? "book" : "lock";
    card.accented = unlocked;
    card.title = world.title;
    card.summary = JourneyModel::worldSummary(world.id);
    card.detail = std::to_string(world.coreLessonIDs.size()) + T::requiredLessons +
                  (unlocked ? T::available : T::prerequisiteSkillsNeeded);
    card.action = LearnAction::OpenWorld{card.worldKey};
    return card;
}

// Returns the first pack with this ID, or null. The pointer leads into sources.installedPacks and
// holds only while that vector is unchanged.
const InstalledContentPack* installedPack(const LearnSources& sources, const std::string& packID) {
    const auto found =
        std::ranges::find_if(sources.installedPacks, [&](const InstalledContentPack& installed) {
            return installed.pack.manifest.id == packID;
        });
    return found == sources.installedPacks.end() ? nullptr : &*found;
}

// Takes the index and not the world itself, because the note about the last world depends on the
// position in the pack.
JourneyWorldDetail worldDetail(const InstalledContentPack& installed, std::size_t worldIndex,
                               LearnProgress& progress, const JourneyInputs& inputs) {
    const ContentPack& pack = installed.pack;
    const WorldDefinition& world = pack.worlds[worldIndex];
    const SkillProgressMap& detailProgress = progress.packProgress(pack);
    const bool unlocked =
        progress.isPlayable(pack) && ProgressPlanner::isWorldUnlocked(world, detailProgress);
    const bool complete = ProgressPlanner::isWorldComplete(world, detailProgress);

    JourneyWorldDetail detail;
    detail.worldKey = worldKey(pack.manifest.id, world.id);
    detail.title = world.title;
    detail.summary = JourneyModel::worldSummary(world.id);
    detail.showsLocked = !unlocked;
    detail.showsComplete = complete;
    // With 9 worlds only index 8 qualifies, as 8 + 1 == 9, and only once that world is complete.
    detail.showsLastWorldNote = complete && worldIndex + 1 == pack.worlds.size();
    // An ID with no lesson in the pack is passed over, so there can be fewer rows than the card's
    // count of required lessons, which is taken from the IDs.
    for (const auto& lessonID : world.coreLessonIDs)
        if (const LessonDefinition* lesson = findLesson(pack, lessonID))
            detail.lessons.push_back(lessonRow(
                {installed, *lesson, unlocked && ProgressPlanner::isLessonUnlocked(*lesson, detailProgress),
                 isLessonCleared(*lesson, detailProgress), true},
                inputs));

    // A quest may come from another pack than the world it is placed in, so its lessons, versions
    // and playability are read from its own pack.
    for (const auto& placement :
         RootLookups::questPlacements(progress.sources().installedPacks, world, pack.manifest.id)) {
        const InstalledContentPack* questPack =
            installedPack(progress.sources(), placement.installed.pack.manifest.id);
        if (!questPack)
            continue;
        // Without a registry, the progress of the world's pack is used for the quest as well.
        const SkillProgressMap& questProgress =
            progress.hasRegistry() ? progress.registryProgress(questPack->pack) : detailProgress;
        // All three must hold: the world is unlocked, the quest's pack is playable and the quest's
        // skills are ready. Each lesson's own unlocking is then added per row.
        const bool questOpen = unlocked && progress.isPlayable(questPack->pack) &&
                               allSkillsReady(placement.quest.prerequisiteSkills, questProgress);
        JourneyQuestSection section;
        section.id = placement.id();
        section.heading = T::optional + placement.quest.purpose;
        for (const auto& lessonID : placement.quest.lessonIDs)
            if (const LessonDefinition* lesson = findLesson(questPack->pack, lessonID))
                section.lessons.push_back(
                    lessonRow({*questPack, *lesson,
                               questOpen && ProgressPlanner::isLessonUnlocked(*lesson, questProgress),
                               isLessonCleared(*lesson, questProgress), false},
                              inputs));
        detail.quests.push_back(std::move(section));
    }
    return detail;
}

} // namespace

std::string JourneyModel::worldSummary(const std::string& worldID) {
    // Static, so the table is built on the first call and shared by later ones.
    static const std::array<std::pair<const char*, const char*>, 9> summaries{{
        {"world_00", "Set up a comfortable place to play and hear both speakers."},
        {"world_01", "Find your first notes and turn them into a small melody."},
        {"world_02", "Feel the pulse, leave space and play with a steady count-in."},
        {"world_03", "Put notes together and make Home lights your first chord piece."},
        {"world_04", "Choose sounds, understand your controls and recover a familiar setup."},
        {"world_05", "Bring two hands together: nearby harmony, melody and Afterglow."},
        {"world_06", "Use a pattern as a musical partner while keeping live input distinct."},
        {"world_07", "Shape space, colour and a deliberate ending with a free hand."},
        {"world_08", "Protect, record and balance a phrase, then add a live part."},
    }};
    for (const auto& [id, summary] : summaries)
        if (worldID == id)
            return summary;
    // Reached by every ID that is not in the table, so a new world gets this sentence until it has
    // an entry of its own.
    return "Build four complete performances, practise your own MIDI and return independently.";
}

JourneyPage JourneyModel::build(const LearnSources& sources, const JourneyInputs& inputs) {
    // One object serves the whole build, so all cards, rows and quests are judged from the same
    // sources.
    LearnProgress progress(sources);
    JourneyPage page;
    page.connected = inputs.connected;
    if (const auto& next = inputs.nextLesson)
        page.nextLesson = JourneyNextLessonCard{next->worldTitle,
                                                next->title,
                                                next->objective,
                                                T::about + std::to_string(next->minutes) + T::minutes,
                                                next->resuming ? T::resumeLesson : T::continueLesson,
                                                LearnAction::OpenLesson{next->key}};
    // Depends on the key being set, not on a world being found. A key that matches nothing still
    // gives the lessons title and the back button, with sections that hold neither cards nor a
    // detail.
    const bool worldOpen = inputs.selectedWorldKey.has_value();
    page.showsBack = worldOpen;
    page.title = worldOpen ? T::worldLessons : T::worldsAndLessons;
    const auto& learnerPacks = progress.learnerPacks();
    // With no learner packs at all, none_of is true, so the empty state shows then as well as when
    // every pack is without worlds.
    page.showsEmptyState = !inputs.showEngineeringContent &&
                           std::ranges::none_of(learnerPacks, [](const InstalledContentPack* installed) {
                               return !installed->pack.worlds.empty();
                           });
    page.libraryIssue = inputs.libraryIssue;

    for (const InstalledContentPack* installed : learnerPacks) {
        const ContentPack& pack = installed->pack;
        JourneyPackSection section;
        section.packID = pack.manifest.id;
        for (std::size_t i = 0; i < pack.worlds.size(); ++i) {
            // The selected key is dereferenced only in the second branch, where worldOpen
            // guarantees a value. Once a detail is set, a later world with the same key in this
            // pack is ignored.
            if (!worldOpen)
                section.cards.push_back(worldCard(*installed, pack.worlds[i], progress));
            else if (worldKey(pack.manifest.id, pack.worlds[i].id) == *inputs.selectedWorldKey &&
                     !section.detail)
                section.detail = worldDetail(*installed, i, progress, inputs);
        }
        page.sections.push_back(std::move(section));
    }
    return page;
}

// Follows worldDetail in its order and lookups; a change to which lessons are shown there has to
// be made here too. The lesson pointers in the result lead into sources, which must outlive it.
std::vector<ShownLesson> JourneyModel::shownLessons(const LearnSources& sources,
                                                    const std::optional<std::string>& selectedWorldKey) {
    std::vector<ShownLesson> shown;
    if (!selectedWorldKey)
        return shown;
    // Adds a lesson under its versioned key, or merges it into the entry that already has that
    // key. Unknown lesson IDs are dropped, as they are in the rows.
    const auto add = [&](const InstalledContentPack& installed, const std::string& lessonID, bool core) {
        const ContentPack& pack = installed.pack;
        const LessonDefinition* lesson = findLesson(pack, lessonID);
        if (!lesson)
            return;
        std::string key = LessonKey::make(pack.manifest.id, lessonID, pack.manifest.version);
        const auto same = std::ranges::find(shown, key, &ShownLesson::key);
        if (same != shown.end()) {
            // Once true the flag stays true: a core lesson that also appears in a quest gives true
            // || false, and keeps its offer of another version's run.
            same->offersOtherVersion = same->offersOtherVersion || core;
            return;
        }
        shown.push_back({std::move(key), pack.manifest.id, pack.manifest.version, lesson, core});
    };
    for (const auto& installed : sources.installedPacks) {
        // This loop goes over all installed packs, so it has to filter for learner packs itself,
        // while build gets them from LearnProgress.
        if (!RootLookups::isLearnerPack(installed.pack))
            continue;
        for (const auto& world : installed.pack.worlds) {
            if (worldKey(installed.pack.manifest.id, world.id) != *selectedWorldKey)
                continue;
            // Core lessons go in first, so they lead the list and a quest naming the same lesson
            // only meets the existing entry.
            for (const auto& lessonID : world.coreLessonIDs)
                add(installed, lessonID, true);
            for (const auto& placement :
                 RootLookups::questPlacements(sources.installedPacks, world, installed.pack.manifest.id))
                if (const InstalledContentPack* questPack =
                        installedPack(sources, placement.installed.pack.manifest.id))
                    for (const auto& lessonID : placement.quest.lessonIDs)
                        add(*questPack, lessonID, false);
            // The first matching world ends the search, even when it yielded no lessons.
            return shown;
        }
    }
    // The selected key matched no world of a learner pack, so the list is empty, just as when no
    // world is open.
    return shown;
}

} // namespace tonemoor
