/*
 * Drives the pieces page, its course-piece rules and its link filter, and compares what they
 * return with written-out expectations. The fixture-based tests hand a set of inputs to `show`,
 * act on `page`, then read its cards, details and messages back. The fixture also supplies
 * `controller`, where rehearsals and previews show up, and the `selections` and `openedLessons`
 * lists, where the page's outgoing calls collect in order. The plain tests call `CoursePieces` and
 * `PiecesViewModel` functions directly on packs they alter themselves. `show` comes before any
 * reading of the page, and calling it again stands for a refresh with new inputs.
 */
#include "app/pieces/tests/PiecesFixture.h"

#include "app/pieces/CoursePieces.h"

#include <gtest/gtest.h>

namespace tonemoor::testing {
namespace {

// Keeps the card order, so comparing the result checks the order of the list as well as its
// contents.
std::vector<std::string> titles(const std::vector<CourseCard>& cards) {
    std::vector<std::string> shown;
    for (const auto& card : cards)
        shown.push_back(card.title);
    return shown;
}
// The same for the other card type; the element type of the list picks the overload.
std::vector<std::string> titles(const std::vector<CuratedCard>& cards) {
    std::vector<std::string> shown;
    for (const auto& card : cards)
        shown.push_back(card.title);
    return shown;
}

using PiecesView = PiecesFixture;

// Curated and course pieces are filtered by the same three settings but come back as two lists, so
// each case states both.
TEST_F(PiecesView, FiltersKeepCuratedAndCoursePiecesApartByCollectionLevelAndStyle) {
    show(inputs());
    struct Case {
        std::string level, style, collection;
        std::vector<std::string> curated, course;
    };
    const std::vector<Case> cases{
        {"All levels", "All styles", "All music", {"Ode to Joy", "Largo"}, {"Window Light", "Cloud Rond"}},
        {"All levels", "All styles", "Familiar tunes", {"Ode to Joy", "Largo"}, {}},
        {"All levels", "All styles", "Originals", {}, {"Window Light", "Cloud Rond"}},
        {"First melodies", "All styles", "All music", {"Ode to Joy"}, {}},
        {"Easy two hands", "All styles", "All music", {"Largo"}, {}},
        {"Growing confidence", "All styles", "All music", {}, {"Window Light", "Cloud Rond"}},
        // A course piece's style is the last part of its mood.
        {"All levels", "Gentle", "All music", {}, {"Window Light"}},
        {"All levels", "Airy", "All music", {}, {"Cloud Rond"}},
        {"All levels", "Floating", "All music", {}, {}},
        {"All levels", "Romantic", "All music", {"Largo"}, {}},
    };
    // Every case sets all three filters, because the page is shared by the cases and would
    // otherwise carry a setting over from the one before.
    for (const Case& c : cases) {
        page->setLevel(c.level);
        page->setStyle(c.style);
        page->setCollection(c.collection);
        EXPECT_EQ(titles(page->curatedCards()), c.curated)
            << c.level << " " << c.style << " " << c.collection;
        EXPECT_EQ(titles(page->courseCards()), c.course) << c.level << " " << c.style << " " << c.collection;
    }
    // The last case leaves the style at "Romantic", yet every option is still listed: choosing a
    // style does not narrow the choices. "All styles" comes first and the rest are alphabetical.
    // "Floating" is absent because it is only a middle part of the mood "Soft · Floating · Airy",
    // which contributes "Airy".
    EXPECT_EQ(page->styleOptions(),
              (std::vector<std::string>{"All styles", "Airy", "Folk", "Gentle", "Romantic"}));
}

TEST_F(PiecesView, SearchFoldsCaseAndAccentsAndNeedsEveryWord) {
    show(inputs());
    struct Case {
        std::string search;
        std::vector<std::string> curated, course;
    };
    // Part of a word is enough, as "ORIG" shows, and blank text counts as no search at all. Words
    // may come in any order and may match outside the title: "joy beethoven" finds "Ode to Joy".
    // One word without a match is enough to drop a piece, so "joy mozart" finds nothing.
    const std::vector<Case> cases{
        {"ORIG", {}, {"Window Light", "Cloud Rond"}},
        {"   ", {"Ode to Joy", "Largo"}, {"Window Light", "Cloud Rond"}},
        {"dvorak", {"Largo"}, {}},
        {"ANTON\u00CDN", {"Largo"}, {}},
        {"joy beethoven", {"Ode to Joy"}, {}},
        {"beethoven\tjoy", {"Ode to Joy"}, {}},
        {"joy mozart", {}, {}},
        {"light tonemoor", {}, {"Window Light"}},
    };
    // Only the search text changes here; level, style and collection stay at their starting
    // values.
    for (const Case& c : cases) {
        page->setSearch(c.search);
        EXPECT_EQ(titles(page->curatedCards()), c.curated) << c.search;
        EXPECT_EQ(titles(page->courseCards()), c.course) << c.search;
    }
    // Runs of spaces and line breaks separate words once, and blanks at either end add no empty
    // word.
    EXPECT_EQ(PiecesViewModel::searchWords(" a  b\n c "), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(PiecesView, NothingFoundShowsTheEmptyStateUntilTheFiltersAreCleared) {
    show(inputs());
    // All four settings are moved away from their defaults, so the checks after clearing would
    // catch any one that was left behind.
    page->setSearch("nothing like this");
    page->setLevel("First melodies");
    page->setStyle("Folk");
    page->setCollection("Originals");
    EXPECT_EQ(page->countText(), "0 pieces");
    EXPECT_TRUE(page->showsEmptyState());
    page->clearSearchAndFilters();
    EXPECT_EQ(page->search(), "");
    EXPECT_EQ(page->level(), "All levels");
    EXPECT_EQ(page->style(), "All styles");
    EXPECT_EQ(page->collection(), "All music");
    // The count adds both lists: two curated pieces and two course pieces.
    EXPECT_EQ(page->countText(), "4 pieces");
    page->setCollection("Originals");
    EXPECT_FALSE(page->showsEmptyState()) << "one list empty is not the empty state";
    // The search applies on top of the collection still set to "Originals", leaving only "Window
    // Light". A count of one also takes the singular "piece".
    page->setSearch("window");
    EXPECT_EQ(page->countText(), "1 piece");
}

TEST_F(PiecesView, CardsSayWhatThePieceIsAndHowLongItLasts) {
    show(inputs());
    const auto course = page->courseCards();
    // Stops the test here if the list is short, since the lines below index into it.
    ASSERT_EQ(course.size(), 2u);
    EXPECT_EQ(course[0].id, "a50.course:window_light");
    EXPECT_EQ(course[0].mood, "Tonemoor original \u00B7 Calm \u00B7 Gentle");
    EXPECT_EQ(course[0].hands, "Course performance \u00B7 Both hands");
    EXPECT_EQ(course[1].hands, "Course performance \u00B7 Right hand");
    // The length comes from the whole piece: 16 bars of four beats make 64 beats, and 64 seconds
    // for them is one beat a second on average.
    EXPECT_EQ(course[0].duration, "16 bars \u00B7 about 64 sec");
    const auto curated = page->curatedCards();
    EXPECT_EQ(curated[0].levelAndHands, "First melodies \u00B7 Right hand");
    EXPECT_EQ(curated[0].lengthAndStyle, "About 8 sec \u00B7 Folk");
    EXPECT_EQ(curated[0].status, "Ready to practise");
}

// The display follows from looking the selected ID up in the current inputs, so an ID that matches
// no piece gives the grid instead of an empty detail.
TEST_F(PiecesView, SelectionChoosesTheDetailAndFallsBackToTheGrid) {
    show(inputs());
    EXPECT_EQ(page->display(), PiecesViewModel::Display::grid);
    page->selectCurated("ode");
    EXPECT_EQ(page->display(), PiecesViewModel::Display::curatedDetail);
    page->selectCourse("a50.course:cloud_rond");
    EXPECT_EQ(page->display(), PiecesViewModel::Display::courseDetail);
    // `selectCurated` takes the bare piece ID and adds the "library:" prefix, while `selectCourse`
    // takes an ID that already names its pack. The prefix is what tells the two kinds apart once
    // only the ID is kept.
    EXPECT_EQ(selections, (std::vector<std::optional<std::string>>{"library:ode", "a50.course:cloud_rond"}));
    // Covers a missing piece of each kind, a curated ID without its prefix, and empty text. "ode"
    // exists in the library but is found only as "library:ode".
    for (const char* other : {"library:missing", "a50.course:missing", "ode", ""}) {
        page->setSelectedID(std::string(other));
        EXPECT_EQ(page->display(), PiecesViewModel::Display::grid) << other;
    }
    // A piece that leaves the inputs drops the page back to the grid, keeping the selection.
    page->setSelectedID(std::string("a50.course:window_light"));
    show(inputs({}));
    EXPECT_EQ(page->display(), PiecesViewModel::Display::grid);
    EXPECT_EQ(page->selectedID(), "a50.course:window_light");
}

// Works through the sources of a status in turn: prerequisites when there is no evidence, then
// evidence for the lesson, then a programme task, and last a lesson that cannot be found.
TEST(CoursePieces, StatusFollowsProgrammeEvidenceAndTheLessonsPrerequisites) {
    const ContentPack pack = coursePack();
    const InstalledRepertoirePiece open{{pack, {}}, (*pack.pieces)[0]};
    const InstalledRepertoirePiece locked{{pack, {}}, (*pack.pieces)[1]};
    const Instant now{700'000'000};
    // With no evidence, the status rests on whether the lesson is unlocked, so these two results
    // must agree with `lessonUnlocked` below.
    EXPECT_EQ(CoursePieces::status(open, {pack}, {}, now), "Ready to learn");
    EXPECT_EQ(CoursePieces::status(locked, {pack}, {}, now), "Working toward it");
    EXPECT_TRUE(CoursePieces::lessonUnlocked(open, {pack}, {}, now));
    EXPECT_FALSE(CoursePieces::lessonUnlocked(locked, {pack}, {}, now));

    LearningEvidence record;
    record.packID = "a50.course";
    record.packVersion = "0.9.0"; // another version of the same pack counts
    record.lessonID = locked.definition.lessonID;
    // Evidence outranks the lock: the lesson's prerequisites are still unmet, but work already
    // recorded for it makes the status "Learning".
    EXPECT_EQ(CoursePieces::status(locked, {pack}, {record}, now), "Learning");
    // The lesson ID still matches here, so only the pack ID can make the difference. Equal lesson
    // IDs in two packs must not share evidence.
    record.packID = "a50.other";
    EXPECT_EQ(CoursePieces::status(locked, {pack}, {record}, now), "Working toward it");

    // A task counts only by its own ID; a task not yet started leaves the evidence rule.
    ContentPack withProgramme = pack;
    ProgrammeTaskDefinition task;
    task.id = "other";
    task.packID = pack.manifest.id;
    // The task points at the right lesson but has an ID of its own, so it is not taken as the
    // piece's task.
    task.lessonID = open.definition.lessonID;
    withProgramme.programme = ProgrammeDefinition{{}, {task}, {}};
    const InstalledRepertoirePiece programmeOpen{{withProgramme, {}}, open.definition};
    EXPECT_FALSE(CoursePieces::programmeTask(programmeOpen));
    withProgramme.programme->tasks[0].id = open.definition.lessonID;
    // A second piece is built after the task's ID is set to the lesson ID, so its pack holds the
    // matching task.
    const InstalledRepertoirePiece taught{{withProgramme, {}}, open.definition};
    ASSERT_TRUE(CoursePieces::programmeTask(taught));
    LearningEvidence practised;
    practised.packID = "a50.course";
    practised.lessonID = open.definition.lessonID;
    // The task is found but has not been started, so it gives no status text and the evidence
    // decides.
    EXPECT_EQ(CoursePieces::status(taught, {withProgramme}, {practised}, now), "Learning");

    // A lesson missing from its pack is never open.
    ContentPack missing = pack;
    // The lesson is gone from both the piece's own pack and the list of installed packs, so
    // neither can supply it.
    missing.lessons.clear();
    EXPECT_EQ(CoursePieces::status({{missing, {}}, open.definition}, {missing}, {}, now),
              "Working toward it");
}

TEST(CoursePieces, ProgrammeProgressNamesTheStatusOnceStarted) {
    // `notStarted` has no text on purpose: an empty result lets the caller fall back to the
    // evidence rule, while any other value names the status itself.
    const std::vector<std::pair<ProgrammeStatus, std::optional<std::string>>> table{
        {ProgrammeStatus::notStarted, std::nullopt},
        {ProgrammeStatus::introduced, "Introduced"},
        {ProgrammeStatus::guided, "Guided"},
        {ProgrammeStatus::applied, "Applied"},
        {ProgrammeStatus::independent, "Independent"},
        {ProgrammeStatus::retained, "Retained"},
        {ProgrammeStatus::needsRefresh, "Needs refresh"}};
    for (const auto& [status, text] : table)
        EXPECT_EQ(CoursePieces::programmeStatusText(status), text) << toRaw(status);
}

TEST(CoursePieces, LengthAndBarsComeFromTheTrack) {
    ContentPack pack = coursePack();
    const RepertoirePieceDefinition definition = (*pack.pieces)[0];
    EXPECT_DOUBLE_EQ(CoursePieces::wholeSectionSeconds({{pack, {}}, definition}), 64);
    ContentPack noWhole = pack;
    // The length is read from the section whose ID is "whole". Without that section, without a
    // tempo or without the track, the result is 0 rather than an error.
    std::erase_if(noWhole.tracks[0].sections, [](const TrackSection& s) { return s.id == "whole"; });
    EXPECT_EQ(CoursePieces::wholeSectionSeconds({{noWhole, {}}, definition}), 0);
    ContentPack noTempo = pack;
    noTempo.tracks[0].tempoMap.clear();
    EXPECT_EQ(CoursePieces::wholeSectionSeconds({{noTempo, {}}, definition}), 0);
    ContentPack noTrack = pack;
    noTrack.tracks.clear();
    EXPECT_EQ(CoursePieces::wholeSectionSeconds({{noTrack, {}}, definition}), 0);

    // Section positions are in beats from 0 and bars count from 1. Beats 16 to 32 at four to the
    // bar start in bar 16 / 4 + 1 = 5 and end with bar 32 / 4 = 8. Beats 2 to 6 give only bar 1,
    // as bar 2 is not completed.
    struct Case {
        double start, end;
        std::int64_t first, last;
    };
    const TrackDefinition fourFour = pack.tracks[0];
    for (const Case& c : std::vector<Case>{{0, 16, 1, 4}, {16, 32, 5, 8}, {2, 6, 1, 1}}) {
        EXPECT_EQ(CoursePieces::sectionBars({"s", "S", c.start, c.end}, fourFour),
                  (CoursePieces::BarSpan{c.first, c.last}));
        // With no track to read a meter from, four beats to the bar are assumed, so the answers
        // are the same.
        EXPECT_EQ(CoursePieces::sectionBars({"s", "S", c.start, c.end}, std::nullopt),
                  (CoursePieces::BarSpan{c.first, c.last}));
    }
    // In 3/4 a bar has three beats, not four.
    TrackDefinition threeFour = fourFour;
    threeFour.meterMap = {{0, 3, 4}};
    // Beats 12 to 24 at three to the bar start in bar 12 / 3 + 1 = 5 and end with bar 24 / 3 = 8.
    EXPECT_EQ(CoursePieces::sectionBars({"s", "S", 12, 24}, threeFour), (CoursePieces::BarSpan{5, 8}));
}

// `statusComputations` counts the statuses worked out, which makes reuse visible. The revision
// numbers in the inputs tell the page what has changed, so whoever changes the evidence or the
// library must raise the matching number.
TEST_F(PiecesView, StatusesAreRememberedUntilTheirInputsChange) {
    PiecesInputs made = inputs();
    made.contentRevision = 1;
    made.evidenceRevision = 1;
    show(made);
    page->curatedCards();
    page->courseCards();
    const std::int64_t first = page->statusComputations();
    // Two curated and two course cards need at least one status each.
    EXPECT_GE(first, 4);
    show(made);
    page->curatedCards();
    page->courseCards();
    EXPECT_EQ(page->statusComputations(), first) << "an unrelated refresh reads nothing again";

    LearningEvidence record;
    record.packID = "a50.course";
    record.lessonID = "cloud_rond_lesson";
    // The evidence list is shared and constant, so a change means a new list together with a new
    // revision.
    made.evidence = std::make_shared<const std::vector<LearningEvidence>>(std::vector{record});
    made.evidenceRevision = 2;
    show(made);
    EXPECT_EQ(page->courseCards()[1].status, "Learning");
    const std::int64_t second = page->statusComputations();
    EXPECT_GT(second, first);
    page->curatedCards();
    // New evidence affects course statuses only; reading the curated cards again adds nothing to
    // the count.
    EXPECT_EQ(page->statusComputations(), second) << "the library did not change";
    made.libraryRevision = 1;
    show(made);
    page->curatedCards();
    // Raising the library revision renews exactly the two curated statuses.
    EXPECT_EQ(page->statusComputations(), second + 2);
}

TEST_F(PiecesView, LockedCourseDetailLeadsTowardThePiece) {
    PiecesInputs made = inputs();
    // The next lesson is given as a full key of pack, lesson and version, plus the title shown on
    // the button.
    made.nextLesson = PiecesNextLesson{"a50.course:first@1.0.0", "First keys"};
    show(made);
    page->selectCourse("a50.course:cloud_rond");
    const auto detail = page->courseDetail();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->status, "Working toward it");
    EXPECT_EQ(detail->learnTitle, "See learning route");
    EXPECT_EQ(detail->listenTitle, "Listen");
    EXPECT_TRUE(detail->showsLockedCard);
    EXPECT_EQ(detail->continueTitle, "Continue \u00B7 First keys");
    EXPECT_FALSE(detail->showsLessonNote);
    EXPECT_FALSE(detail->performEnabled);
    ASSERT_EQ(detail->sections.size(), 4u);
    EXPECT_EQ(detail->sections[1].bars, "Bars 5\u20138");
    EXPECT_FALSE(detail->sections[0].enabled);
    // The summary shows the whole mood, although the style filter uses only its last part.
    EXPECT_EQ(detail->summary, "Soft \u00B7 Floating \u00B7 Airy \u00B7 16 bars \u00B7 about 64 seconds");

    // The first call passes on the key from the inputs; the second builds one from the piece's
    // pack, lesson and version. The order of the recorded keys shows which call opened which.
    page->continueNextLesson();
    page->seeCoursePieceLesson();
    EXPECT_EQ(openedLessons, (std::vector<std::string>{"a50.course:first@1.0.0",
                                                       PracticeSessionController::lessonKey(
                                                           "a50.course", "cloud_rond_lesson", "1.0.0")}));
    // The section is shown as disabled, but the call itself also refuses: it explains why in the
    // message and starts no rehearsal.
    page->practiseSection("a");
    EXPECT_EQ(page->message(),
              "Complete the preceding lesson prerequisites and finish saving before starting a rehearsal.");
    EXPECT_FALSE(controller->repertoireRehearsal());

    // Without a next lesson the button has no title, though the piece is still locked.
    made.nextLesson.reset();
    show(made);
    EXPECT_FALSE(page->courseDetail()->continueTitle);
}

TEST_F(PiecesView, OpenCourseDetailRehearsesASectionAndRefusesToListenMeanwhile) {
    show(inputs());
    page->selectCourse("a50.course:window_light");
    auto detail = page->courseDetail();
    EXPECT_EQ(detail->learnTitle, "Learn / continue");
    EXPECT_FALSE(detail->showsLockedCard);
    EXPECT_TRUE(detail->showsLessonNote) << "no programme task: Perform stays shut";
    EXPECT_TRUE(detail->sections[0].enabled);
    // The evidence text is the fixed whole-take rule followed directly by the policy text "panel
    // policy".
    EXPECT_EQ(detail->evidence, std::string(PiecesViewModel::wholeTakeRule()) + "panel policy");

    page->practiseSection("b");
    ASSERT_TRUE(controller->repertoireRehearsal());
    EXPECT_EQ(controller->repertoireRehearsal()->section.id, "b");
    // A rehearsal starts with both hands at three quarters of full speed when nothing else is
    // chosen.
    EXPECT_EQ(controller->repertoireRehearsal()->part, PracticePart::both);
    EXPECT_EQ(controller->repertoireRehearsal()->speed, 0.75);
    EXPECT_FALSE(page->message());
    EXPECT_TRUE(page->showsRehearsal());

    // The rehearsal must be dismissed before a preview can start, so the same call is refused here
    // and succeeds after `rehearsalDismissed`.
    page->listenToCoursePiece();
    EXPECT_EQ(page->message(), "Close the unscored section rehearsal before listening to another piece.");
    page->rehearsalDismissed();
    EXPECT_FALSE(controller->repertoireRehearsal());
    page->listenToCoursePiece();
    EXPECT_FALSE(page->message()) << "a started preview clears the refusal";
    // The preview key carries the piece ID without its pack.
    EXPECT_EQ(controller->activeKey(), "repertoire-preview:window_light");
    page->courseAllPieces();
    EXPECT_EQ(page->display(), PiecesViewModel::Display::grid);
}

TEST_F(PiecesView, PerformOpensOnlyForAnUnlockedLiveNoteTask) {
    ContentPack pack = coursePack();
    ProgrammeTaskDefinition task;
    // The task ID equals the lesson ID and the lesson is open, so the task is found and its kind
    // is what keeps Perform shut.
    task.id = "window_light_lesson";
    task.lessonID = "window_light_lesson";
    task.packID = pack.manifest.id;
    task.kind = LearningEvidenceKind::hardwareConfirmed;
    pack.programme = ProgrammeDefinition{{}, {task}, {}};
    show(inputs({pack}));
    page->selectCourse("a50.course:window_light");
    EXPECT_FALSE(page->courseDetail()->performEnabled) << "a task that can only refuse is not offered";
    // Calling it anyway leaves no message behind.
    page->performCoursePiece();
    EXPECT_FALSE(page->message());
}

TEST_F(PiecesView, CuratedDetailOffersInstalledLessonsAndOnlyWebLinks) {
    PiecesInputs made = inputs();
    // One installed lesson, one that is not installed, and one that the edit below leaves without
    // a title.
    made.curatedPieces[0].suggestedLessonIDs = {"window_light_lesson", "not_installed", "untitled"};
    made.curatedPieces[0].source.url = "https://example.org/score";
    made.curatedPieces[0].source.licenceURL = "file:///etc/passwd";
    made.curatedPieces[0].source.edition = "First edition";
    // The packs in the inputs are constant, so the test edits a copy and puts a new shared list in
    // place.
    std::vector<ContentPack> packs = *made.packs;
    packs[0].lessons[1].id = "untitled";
    packs[0].lessons[1].title = "";
    made.packs = std::make_shared<const std::vector<ContentPack>>(std::move(packs));
    show(made);
    page->selectCurated("ode");
    const auto detail = page->curatedDetail();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->facts, "First melodies \u00B7 Right hand \u00B7 4 bars \u00B7 about 8 seconds");
    EXPECT_TRUE(detail->showsLessonHeading);
    // The lesson that is not installed is dropped and the others keep their order. An empty title
    // is replaced by "Open lesson", so the row still has text to show.
    EXPECT_EQ(detail->lessons, (std::vector<CuratedDetail::LessonRow>{{"window_light_lesson", "Lesson"},
                                                                      {"untitled", "Open lesson"}}));
    EXPECT_EQ(detail->source.title, "Score source \u00B7 First edition");
    EXPECT_EQ(detail->source.url, "https://example.org/score");
    // A licence address that is not a web address gives no link, while the source link beside it
    // is kept.
    EXPECT_FALSE(detail->licence.url);
    page->openSuggestedLesson("untitled");
    EXPECT_EQ(openedLessons, (std::vector<std::string>{
                                 PracticeSessionController::lessonKey("a50.course", "untitled", "1.0.0")}));
}

TEST(PiecesLinks, OnlyHttpAndHttpsAddressesAreOpened) {
    struct Case {
        const char* address;
        bool opened;
    };
    for (const Case& c : std::vector<Case>{{"https://imslp.org/wiki/x", true},
                                           {"HTTP://example.org/", true},
                                           {"file:///home/learner/.bashrc", false},
                                           {"smb://server/share", false},
                                           {"javascript:alert(1)", false},
                                           {"mailto:someone@example.org", false},
                                           {"https://", false},
                                           {"not a url at all", false},
                                           {"", false}})
        EXPECT_EQ(PiecesViewModel::openableURL(c.address).has_value(), c.opened) << c.address;
}

TEST_F(PiecesView, CuratedListenFollowsThePreviewAndAllPiecesStopsIt) {
    show(inputs());
    page->selectCurated("ode");
    page->listenToCuratedPiece();
    // A curated piece's preview key has "library-" before the piece ID, which keeps it apart from
    // a course piece with the same ID.
    EXPECT_EQ(controller->activeKey(), "repertoire-preview:library-ode");
    EXPECT_FALSE(page->curatedDetail()->message);
    page->curatedAllPieces();
    // Playback may still be preparing when the learner leaves, so both states must be over.
    EXPECT_FALSE(controller->audio().isRunning());
    EXPECT_FALSE(controller->audio().isPreparing());
    EXPECT_EQ(page->display(), PiecesViewModel::Display::grid);
}

} // namespace
} // namespace tonemoor::testing
