/*
 * Checks the Journey page against small content packs held in memory. Each test fills a Library
 * fixture with packs and cleared skills, passes its sources and a JourneyInputs to
 * JourneyModel::build, and compares the resulting page with literal texts, symbols and actions.
 * The page is a snapshot, so a test that changes the library or the inputs has to build it again.
 * The last two tests follow the reading of saved runs: shownLessons picks the lessons of the open
 * world, and LessonCheckpointCache gathers their checkpoints through two callbacks that the test
 * counts.
 */
#include "app/learn/JourneyModel.h"
#include "app/learn/LessonCheckpointCache.h"
#include "app/practice/lesson/LessonKey.h"

#include "app/learn/tests/LearnFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace tonemoor {
namespace {

using namespace learn_fixture;

// Also the first part of world and lesson keys: world_01 of this pack is selected as
// "a50.course:world_01".
const std::string course = "a50.course";

// Two worlds: the second needs the first one's skills. The first holds a lesson that credits
// nothing, and names a lesson the pack does not have.
InstalledContentPack coursePack() {
    // The skill lists after a lesson's title are the skills it credits and then the skills it
    // needs, so l2 credits s1's successor s2 and stays locked until s1 is ready. The numbers 6 and
    // 4 are its minutes and steps. l5 has neither list and is the lesson that credits nothing. For
    // a world the last list holds its prerequisites: world_02 opens with s2.
    return pack(course, {skill("s1"), skill("s2"), skill("s3"), skill("s4")},
                {world("world_01", "First notes", {"l1", "l2", "missing", "l5"}, {"s1", "s2"}),
                 world("world_02", "Pulse", {"l3", "l4"}, {"s3", "s4"}, {"s2"})},
                {lesson("l1", "Middle C", {"s1"}), lesson("l2", "Two notes", {"s2"}, {"s1"}, 6, 4),
                 lesson("l3", "Count in", {"s3"}), lesson("l4", "Rests", {"s4"}, {"s3"}),
                 lesson("l5", "Listen first")});
}

// at() throws for a missing section or card, which fails the test instead of reading past the end.
const JourneyWorldCard& card(const JourneyPage& page, std::size_t section, std::size_t index) {
    return page.sections.at(section).cards.at(index);
}

// Returns a reference into the detail, so the page it came from has to outlive the result.
const JourneyLessonRow& row(const JourneyWorldDetail& detail, const std::string& lessonID) {
    for (const auto& row : detail.lessons)
        if (row.lessonID == lessonID)
            return row;
    // The lesson ID becomes the exception's message, so a failing test names the row that was not
    // found.
    throw std::out_of_range(lessonID);
}

TEST(JourneyModel, WorldCardsShowWhetherEachWorldIsOpenAndComplete) {
    struct Case {
        const char* name;
        // Skills recorded as cleared before the page is built.
        std::vector<std::string> readySkills;
        bool playable;
        bool registry; // false: the pack names a dependency that is not installed
        const char* firstSymbol;
        bool firstAccented;
        const char* firstDetail;
        const char* secondSymbol;
        const char* secondDetail;
    };
    // The count comes from the world's list of lesson IDs. world_01 lists l1, l2, missing and l5,
    // so it reads 4 even though the pack has only three of them.
    const char* firstOpen = "4 required lessons · Available";
    const char* firstClosed = "4 required lessons · Prerequisite skills needed";
    const char* secondOpen = "2 required lessons · Available";
    const char* secondClosed = "2 required lessons · Prerequisite skills needed";
    const std::vector<std::string> everySkill{"s1", "s2", "s3", "s4"};
    const std::vector<std::string> none;
    const std::vector<std::string> firstWorld{"s1", "s2"};
    // world_01 names no prerequisites and is open from the start, while world_02 waits for s2.
    // Clearing s1 and s2 therefore does two things in the second case: it completes the first
    // world and opens the next. The last two cases clear all four skills and still expect no
    // checkmark, because an unplayable pack is locked and a pack without a registry has its
    // progress ignored.
    const std::vector<Case> cases{
        {"no history", none, true, true, "book", true, firstOpen, "lock", secondClosed},
        {"first world cleared", firstWorld, true, true, "checkmark.circle.fill", true, firstOpen, "book",
         secondOpen},
        // Whatever the history.
        {"a pack that cannot be played is locked", everySkill, false, true, "lock", false, firstClosed,
         "lock", secondClosed},
        {"without a registry the cards know no progress", everySkill, true, false, "book", true, firstOpen,
         "lock", secondClosed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        InstalledContentPack& installed = library.add(coursePack());
        // installed refers to the entry inside the library, so this change is seen by the sources
        // built from it below.
        if (!c.registry)
            installed.pack.manifest.dependencies = std::vector<PackDependency>{{"a50.absent", "1.0.0"}};
        if (!c.playable)
            library.playable.clear();
        // The lesson recorded is l1 for each skill, even for skills that l1 does not credit. The
        // cards are expected to depend on the skill alone.
        for (const auto& skill : c.readySkills)
            library.clear(course, skill, "l1");

        // Empty inputs select no world, so the section carries cards and, as checked at the end of
        // the loop, no detail.
        const JourneyPage page = JourneyModel::build(library.sources(), {});
        // An assertion rather than an expectation, since the checks that follow index into this
        // section.
        ASSERT_EQ(page.sections.size(), 1u);
        const JourneyWorldCard& first = card(page, 0, 0);
        EXPECT_EQ(first.symbol, c.firstSymbol);
        EXPECT_EQ(first.accented, c.firstAccented);
        EXPECT_EQ(first.detail, c.firstDetail);
        EXPECT_EQ(first.title, "First notes");
        EXPECT_EQ(first.summary, "Find your first notes and turn them into a small melody.");
        EXPECT_EQ(first.action, LearnActionValue(LearnAction::OpenWorld{"a50.course:world_01"}));
        EXPECT_EQ(card(page, 0, 1).symbol, c.secondSymbol);
        EXPECT_EQ(card(page, 0, 1).detail, c.secondDetail);
        EXPECT_FALSE(page.sections[0].detail);
    }
}

TEST(JourneyModel, LessonRowsFollowTheLessonsCard) {
    using Button = std::optional<JourneyLessonButton>;
    struct Case {
        const char* name;
        std::string lessonID;
        std::vector<std::string> readySkills;
        LessonCheckpoint checkpoint;
        // Makes the lesson the dashboard's next one. The flag is mixed into different cases, and
        // no expected value depends on it.
        bool isNext;
        const char* status;
        const char* symbol;
        // The saved step counts from zero and the line from one: step 1 of the three-step l1 reads
        // "Step 2 of 3".
        std::optional<std::string> stepLine;
        // Title and enabled state vary separately. A locked lesson with a saved run keeps the
        // title "Resume lesson" but cannot be pressed.
        JourneyLessonButton main; // its action opens the lesson
        // Expected when a cleared lesson also has a run to resume: the main button is then taken
        // by "Resume lesson", so replaying needs a button of its own.
        Button secondReplay;
        // Expected when the checkpoint names another version. The main button still belongs to the
        // installed version, so both can appear together.
        Button previousRun;
    };
    // Equals a default checkpoint, which the loop below treats as nothing saved.
    const LessonCheckpoint none;
    const LessonCheckpoint running{true, false, false, std::nullopt, 1};
    // Step 7 would read as step 8 of a lesson that has three, so the line is expected to stop at
    // "Step 3 of 3".
    const LessonCheckpoint pastTheEnd{true, false, false, std::nullopt, 7};
    const LessonCheckpoint damaged{false, false, true, std::nullopt, 0};
    const LessonCheckpoint older{false, false, false, "0.9.0", 0};
    const LessonCheckpoint runningAndOlder{true, false, false, "0.9.0", 0};
    // The saved step 3 must not show: a completed run is expected to have no step line.
    const LessonCheckpoint completed{false, true, false, std::nullopt, 3};
    const std::string l1 = key(course, "l1");
    const auto open = [](const std::string& lessonKey) {
        return LearnActionValue(LearnAction::OpenLesson{lessonKey});
    };
    const JourneyLessonButton start{"Start", true, open(l1)};
    const JourneyLessonButton playAgain{"Play again", true, open(l1)};
    const JourneyLessonButton resume{"Resume lesson", true, open(l1)};
    // Opens the same lesson under a key made with the older version, where the other buttons use
    // the key of the installed one.
    const Button previous = JourneyLessonButton{"Resume previous version (0.9.0)", true,
                                                open(LessonKey::make(course, "l1", "0.9.0"))};
    const std::vector<std::string> noSkill;
    const std::vector<std::string> s1{"s1"};
    const std::vector<std::string> firstTwo{"s1", "s2"};
    // Being locked decides the status and symbol, whatever is saved, while the step line and the
    // button's title still follow the run. A locked lesson's button is enabled in one case only,
    // the run that needs recovery. For an open lesson a saved run comes before clearing: a cleared
    // l1 with a run in progress says "In progress", and without any run it says "Available" with
    // "Play again". A damaged run has no step line, and its second replay button is present but
    // disabled.
    const std::vector<Case> cases{
        {"its prerequisite is not ready",
         "l2",
         noSkill,
         none,
         false,
         "Locked",
         "lock",
         std::nullopt,
         {"Start", false, open(key(course, "l2"))},
         std::nullopt,
         std::nullopt},
        {"locked, with a saved run: the run does not open",
         "l2",
         noSkill,
         running,
         true,
         "Locked",
         "lock",
         "Step 2 of 4",
         {"Resume lesson", false, open(key(course, "l2"))},
         std::nullopt,
         std::nullopt},
        {"locked, with a run that needs recovery: it opens for the recovery alone",
         "l2",
         noSkill,
         damaged,
         false,
         "Locked",
         "lock",
         std::nullopt,
         {"Resume lesson", true, open(key(course, "l2"))},
         std::nullopt,
         std::nullopt},
        {"locked, with a completed run: it does not open either",
         "l2",
         noSkill,
         completed,
         false,
         "Locked",
         "lock",
         std::nullopt,
         {"Play again", false, open(key(course, "l2"))},
         std::nullopt,
         std::nullopt},
        {"nothing saved", "l1", noSkill, none, false, "Available", "circle", std::nullopt, start,
         std::nullopt, std::nullopt},
        {"the dashboard's next lesson looks like any other", "l1", noSkill, none, true, "Available", "circle",
         std::nullopt, start, std::nullopt, std::nullopt},
        {"a run in progress", "l1", noSkill, running, true, "In progress", "play.circle", "Step 2 of 3",
         resume, std::nullopt, std::nullopt},
        {"the step line never passes the step count", "l1", noSkill, pastTheEnd, false, "In progress",
         "play.circle", "Step 3 of 3", resume, std::nullopt, std::nullopt},
        {"a run that needs recovery opens the lesson to recover it", "l1", noSkill, damaged, false,
         "In progress", "play.circle", std::nullopt, resume, std::nullopt, std::nullopt},
        {"a run in another version", "l1", noSkill, older, true, "Available", "circle", std::nullopt, start,
         std::nullopt, previous},
        {"runs in both versions", "l1", noSkill, runningAndOlder, false, "In progress", "play.circle",
         "Step 1 of 3", resume, std::nullopt, previous},
        {"a completed run", "l1", noSkill, completed, false, "Completed run", "play.circle", std::nullopt,
         playAgain, std::nullopt, std::nullopt},
        {"cleared without a saved run", "l1", s1, none, true, "Available", "circle", std::nullopt, playAgain,
         std::nullopt, std::nullopt},
        {"a completed run, cleared", "l1", s1, completed, false, "Completed run", "play.circle", std::nullopt,
         playAgain, std::nullopt, std::nullopt},
        {"a run in progress, cleared", "l1", s1, running, false, "In progress", "play.circle", "Step 2 of 3",
         resume, playAgain, std::nullopt},
        {"a damaged run, cleared, cannot be replayed", "l1", s1, damaged, false, "In progress", "play.circle",
         std::nullopt, resume, JourneyLessonButton{"Play again", false, open(l1)}, std::nullopt},
        {"crediting nothing is never cleared",
         "l5",
         firstTwo,
         none,
         false,
         "Available",
         "circle",
         std::nullopt,
         {"Start", true, open(key(course, "l5"))},
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        library.add(coursePack());
        for (const auto& skill : c.readySkills)
            library.clear(course, skill, "l1");
        JourneyInputs inputs;
        // world_01 lists l1, l2 and l5, the lessons used by the cases, so one selected world
        // serves the whole table.
        inputs.selectedWorldKey = "a50.course:world_01";
        // A default checkpoint is left out of the map, so the cases with nothing saved test a
        // missing entry rather than an empty one.
        if (c.checkpoint != LessonCheckpoint{})
            inputs.checkpoints[key(course, c.lessonID)] = c.checkpoint;
        // The texts are left empty because only the key could link this lesson to a row.
        if (c.isNext)
            inputs.nextLesson = JourneyNextLesson{key(course, c.lessonID), "", "", "", 5, false};

        const JourneyPage page = JourneyModel::build(library.sources(), inputs);
        const JourneyLessonRow& shown = row(*page.sections.at(0).detail, c.lessonID);
        // l2 needs s1, and none of its cases clears a skill, so the lesson ID is enough to tell.
        const bool locked = c.lessonID == "l2";
        // l1 credits s1, so it is cleared in the cases that have ready skills. l5 also has a case
        // with ready skills but credits nothing and is left out. The accent follows this value and
        // not the saved run: a completed run of an uncleared l1 is not accented.
        const bool cleared = !c.readySkills.empty() && c.lessonID == "l1";
        EXPECT_EQ(shown.status, c.status);
        EXPECT_EQ(shown.statusSymbol, c.symbol);
        EXPECT_EQ(shown.stepLine, c.stepLine);
        EXPECT_EQ(shown.main, c.main);
        EXPECT_EQ(shown.secondReplay, c.secondReplay);
        EXPECT_EQ(shown.previousRun, c.previousRun);
        EXPECT_EQ(shown.showsUnlockHint, locked);
        EXPECT_EQ(shown.showsClearedLine, cleared);
        EXPECT_EQ(shown.accented, cleared);
        EXPECT_EQ(shown.key, key(course, c.lessonID));
    }
}

TEST(JourneyModel, TheOpenWorldListsItsLessonsAndLeavesOtherPacksEmpty) {
    Library library;
    library.add(coursePack());
    // A second pack with a world and lesson of its own, to show what becomes of a section whose
    // world is not the open one.
    library.add(pack("a50.extra", {skill("e1")}, {world("world_09", "Extra", {"x1"}, {"e1"})},
                     {lesson("x1", "Extra lesson", {"e1"})}));
    JourneyInputs inputs;
    inputs.selectedWorldKey = "a50.course:world_01";
    inputs.nextLesson = JourneyNextLesson{key(course, "l1"), "Middle C", "First notes", "Find C.", 7, false};

    JourneyPage page = JourneyModel::build(library.sources(), inputs);
    EXPECT_TRUE(page.showsBack);
    EXPECT_EQ(page.title, "World lessons");
    // The next lesson's card stays while a world is open.
    ASSERT_TRUE(page.nextLesson);
    ASSERT_EQ(page.sections.size(), 2u);
    // Opening a world removes the cards from both sections, and only the section that owns the
    // world gets a detail.
    EXPECT_TRUE(page.sections[0].cards.empty());
    EXPECT_TRUE(page.sections[1].cards.empty());
    EXPECT_FALSE(page.sections[1].detail);
    // Refers into page, so it must not be used after page is assigned again further down.
    const JourneyWorldDetail& detail = *page.sections[0].detail;
    EXPECT_EQ(detail.title, "First notes");
    // The lesson the pack does not have is left out.
    std::vector<std::string> ids;
    for (const auto& lessonRow : detail.lessons)
        ids.push_back(lessonRow.lessonID);
    EXPECT_EQ(ids, (std::vector<std::string>{"l1", "l2", "l5"}));
    // Built from the 4 steps and 6 minutes given to l2 in coursePack.
    EXPECT_EQ(row(detail, "l2").lengthLine, "4 steps · about 6 min");
    EXPECT_EQ(row(detail, "l2").title, "Two notes");
    // world_01 has no prerequisites, so it is open, and with no skill cleared it is not complete
    // either.
    EXPECT_FALSE(detail.showsLocked);
    EXPECT_FALSE(detail.showsComplete);

    // A locked world says so, and every lesson in it is locked.
    inputs.selectedWorldKey = "a50.course:world_02";
    page = JourneyModel::build(library.sources(), inputs);
    EXPECT_TRUE(page.sections[0].detail->showsLocked);
    for (const auto& lessonRow : page.sections[0].detail->lessons)
        EXPECT_EQ(lessonRow.status, "Locked") << lessonRow.lessonID;

    // A complete world followed by another shows only the green label; the last world of its
    // pack also shows the way back.
    for (const auto& skill : {"s1", "s2", "s3", "s4"})
        library.clear(course, skill, "l1");
    // The flag is whether the last-world note is expected: false for world_01, which world_02
    // follows, and true for world_02, the last of the pack.
    for (const auto& [world, lastNote] :
         {std::pair{"a50.course:world_01", false}, {"a50.course:world_02", true}}) {
        inputs.selectedWorldKey = world;
        page = JourneyModel::build(library.sources(), inputs);
        EXPECT_TRUE(page.sections[0].detail->showsComplete) << world;
        EXPECT_EQ(page.sections[0].detail->showsLastWorldNote, lastNote) << world;
    }

    // A world with no required outcomes is never complete.
    inputs.selectedWorldKey = "a50.extra:world_09";
    // packs[1] is a50.extra, the second pack added. Its world is left with nothing to require,
    // which a plain check that all required skills are ready would count as complete.
    library.packs[1].pack.worlds[0].requiredCoreOutcomes.clear();
    library.clear("a50.extra", "e1", "x1");
    page = JourneyModel::build(library.sources(), inputs);
    EXPECT_FALSE(page.sections[1].detail->showsComplete);
    // "Play again" shows that clearing e1 did reach the page, so the missing complete label above
    // is due to the empty outcomes and not to missing history.
    EXPECT_EQ(row(*page.sections[1].detail, "x1").main.title, "Play again");
}

TEST(JourneyModel, SideQuestsAreListedUnderTheWorldTheyNameAndOpenWithTheirPrerequisites) {
    Library library;
    InstalledContentPack& course1 = library.add(coursePack());
    // The quest names its world by the bare ID, which here means the pack's own world_01. It uses
    // l5, a lesson without prerequisites, so any lock on it comes from the quest's own need for
    // s1.
    course1.pack.sideQuests = {quest("q-own", "world_01", "Play by ear", {"l5"}, {"s1"})};
    // This pack has a world_01 as well, so a bare "world_01" could match a world in either pack.
    InstalledContentPack other = pack("a50.quests", {skill("q1")}, {world("world_01", "Quest world", {})},
                                      {lesson("ql1", "Echo game", {"q1"}), lesson("ql2", "Call back")});
    other.pack.manifest.dependencies = std::vector<PackDependency>{{course, "1.0.0"}};
    // The ID with the pack in front reaches into the other pack. The quest also lists a lesson
    // that does not exist, so two of its three lessons are expected below.
    other.pack.sideQuests = {quest("q-cross", "a50.course:world_01", "Improvise", {"ql1", "missing", "ql2"}),
                             quest("q-bare", "world_01", "Only at home", {"ql2"})};
    library.add(std::move(other));
    JourneyInputs inputs;
    inputs.selectedWorldKey = "a50.course:world_01";
    // A run of another version is never offered for a quest lesson.
    inputs.checkpoints[key("a50.quests", "ql1")] = {false, false, false, "0.9.0", 0};

    JourneyPage page = JourneyModel::build(library.sources(), inputs);
    const JourneyWorldDetail& detail = *page.sections[0].detail;
    // q-own and q-cross are listed, in the order their packs were added. q-bare names world_01
    // without a pack and must not appear here.
    ASSERT_EQ(detail.quests.size(), 2u);
    EXPECT_EQ(detail.quests[0].id, "a50.course:q-own");
    EXPECT_EQ(detail.quests[0].heading, "Optional · Play by ear");
    EXPECT_EQ(detail.quests[1].id, "a50.quests:q-cross");
    EXPECT_EQ(detail.quests[1].heading, "Optional · Improvise");
    ASSERT_EQ(detail.quests[1].lessons.size(), 2u);
    EXPECT_EQ(detail.quests[1].lessons[0].key, key("a50.quests", "ql1"));
    EXPECT_EQ(detail.quests[1].lessons[0].status, "Available");
    // The same kind of checkpoint gives the core lesson l1 a "Resume previous version" button in
    // the row test above.
    EXPECT_FALSE(detail.quests[1].lessons[0].previousRun);
    // The own quest waits for its prerequisite skill.
    EXPECT_EQ(detail.quests[0].lessons.at(0).status, "Locked");
    library.clear(course, "s1", "l1");
    page = JourneyModel::build(library.sources(), inputs);
    EXPECT_EQ(page.sections[0].detail->quests[0].lessons.at(0).status, "Available");

    // The bare world ID of the other pack places its quest under that pack's own world only.
    inputs.selectedWorldKey = "a50.quests:world_01";
    page = JourneyModel::build(library.sources(), inputs);
    // One quest and not two: q-cross belongs to the world it names in the other pack and is not
    // repeated under its own.
    ASSERT_EQ(page.sections[1].detail->quests.size(), 1u);
    EXPECT_EQ(page.sections[1].detail->quests[0].id, "a50.quests:q-bare");
}

TEST(JourneyModel, TheNextLessonCardAndTheEmptyStateFollowTheWindow) {
    // The library stays empty in the first half, so the next lesson's card has to come from the
    // inputs alone.
    Library library;
    JourneyInputs inputs;
    inputs.libraryIssue = "The pack could not be read.";
    inputs.connected = true;
    // Resuming changes only the button's text; the action opens the same lesson both times.
    for (const bool resuming : {false, true}) {
        inputs.nextLesson =
            JourneyNextLesson{key(course, "l1"), "Middle C", "First notes", "Find C.", 7, resuming};
        const JourneyPage page = JourneyModel::build(library.sources(), inputs);
        ASSERT_TRUE(page.nextLesson);
        // The card puts the world's title before the lesson's, the reverse of their order in
        // JourneyNextLesson. The 7 minutes become "About 7 min".
        EXPECT_EQ(*page.nextLesson,
                  (JourneyNextLessonCard{"First notes", "Middle C", "Find C.", "About 7 min",
                                         resuming ? "Resume lesson" : "Continue",
                                         LearnAction::OpenLesson{key(course, "l1")}}));
        EXPECT_EQ(page.title, "Worlds and lessons");
        EXPECT_FALSE(page.showsBack);
        EXPECT_TRUE(page.connected);
        EXPECT_EQ(page.libraryIssue, "The pack could not be read.");
    }

    struct Case {
        const char* name;
        std::vector<InstalledContentPack> packs;
        bool engineering;
        bool emptyState;
        std::size_t sections;
    };
    InstalledContentPack tools = pack("a50.tools", {}, {world("world_01", "Checks", {})}, {});
    // The pack does have a world, so its kind is what keeps it out of the learner's sections.
    tools.pack.manifest.kind = ContentPackKind::engineering;
    // The empty state depends on worlds and not on sections: a learner pack without worlds still
    // gets a section, and the empty state shows beside it. With the engineering switch on it is
    // not shown, even without any pack.
    const std::vector<Case> cases{
        {"no pack", {}, false, true, 0},
        {"no pack with the engineering switch on", {}, true, false, 0},
        {"an engineering pack is not the learner's", {tools}, false, true, 0},
        {"a learner pack without worlds", {pack("a50.empty", {}, {}, {})}, false, true, 1},
        {"a learner pack with a world", {coursePack()}, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library packs;
        for (const auto& installed : c.packs)
            packs.add(installed);
        // The next lesson, connection and library issue set above stay in the inputs, so the empty
        // state is checked with all three present.
        inputs.showEngineeringContent = c.engineering;
        const JourneyPage page = JourneyModel::build(packs.sources(), inputs);
        EXPECT_EQ(page.showsEmptyState, c.emptyState);
        EXPECT_EQ(page.sections.size(), c.sections);
    }
}

TEST(JourneyModel, EachWorldHasItsFixedSummary) {
    // The ID has to match exactly. "World_01" with a capital does not get the text of world_01,
    // "Find your first notes and turn them into a small melody.", but the same closing text as
    // world_09.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"world_00", "Set up a comfortable place to play and hear both speakers."},
        {"world_03", "Put notes together and make Home lights your first chord piece."},
        {"world_08", "Protect, record and balance a phrase, then add a live part."},
        {"world_09", "Build four complete performances, practise your own MIDI and return independently."},
        {"World_01", "Build four complete performances, practise your own MIDI and return independently."},
    };
    for (const auto& [id, summary] : cases)
        EXPECT_EQ(JourneyModel::worldSummary(id), summary) << id;
}

TEST(JourneyModel, TheOpenWorldsLessonsAreTheOnesWhoseRunsAreRead) {
    Library library;
    InstalledContentPack& installed = library.add(coursePack());
    // l1 is already a core lesson of world_01 and l3 belongs to world_02, so the quest brings one
    // duplicate and one lesson from outside the world.
    installed.pack.sideQuests = {quest("q", "world_01", "Again", {"l1", "l3"})};
    // With no world open, or an ID the pack does not have, there are no lessons to read runs for.
    EXPECT_TRUE(JourneyModel::shownLessons(library.sources(), std::nullopt).empty());
    EXPECT_TRUE(JourneyModel::shownLessons(library.sources(), "a50.course:world_07").empty());

    const auto shown = JourneyModel::shownLessons(library.sources(), "a50.course:world_01");
    std::vector<std::pair<std::string, bool>> keys;
    for (const auto& lesson : shown)
        keys.emplace_back(lesson.key, lesson.offersOtherVersion);
    // Core lessons offer another version's run; a quest lesson shown as a core one too keeps that.
    EXPECT_EQ(keys, (std::vector<std::pair<std::string, bool>>{{key(course, "l1"), true},
                                                               {key(course, "l2"), true},
                                                               {key(course, "l5"), true},
                                                               {key(course, "l3"), false}}));
}

TEST(LessonCheckpointCache, AsksForAnotherVersionsRunOnceUntilTheLibraryChanges) {
    Library library;
    library.add(coursePack());
    int statusReads = 0;
    std::vector<std::string> otherAsks;
    // Captured by reference in the second callback, so resetting it later changes the answer the
    // cache would get if it asked again.
    std::optional<std::string> otherVersion = "0.9.0";
    // The first callback reads a lesson's saved status and the second asks for a run in another
    // version. The cache is expected to call the first on each gather and to remember the answers
    // of the second.
    LessonCheckpointCache cache({
        [&](const std::string& lessonKey, const LessonDefinition&, const std::string&) {
            ++statusReads;
            // Whatever a status read says of other versions is not taken.
            return lessonKey == key(course, "l2") ? LessonCheckpoint{true, false, false, "7.0.0", 2}
                                                  : LessonCheckpoint{};
        },
        [&](const std::string& packID, const std::string& lessonID, const std::string& version) {
            otherAsks.push_back(packID + ":" + lessonID + "@" + version);
            return lessonID == "l1" ? otherVersion : std::nullopt;
        },
    });
    const auto shown = JourneyModel::shownLessons(library.sources(), "a50.course:world_01");
    // l1 is here only for its other version and l2 only for its run, without the "7.0.0" its
    // status read named. l5 has neither and gets no entry.
    const LessonCheckpoints expected{{key(course, "l1"), {false, false, false, "0.9.0", 0}},
                                     {key(course, "l2"), {true, false, false, std::nullopt, 2}}};
    EXPECT_EQ(cache.gather(shown), expected);
    EXPECT_EQ(cache.gather(shown), expected);
    // Three lessons are shown and gathered twice, so there are six status reads, while the
    // other-version question was asked once per lesson.
    EXPECT_EQ(statusReads, 6);
    // The recorded text has the form pack:lesson@version, which is the form key() gives, so this
    // also checks that the installed version is passed.
    EXPECT_EQ(otherAsks, (std::vector<std::string>{key(course, "l1"), key(course, "l2"), key(course, "l5")}));

    otherVersion.reset();
    // Drops the remembered answers. Without it the next gather would still report "0.9.0" for l1.
    cache.invalidate();
    EXPECT_EQ(cache.gather(shown),
              (LessonCheckpoints{{key(course, "l2"), {true, false, false, std::nullopt, 2}}}));
    // Three questions from before the invalidation and three after it.
    EXPECT_EQ(otherAsks.size(), 6u);
}

} // namespace
} // namespace tonemoor
