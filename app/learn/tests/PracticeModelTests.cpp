/*
 * Checks the Practice page as plain values: each test fills a Library with a pack and some
 * evidence, calls PracticeModel::build and compares the resulting rows, texts and actions. Skills
 * lead to suggestions, and the suggestions whose lessons open and fit the session make up the
 * route, whose first lesson starts the session. The learning record and the history are drawn from
 * the same evidence but follow their own rules about which packs count. Locale and time zone are
 * fixed in the inputs, and the library supplies a fixed present, so the expected texts can be
 * written out in full.
 */
#include "app/learn/PracticeModel.h"

#include "app/learn/tests/LearnFixtures.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace learn_fixture;

const std::string course = "a50.course";

// Locale and time zone are pinned because history rows contain formatted dates, which would
// otherwise vary with the machine that runs the tests.
PracticeInputs english() {
    PracticeInputs inputs;
    inputs.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
    inputs.timeZone = QTimeZone::utc();
    return inputs;
}

// Three new skills, each taught by one lesson: of 6, 5 and 3 minutes in suggestion order.
InstalledContentPack routePack() {
    // The lengths tell skipping apart from stopping. Lesson A takes 6 of the 10 minutes, B's 5 do
    // not fit in the remaining 4, and C's 3 do, for a total of 9.
    return pack(course, {skill("a"), skill("b"), skill("c")},
                {world("world_01", "First notes", {"la", "lb", "lc"})},
                {lesson("la", "Lesson A", {"a"}, {}, 6), lesson("lb", "Lesson B", {"b"}, {}, 5),
                 lesson("lc", "Lesson C", {"c"}, {}, 3)});
}

TEST(PracticeModel, TheSessionFollowsTheSuggestionsWithinTenMinutes) {
    Library library;
    library.add(routePack());
    const PracticePage page = PracticeModel::build(library.sources(), english());
    ASSERT_EQ(page.sections.size(), 1u);
    const PracticeSection& section = page.sections[0];
    EXPECT_EQ(section.title, "First notes");
    ASSERT_TRUE(section.session);
    // The session card opens the first lesson of the route, so its action equals that of the first
    // row below.
    EXPECT_EQ(*section.session,
              (PracticeSessionCard{"Begin with Lesson A. You can pause and return at any time.",
                                   LearnAction::OpenLesson{key(course, "la")}}));
    // The 5-minute lesson no longer fits in the 4 minutes left after the first.
    EXPECT_EQ(section.route, (std::vector<PracticeRouteRow>{
                                 {"la", "Lesson A · 6 min", LearnAction::OpenLesson{key(course, "la")}},
                                 {"lc", "Lesson C · 3 min", LearnAction::OpenLesson{key(course, "lc")}},
                             }));
    // Lesson B is still suggested although the route passed over it: the time limit shapes the
    // route and not the suggestions.
    EXPECT_EQ(section.suggestions, (std::vector<PracticeSuggestionRow>{
                                       {"a", "circle.dotted.circle", "Lesson A · New available skill"},
                                       {"b", "circle.dotted.circle", "Lesson B · New available skill"},
                                       {"c", "circle.dotted.circle", "Lesson C · New available skill"}}));
    EXPECT_FALSE(section.showsNothingDue);
    // New skills without attempts have no skill row.
    EXPECT_TRUE(section.skills.empty());
}

// Lessons C and Q build on nothing and are the only ones that fit a session; lesson Z is too
// long. C's world waits for skill z; Q's side quest waits for skill c under the open world.
InstalledContentPack gatedPack() {
    InstalledContentPack installed =
        pack(course, {skill("c"), skill("q"), skill("z")},
             {world("world_01", "First notes", {"lz"}), world("world_02", "Pulse", {"lc"}, {}, {"z"})},
             {lesson("lz", "Lesson Z", {"z"}, {}, 20), lesson("lc", "Lesson C", {"c"}, {}, 3),
              lesson("lq", "Lesson Q", {"q"}, {}, 3)});
    // The quest hangs under world_01, which has no prerequisites, so skill c alone decides whether
    // lesson Q opens.
    installed.pack.sideQuests = {quest("q_side", "world_01", "Play around", {"lq"}, {"c"})};
    return installed;
}

TEST(PracticeModel, TheRouteOffersOnlyLessonsThatOpenAsTheJourneyWouldOpenThem) {
    const InstalledContentPack installed = gatedPack();
    struct Case {
        const char* name;
        std::vector<std::string> ready;
        std::vector<std::string> route; // the session begins with the first
    };
    // With z ready, world_02 opens and the new skill c brings in lesson C, while Q still waits for
    // c. With c ready instead, the quest opens and q brings in lesson Q. Lesson Z never joins a
    // route, as its 20 minutes exceed the session.
    const Case cases[] = {
        {"nothing ready: nothing opens, so there is no session", {}, {}},
        {"z unlocks C's world", {"z"}, {"lc"}},
        {"c opens the side quest, but C's world stays locked", {"c"}, {"lq"}},
        {"both", {"z", "c"}, {"lq"}}, // c is no longer new, so C has no suggestion left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        library.add(installed);
        // Lesson ids here are "l" followed by the skill they teach. Readiness rests on the
        // evidence alone: the take of c counts even in the case where lesson C's own world is
        // locked.
        for (const auto& skillID : c.ready)
            library.clear(course, skillID, "l" + skillID);
        const PracticePage page = PracticeModel::build(library.sources(), english());
        ASSERT_EQ(page.sections.size(), 1u);
        const PracticeSection& section = page.sections[0];
        std::vector<std::string> route;
        for (const PracticeRouteRow& row : section.route) {
            route.push_back(row.lessonID);
            // The cases list only lesson ids, so each row's action is checked here against the id
            // it shows.
            EXPECT_EQ(row.action, LearnActionValue(LearnAction::OpenLesson{key(course, row.lessonID)}));
        }
        EXPECT_EQ(route, c.route);
        // A session exists exactly when there is a route to begin.
        EXPECT_EQ(section.session.has_value(), !c.route.empty());
        // Both conditions are tested because a failed EXPECT does not stop the test: an empty
        // optional or an empty expected route must not be read.
        if (section.session && !c.route.empty()) {
            EXPECT_EQ(section.session->action,
                      LearnActionValue(LearnAction::OpenLesson{key(course, c.route[0])}));
        }
        // The skills are still suggested, so the page never says nothing is due.
        EXPECT_FALSE(section.suggestions.empty());
        // "Nothing due" depends on the suggestions and not on the route, which is empty in the
        // first case.
        EXPECT_FALSE(section.showsNothingDue);
    }
}

TEST(PracticeModel, ANewSkillThatOnlyLockedLessonsTeachIsNotCalledAvailable) {
    struct Case {
        const char* name;
        std::vector<std::string> ready;
        std::vector<PracticeSuggestionRow> suggestions;
    };
    // Rows keep the order of the pack's skills, so c and q stand before z although their lessons
    // are locked. In the second case z has left the list, since one independent pass makes it
    // fluent, and c becomes available because z opens its world.
    const Case cases[] = {
        {"nothing ready: only Z's world is open",
         {},
         {{"c", "circle.dotted.circle", "Lesson C · Prerequisite skills needed"},
          {"q", "circle.dotted.circle", "Lesson Q · Prerequisite skills needed"},
          {"z", "circle.dotted.circle", "Lesson Z · New available skill"}}},
        {"z opens C's world",
         {"z"},
         {{"c", "circle.dotted.circle", "Lesson C · New available skill"},
          {"q", "circle.dotted.circle", "Lesson Q · Prerequisite skills needed"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        library.add(gatedPack());
        // A fresh library is filled for each case, so evidence from one cannot unlock lessons in
        // the next.
        for (const auto& skillID : c.ready)
            library.clear(course, skillID, "l" + skillID);
        const PracticePage page = PracticeModel::build(library.sources(), english());
        ASSERT_EQ(page.sections.size(), 1u);
        EXPECT_EQ(page.sections[0].suggestions, c.suggestions);
    }
}

TEST(PracticeModel, SkillRowsSuggestionsAndTheRecordFollowTheHistory) {
    Library library;
    // The five skills cover five states: s1 fluent but due for a refresh, s2 tried and failed, s3
    // waiting for a confirmation, s4 ready but not fluent, and s5 untouched.
    InstalledContentPack installed = pack(
        course, {skill("s1"), skill("s2"), skill("s3", {}, {"self-confirmed"}), skill("s4"), skill("s5")},
        {world("world_01", "First notes", {"l1", "l2", "l3", "l4", "l5"})},
        {lesson("l1", "Middle C", {"s1"}, {}, 11), lesson("l2", "Two notes", {"s2"}, {}, 11),
         lesson("l3", "Check the panel", {"s3"}, {}, 11), lesson("l4", "Three notes", {"s4"}, {}, 11),
         lesson("l5", "Four notes", {"s5"}, {}, 11)});
    // The take of s1 is from day 90 and the page is built for day 100, well past one day.
    installed.pack.skills[0].refreshAfterDays = 1;
    installed.pack.skills[3].minimumIndependentPasses.reset(); // counts against two passes
    library.add(std::move(installed));
    library.clear(course, "s1", "l1", day(90)); // ready and fluent, due for a refresh by now
    // The id 50 keeps clear of those that clear() derives from the number of records, which are 1
    // and 3 here.
    library.evidence.push_back(failed(take(50, course, "s2", "l2", day(91))));
    library.clear(course, "s4", "l4", day(92)); // ready, one of two passes

    const PracticePage page = PracticeModel::build(library.sources(), english());
    ASSERT_EQ(page.sections.size(), 1u);
    const PracticeSection& section = page.sections[0];
    // Stars follow the state: one for a skill that was tried, two for one that is ready, three for
    // one that is fluent. s4 has two because it still lacks the second of its two passes.
    EXPECT_EQ(section.skills,
              (std::vector<PracticeSkillRow>{
                  {"s1", false, "Middle C: Ready to continue", "3 of 3 stars · 1 of 1 independent passes",
                   "Practice details, Middle C"},
                  {"s2", false, "Two notes: Practising", "1 of 3 stars · 0 of 1 independent passes",
                   "Practice details, Two notes"},
                  // s3 was never confirmed, so it has no row.
                  {"s4", false, "Three notes: Ready to continue", "2 of 3 stars · 1 of 2 independent passes",
                   "Practice details, Three notes"},
              }));
    // New skills first, then those that need practice, then the refresh.
    EXPECT_EQ(
        section.suggestions,
        (std::vector<PracticeSuggestionRow>{
            {"s5", "circle.dotted.circle", "Four notes · New available skill"},
            {"s2", "circle.dotted.circle", "Two notes · More independent practice will build confidence"},
            {"s4", "circle.dotted.circle", "Three notes · More independent practice will build confidence"},
            {"s1", "arrow.clockwise.circle", "Middle C · Ready for a refresh"},
        }));
    // Every lesson is longer than the session: suggestions but no route.
    EXPECT_FALSE(section.session);
    // Even the first lesson, at 11 minutes, exceeds the 10 of a session.
    EXPECT_TRUE(section.route.empty());
    EXPECT_FALSE(section.showsNothingDue);

    // The sum is 100 for the fluent s1, 10 for the attempt at s2 and 40 for s4, which is ready but
    // not fluent. s1 and s4 are the two ready skills; s3 and s5 add no points but count among the
    // five.
    EXPECT_EQ(page.figures, (LearningRecordFigures{100 + 10 + 40, 2, 5}));
    EXPECT_EQ(page.record, "Learning record · 150 XP · 2 of 5 skills ready");
    // The spoken text writes XP out and puts a semicolon where the shown line has a dot.
    EXPECT_EQ(page.recordSpoken, "Learning record: 150 experience points; 2 of 5 skills ready");
}

TEST(PracticeModel, AConfirmedSkillHasOneRowOnceConfirmedAndASharedTitleIsSaidOnce) {
    Library library;
    // One lesson confirms two skills and so lends both its title; another confirms one.
    library.add(pack(
        course,
        {skill("power", {}, {"self-confirmed"}), skill("power_sense", {}, {"self-confirmed"}),
         skill("volume", {}, {"self-confirmed"})},
        {world("world_01", "First notes", {"l1", "l2"})},
        {lesson("l1", "Welcome to your A50", {"power", "power_sense"}), lesson("l2", "Volume", {"volume"})}));
    // The page is built anew at each call, so the same check can run before and after the
    // confirmations are added.
    const auto rows = [&] {
        std::vector<std::string> texts;
        const PracticePage page = PracticeModel::build(library.sources(), english());
        for (const auto& row : page.sections.at(0).skills)
            texts.push_back(row.text);
        return texts;
    };
    EXPECT_TRUE(rows().empty()); // the first day: nothing confirmed yet

    for (const char* skillID : {"power", "power_sense"}) {
        LearningEvidence confirmed =
            take(static_cast<std::uint32_t>(library.evidence.size() + 1), course, skillID, "l1", day(90));
        // The skills ask for a self-confirmation as their evidence, so the take is changed to that
        // kind before it is stored.
        confirmed.kind = LearningEvidenceKind::selfConfirmed;
        library.evidence.push_back(confirmed);
    }
    // Both confirmed skills would read the same, as they borrow the title of lesson l1, so one row
    // stands for the two. The volume skill has no confirmation and no row.
    EXPECT_EQ(rows(), std::vector<std::string>{"Welcome to your A50: confirmed in the lesson"});
}

TEST(PracticeModel, APackOfTwoWorldsIsNamedByBothAndALessonOfTwoSkillsIsSuggestedOnce) {
    Library library;
    // The second world's lesson teaches two skills, so both suggestions borrow its title.
    library.add(pack(course, {skill("place"), skill("steps"), skill("steps_pulse")},
                     {world("world_00", "Your place at the A50", {"l1"}),
                      world("world_01", "First notes", {"l2"})},
                     {lesson("l1", "Sit at the A50", {"place"}, {}, 3),
                      lesson("l2", "Morning Steps", {"steps", "steps_pulse"}, {}, 3)}));
    const PracticePage page = PracticeModel::build(library.sources(), english());
    ASSERT_EQ(page.sections.size(), 1u);
    const PracticeSection& section = page.sections[0];
    // A section is named after the pack's worlds, in their order, joined by a middle dot.
    EXPECT_EQ(section.title, "Your place at the A50 \u00B7 First notes");
    // Only the texts are compared, which leaves open which of the two skills the shared row
    // belongs to.
    std::vector<std::string> texts;
    for (const PracticeSuggestionRow& row : section.suggestions)
        texts.push_back(row.text);
    // Three new skills give two rows, because steps and steps_pulse would both say "Morning
    // Steps".
    EXPECT_EQ(texts, (std::vector<std::string>{"Sit at the A50 \u00B7 New available skill",
                                               "Morning Steps \u00B7 New available skill"}));
}

TEST(PracticeModel, APackWithNothingDueSaysSo) {
    Library library;
    // The only skill is proved by confirming it on the keyboard, so it is not suggested for
    // practice although it has no evidence yet. The pack also has no world that could name its
    // section.
    library.add(pack(course, {skill("s1", {}, {"hardware-confirmed"})}, {}, {lesson("l1", "Panel", {"s1"})}));
    const PracticePage page = PracticeModel::build(library.sources(), english());
    ASSERT_EQ(page.sections.size(), 1u);
    // The general title stands in when there is no world title to use.
    EXPECT_EQ(page.sections[0].title, "Practice material");
    EXPECT_TRUE(page.sections[0].suggestions.empty());
    EXPECT_TRUE(page.sections[0].showsNothingDue);
    EXPECT_FALSE(page.sections[0].session);
    EXPECT_TRUE(page.sections[0].route.empty());
}

TEST(PracticeModel, TheRecordAndSectionsCountPlayableLearnerPacksOnly) {
    // This pack comes from the same helper as the learner packs, but the page must leave it out of
    // the record, the sections and the install hint.
    InstalledContentPack tools = pack("a50.acceptance", {skill("t1")}, {world("world_01", "Checks", {"t"})},
                                      {lesson("t", "Check", {"t1"})});
    struct Case {
        const char* name;
        std::vector<InstalledContentPack> packs;
        bool playable;
        // Without a value the page shows no record line at all, which differs from a record of
        // zero.
        std::optional<std::string> record;
        std::size_t sections;
        bool installHint;
    };
    const std::vector<InstalledContentPack> learner{routePack()};
    const std::vector<InstalledContentPack> learnerAndTools{routePack(), tools};
    // An installed learner pack is enough to remove the install hint, even if it cannot be played;
    // its skills then count for nothing, hence "0 of 0". In the last case the 10 XP come from the
    // failed attempt at skill a, and the three skills are those of the route pack.
    const std::vector<Case> cases{
        {"no pack", {}, true, std::nullopt, 0, true},
        {"only an engineering pack", {tools}, true, std::nullopt, 0, true},
        {"learner packs that cannot be played", learner, false,
         "Learning record · 0 XP · 0 of 0 skills ready", 0, false},
        {"a playable learner pack", learnerAndTools, true, "Learning record · 10 XP · 0 of 3 skills ready", 1,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        for (const auto& installed : c.packs)
            library.add(installed);
        // This has to follow the loop above, because add() marks each pack as playable.
        if (!c.playable)
            library.playable.clear();
        // One failed attempt at a skill of the course, and a run of an engineering pack.
        library.evidence.push_back(failed(take(1, course, "a", "la", day(95))));
        // This take passed, so if engineering runs counted, it would show up in the points and add
        // a second history row.
        library.evidence.push_back(take(2, "a50.acceptance", "t1", "t", day(96)));
        PracticeInputs inputs = english();
        inputs.learningIssue = "Could not read scored learning history.";
        inputs.storeIssues = {"The attempt store could not be opened."};
        inputs.showingBackupTools = true;

        const PracticePage page = PracticeModel::build(library.sources(), inputs);
        EXPECT_EQ(page.record, c.record);
        EXPECT_EQ(page.sections.size(), c.sections);
        EXPECT_EQ(page.showsInstallHint, c.installHint);
        // The history, the issues and the backup group do not depend on the packs.
        EXPECT_TRUE(page.showsHistory);
        // The row is the failed attempt at the course, and it is listed even when no pack is
        // installed.
        EXPECT_EQ(page.history.size(), 1u);
        EXPECT_EQ(page.storeIssues, inputs.storeIssues);
        EXPECT_TRUE(page.backupToolsExpanded);
        // The open backup panel says it beside its buttons; the top of the page then does not.
        EXPECT_EQ(page.learningIssue, std::nullopt);
        // Only the flag changes, so the issue's return to the top of the page is due to the backup
        // group being closed.
        inputs.showingBackupTools = false;
        EXPECT_EQ(PracticeModel::build(library.sources(), inputs).learningIssue,
                  "Could not read scored learning history.");
    }
}

TEST(PracticeModel, TheHistoryListsTheTenNewestLearnerRecords) {
    Library library;
    library.add(routePack());
    std::vector<LearningEvidence>& evidence = library.evidence;
    // Twelve records on three days, loaded out of order; four share the newest time.
    const std::vector<std::pair<std::uint32_t, Instant>> records{
        {1, day(80)}, {2, day(99, 9)}, {3, day(99, 9)}, {4, day(80)},  {5, day(99, 9)}, {6, day(81)},
        {7, day(82)}, {8, day(99, 9)}, {9, day(83)},    {10, day(84)}, {11, day(85)},   {12, day(79)},
    };
    for (const auto& [id, at] : records)
        evidence.push_back(take(id, course, "a", "la", at));
    // An hour later than the newest learner records, so it would head the list if it were not left
    // out. Its pack is not installed, so the record's own pack id has to be enough to exclude it.
    LearningEvidence engineering = take(13, "a50.acceptance", "a", "la", day(99, 10));
    evidence.push_back(engineering);

    std::vector<std::string> ids;
    // The result points into `evidence`, so that vector must not change or go away while the
    // pointers are in use. An id's text has 36 characters, and substr(32) keeps the last four:
    // record 11 becomes "000B".
    for (const LearningEvidence* record : PracticeModel::recentHistory(evidence, 10))
        ids.push_back(record->id.text().substr(32));
    // The four records of day 99 come first, in ascending id, followed by days 85 down to 80. Of
    // the two records on day 80 only the first fits into the ten, and the one on day 79 falls off.
    EXPECT_EQ(ids, (std::vector<std::string>{"0002", "0003", "0005", "0008", "000B", "000A", "0009", "0007",
                                             "0006", "0001"}));
    // The page applies the same limit of ten by itself.
    EXPECT_EQ(PracticeModel::build(library.sources(), english()).history.size(), 10u);
    EXPECT_TRUE(PracticeModel::recentHistory({}, 10).empty());
}

TEST(PracticeModel, AHistoryRowSaysWhenWhatHowItWentAndWhoConfirmedIt) {
    struct Case {
        const char* name;
        std::optional<LearningEvidenceKind> kind;
        bool assisted;
        bool passed;
        std::string skillID;
        std::string text;
    };
    // A confirmation outweighs the assisted flag, and a take without a kind is worded like a
    // played one. A skill that no lesson teaches gets its title from its id, with underscores
    // turned into spaces and each word capitalised.
    const std::vector<Case> cases{
        {"an independent take", LearningEvidenceKind::liveNote, false, true, "a",
         "11 Apr 2001 12:00 · Lesson A · Passed · Independent"},
        {"an assisted take that failed", LearningEvidenceKind::liveNote, true, false, "a",
         "11 Apr 2001 12:00 · Lesson A · Try again · Assisted"},
        {"a take of no kind", std::nullopt, false, true, "b",
         "11 Apr 2001 12:00 · Lesson B · Passed · Independent"},
        {"confirmed on the keyboard", LearningEvidenceKind::hardwareConfirmed, false, true, "c",
         "11 Apr 2001 12:00 · Lesson C · Passed · Confirmed by you"},
        {"confirmed by the learner, though assisted", LearningEvidenceKind::selfConfirmed, true, true, "c",
         "11 Apr 2001 12:00 · Lesson C · Passed · Confirmed by you"},
        {"a skill no lesson teaches", LearningEvidenceKind::liveNote, false, true, "warm_up_scales",
         "11 Apr 2001 12:00 · Warm Up Scales · Passed · Independent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        library.add(routePack());
        // Every record names lesson la, yet the rows for b and c say "Lesson B" and "Lesson C":
        // the title comes from the lesson that teaches the skill, not from the lesson in the
        // record.
        LearningEvidence record = take(1, course, c.skillID, "la", day(100, 12));
        record.passed = c.passed;
        record.kind = c.kind;
        record.assisted = c.assisted;
        library.evidence = {record};
        const PracticePage page = PracticeModel::build(library.sources(), english());
        ASSERT_EQ(page.history.size(), 1u);
        // The row takes its id from the record, so two takes with the same wording remain distinct
        // rows.
        EXPECT_EQ(page.history[0], (PracticeHistoryRow{record.id.text(), c.text}));
    }

    // The date follows the locale and the time zone.
    Library library;
    library.add(routePack());
    library.evidence = {take(1, course, "a", "la", day(100, 12))};
    PracticeInputs american = english();
    american.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    // Noon UTC on 11 April is 8:00 in New York, where daylight saving time puts the clock four
    // hours behind.
    american.timeZone = QTimeZone("America/New_York");
    const std::string text = PracticeModel::build(library.sources(), american).history.at(0).text;
    // The first cut drops everything after the date, and the second keeps its first 17 characters,
    // which end with "8:00". The AM marker is left out because the kind of space before it varies
    // with the locale data.
    EXPECT_EQ(text.substr(0, text.find(" · ")).substr(0, 17), "Apr 11, 2001 8:00");
}

} // namespace
} // namespace tonemoor
