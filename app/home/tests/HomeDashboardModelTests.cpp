/*
 * Checks how a snapshot, the curated picks and the installed course pieces become the texts,
 * tiles, day marks and actions of the home page. Most tests start from an empty snapshot, set the
 * few fields they are about, build the model and compare parts of it. Texts are compared word for
 * word, so a change of wording has to be made here as well. Two tests need no snapshot: they check
 * the layout chosen for a width and the choice of curated pieces.
 */
#include "app/home/HomeDashboardModel.h"

#include "app/home/tests/HomeFixtures.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace home_fixture;
using Model = HomeDashboardModel;

// Fixed so that dates read "8 Jan 2001" on every machine, whatever its own locale is.
const QLocale british(QLocale::English, QLocale::UnitedKingdom);

// The defaults let a test name only what it varies. The time zone cannot be varied: UTC keeps days
// and weekdays the same wherever the tests run.
Model build(const DashboardSnapshot& snapshot, const std::vector<CuratedMusicPiece>& picks = {},
            const std::vector<InstalledRepertoirePiece>& repertoire = {},
            const Model::RepertoireStatus& status = Model::defaultRepertoireStatus,
            const QLocale& locale = british) {
    return Model::build(snapshot, picks, repertoire, status, utc(), locale);
}

// Day 10 is a Thursday, so the week strip built from this runs from day 7 to day 13.
DashboardSnapshot emptySnapshot() {
    return DashboardSnapshot::empty(day(10, 12), utc());
}

// Only the world title and the resuming flag vary between cases; the 12 minutes come back in the
// hero as "About 12 min".
DashboardNextLesson nextLesson(const std::string& worldTitle, bool resuming) {
    return DashboardNextLesson{
        "a50.course:first@1.0.0", "First sounds", worldTitle, "Find middle C.", 12, resuming};
}

// The hands of the notes are what the tile's caption is derived from, so one note per hand is
// enough. With an empty list the piece has no notes, which serves the test that looks at IDs
// alone.
CuratedMusicPiece curated(const std::string& id, const std::string& title, std::vector<NoteHand> hands) {
    CuratedMusicPiece piece{};
    piece.id = id;
    piece.title = title;
    piece.colour = "amber";
    for (const NoteHand hand : hands) {
        TrackNote note{};
        note.hand = hand;
        piece.track.notes.push_back(note);
    }
    return piece;
}

// Pack and definition IDs are set apart because the tile joins them: "a50.course" and "dawn" give
// "a50.course:dawn".
InstalledRepertoirePiece coursePiece(const std::string& id, const std::string& title) {
    InstalledRepertoirePiece piece{};
    piece.installed.pack.manifest.id = "a50.course";
    piece.definition.id = id;
    piece.definition.title = title;
    piece.definition.colour = "teal";
    return piece;
}

// With neither a next lesson nor a world, the hero leads to the content library. Its lesson key
// and button description stay empty, as there is no lesson to open or name.
TEST(HomeDashboardModel, AnEmptySnapshotInvitesTheLearnerToInstallContent) {
    const Model model = build(emptySnapshot());
    EXPECT_EQ(model.subtitle, "Your keyboard journey starts here");
    EXPECT_TRUE(model.issues.empty());
    EXPECT_FALSE(model.currentWorld);
    EXPECT_EQ(
        model.hero,
        (Model::Hero{"Ready when you are", "Make room for your first world",
                     "Install an authored content pack to begin. You can already listen to curated pieces or "
                     "explore your A50.",
                     std::nullopt, "Open content library", HomeAction::library, "", ""}));
    EXPECT_TRUE(model.pieceTiles.empty());
    EXPECT_EQ(model.learningRecord, "Your learning record · 0 skills cleared · 0 practice days this week");
    // Stops the test before the two indexed reads if a card is missing.
    ASSERT_EQ(model.featureCards.size(), 2u);
    EXPECT_EQ(model.featureCards[0],
              (Model::FeatureCard{"music.note", "Find your next piece",
                                  "Curated melodies and original performances · listen, learn, practise",
                                  HomeAction::pieces, "Open Pieces"}));
    EXPECT_EQ(model.featureCards[1],
              (Model::FeatureCard{"pianokeys", "Explore your A50", "37 keys · Voices · Arpeggios",
                                  HomeAction::a50, "Open A50"}));
    EXPECT_EQ(
        model.worldsPlaceholder,
        "Worlds will appear here when you install content. Engineering examples stay in Content library.");
    EXPECT_TRUE(model.worlds.empty());
    ASSERT_EQ(model.days.size(), 7u);
    // Day 7 after the reference date was Monday 8 January 2001.
    EXPECT_EQ(model.days[0], (Model::DayMark{day(7), "M", false, "8 Jan 2001: no saved practice"}));
    EXPECT_EQ(model.days[6].weekday, "S");
}

// Joining the letters checks their order too: the week starts on Monday even in the United States
// locale, where Sunday is the customary first day.
TEST(HomeDashboardModel, TheWeekStripShowsWeekdayLettersInEveryLocale) {
    // The C locale, the default of many machines, has no weekday names of its own.
    for (const QLocale& locale : {british, QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        // Names the locale in a failure, which the loop would otherwise hide.
        SCOPED_TRACE(locale.name().toStdString());
        const Model model = build(emptySnapshot(), {}, {}, Model::defaultRepertoireStatus, locale);
        std::string letters;
        for (const auto& mark : model.days)
            letters += mark.weekday;
        EXPECT_EQ(letters, "MTWTFSS");
    }
}

// Each count picks its own form: one skill and one day are both singular, while zero days take the
// plural beside two skills.
TEST(HomeDashboardModel, TheLearningRecordCountsInTheSingularForOne) {
    struct Case {
        std::int64_t cleared;
        std::int64_t days;
        std::string line;
    };
    for (const Case& c : {Case{1, 1, "Your learning record · 1 skill cleared · 1 practice day this week"},
                          Case{2, 0, "Your learning record · 2 skills cleared · 0 practice days this week"}}) {
        DashboardSnapshot snapshot = emptySnapshot();
        // The skill count comes from the world's cleared figure; the snapshot's own total is left
        // at zero here and must not be used.
        snapshot.worlds = {DashboardWorld{"a50.course:w1", "World 1", c.cleared, 5, true}};
        // The number is set without any active days, so the line has to take it as given and not
        // count the days again.
        snapshot.activity.daysThisWeek = c.days;
        EXPECT_EQ(build(snapshot).learningRecord, c.line);
    }
}

TEST(HomeDashboardModel, HeroAndSubtitleFollowTheNextLesson) {
    struct Case {
        const char* name;
        std::optional<DashboardNextLesson> next;
        bool worlds;
        std::string subtitle, eyebrow, title, body, button;
        HomeAction action;
        std::optional<std::string> minutes;
    };
    const std::string journeyBody =
        "Open your journey to review completed runs and required skills, or choose a practice session.";
    // The title decides the subtitle by how it begins. "World 0: Meet your A50" gives "Before you
    // begin"; "World 10: Chords" has a 0 in its number but begins differently, and "My World 0"
    // has the words in the wrong place, so both are shown as they are.
    const std::vector<Case> cases{
        {"worlds but no next lesson", std::nullopt, true, "Your keyboard journey starts here",
         "Ready when you are", "Choose your next step", journeyBody, "Choose practice", HomeAction::practice,
         std::nullopt},
        {"a world before the course", nextLesson("World 0: Meet your A50", false), true, "Before you begin",
         "Next up", "First sounds", "Find middle C.", "Continue", HomeAction::continueLesson, "About 12 min"},
        {"any other world title is the subtitle", nextLesson("World 10: Chords", true), true,
         "World 10: Chords", "Resume your session", "First sounds", "Find middle C.", "Resume lesson",
         HomeAction::continueLesson, "About 12 min"},
        {"only the start counts", nextLesson("My World 0", false), true, "My World 0", "Next up",
         "First sounds", "Find middle C.", "Continue", HomeAction::continueLesson, "About 12 min"},
    };
    for (const auto& c : cases) {
        DashboardSnapshot snapshot = emptySnapshot();
        snapshot.next = c.next;
        // Set in every row. It matters for the one without a next lesson: with a world present the
        // hero offers practice, whereas without one it would be the invitation to install content.
        if (c.worlds)
            snapshot.worlds = {DashboardWorld{"p:w", "World", 0, 0, true}};
        const Model model = build(snapshot);
        EXPECT_EQ(model.subtitle, c.subtitle) << c.name;
        EXPECT_EQ(model.hero.eyebrow, c.eyebrow) << c.name;
        EXPECT_EQ(model.hero.title, c.title) << c.name;
        EXPECT_EQ(model.hero.body, c.body) << c.name;
        EXPECT_EQ(model.hero.button, c.button) << c.name;
        EXPECT_EQ(model.hero.action, c.action) << c.name;
        EXPECT_EQ(model.hero.minutes, c.minutes) << c.name;
        // The key must be that of the lesson shown, as it is what the continue action opens; it is
        // empty when the button leads elsewhere.
        EXPECT_EQ(model.hero.lessonKey, c.next ? c.next->key : "") << c.name;
        // "Continue" alone does not say which lesson it opens.
        EXPECT_EQ(model.hero.buttonDescription, c.next ? c.next->title : "") << c.name;
    }
}

// The current world must be open, require at least one skill and have some of them left to clear.
TEST(HomeDashboardModel, WorldsShowTheirProgressAndTheCurrentWorldIsTheFirstOpenOneUnfinished) {
    DashboardSnapshot snapshot = emptySnapshot();
    // The order makes each rule count: the first world is finished, the second has nothing to
    // clear, the third is locked, so the fourth is current. "Later" would qualify too but comes
    // after it.
    snapshot.worlds = {
        {"p:done", "Done", 3, 3, true},      {"p:empty", "No outcomes", 0, 0, true},
        {"p:locked", "Locked", 1, 4, false}, {"p:open", "Open", 2, 5, true},
        {"p:later", "Later", 0, 2, true},    {"p:lockedEmpty", "Locked empty", 0, 0, false},
    };
    snapshot.clearedSkills = 99; // not what the record line reports
    snapshot.activity.daysThisWeek = 3;
    const Model model = build(snapshot);

    // Taken from the world "Open", with the two numbers given again beside the text.
    EXPECT_EQ(model.currentWorld, (Model::CurrentWorld{"2 of 5 required skills cleared", 2, 5}));
    EXPECT_FALSE(model.worldsPlaceholder);
    // A screen reader cannot see the symbol: the row says its state in words with the count.
    EXPECT_EQ(model.worlds,
              (std::vector<Model::WorldRow>{
                  {"p:done", "checkmark.circle.fill", "Done", "3/3 skills", "Cleared, 3/3 skills"},
                  {"p:empty", "circle", "No outcomes", "0/0 skills", "0/0 skills"},
                  {"p:locked", "lock", "Locked", "1/4 skills", "Locked, 1/4 skills"},
                  {"p:open", "circle", "Open", "2/5 skills", "2/5 skills"},
                  {"p:later", "circle", "Later", "0/2 skills", "0/2 skills"},
                  {"p:lockedEmpty", "lock", "Locked empty", "0/0 skills", "Locked, 0/0 skills"},
              }));
    // The sum over all worlds, locked ones included: 3 + 0 + 1 + 2 + 0 + 0 = 6.
    EXPECT_EQ(model.learningRecord, "Your learning record · 6 skills cleared · 3 practice days this week");

    // Every world cleared, locked or without outcomes: no current world.
    snapshot.worlds = {{"p:done", "Done", 3, 3, true},
                       {"p:empty", "No outcomes", 0, 0, true},
                       {"p:locked", "Locked", 1, 4, false}};
    // The locked world still has three skills to clear, but that does not make it current.
    EXPECT_FALSE(build(snapshot).currentWorld);
}

// The issues pass through unchanged and in the snapshot's order, so their urgency is settled
// before the model is built.
TEST(HomeDashboardModel, IssuesBecomeBannersInOrder) {
    DashboardSnapshot snapshot = emptySnapshot();
    snapshot.issues = {"Queue problem.", "Lesson has a saved run that needs recovery."};
    EXPECT_EQ(build(snapshot).issues, snapshot.issues);
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(Model::issueTitle, "Saved data needs attention");
}

TEST(HomeDashboardModel, PiecesShowEveryCuratedPickThenAtMostTwoCoursePieces) {
    const std::vector<CuratedMusicPiece> picks{
        curated("ode_to_joy", "Ode to Joy", {NoteHand::right}),
        curated("amazing_grace", "Amazing Grace", {NoteHand::right, NoteHand::left})};
    // One more than the page shows, so the third has to be dropped.
    const std::vector<InstalledRepertoirePiece> course{
        coursePiece("dawn", "Dawn"), coursePiece("dusk", "Dusk"), coursePiece("night", "Night")};
    using Tile = Model::PieceTile;

    EXPECT_TRUE(build(emptySnapshot(), {}, {}).pieceTiles.empty());
    // One right-hand note gives "Right hand"; a right and a left one give "Both hands".
    EXPECT_EQ(build(emptySnapshot(), picks, {}).pieceTiles,
              (std::vector<Tile>{{Tile::Kind::curated, "Ode to Joy", "Ready to practise · Right hand",
                                  "library:ode_to_joy", "amber"},
                                 {Tile::Kind::curated, "Amazing Grace", "Ready to practise · Both hands",
                                  "library:amazing_grace", "amber"}}));
    // The limit of two holds even without curated picks: the course pieces do not fill the free
    // places. Their caption is the default status.
    EXPECT_EQ(
        build(emptySnapshot(), {}, course).pieceTiles,
        (std::vector<Tile>{{Tile::Kind::course, "Dawn", "Working toward it", "a50.course:dawn", "teal"},
                           {Tile::Kind::course, "Dusk", "Working toward it", "a50.course:dusk", "teal"}}));

    // Puts the piece's ID into the caption, which shows that the function passed in is used and is
    // called with the right piece.
    const auto status = [](const InstalledRepertoirePiece& piece) {
        return "Status of " + piece.definition.id;
    };
    const auto both = build(emptySnapshot(), picks, course, status).pieceTiles;
    // Two picks and two of the three course pieces. The curated tiles come first, so the course
    // tiles are at indexes 2 and 3.
    ASSERT_EQ(both.size(), 4u);
    EXPECT_EQ(both[2].caption, "Status of dawn");
    EXPECT_EQ(both[3].pieceID, "a50.course:dusk");
}

TEST(HomeDashboardModel, DayMarksArePractisedOnlyOnActiveDaysAndNamedInTheLocalesWords) {
    DashboardSnapshot snapshot = emptySnapshot();
    // Days are matched by their exact start. Day 8 is index 1 of the week that starts on day 7 and
    // is marked; 5 o'clock on day 9 equals no start of day, so index 2 stays unmarked.
    snapshot.activity.activeDays = {day(8), day(9, 5)}; // the second is not a start of day
    const Model model = build(snapshot, {}, {}, Model::defaultRepertoireStatus,
                              QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_EQ(model.days.size(), 7u);
    std::vector<bool> practised;
    for (const auto& mark : model.days)
        practised.push_back(mark.practised);
    EXPECT_EQ(practised, (std::vector<bool>{false, true, false, false, false, false, false}));
    // Day 8 after 1 January 2001 is 9 January, a Tuesday, written here in the American order.
    EXPECT_EQ(model.days[1].accessibleName, "Jan 9, 2001: practised");
    EXPECT_EQ(model.days[1].weekday, "T");
}

// Each threshold is checked on both sides. The first flag turns on at 680, the number grows from
// 16 to 28 at 700 and the second flag turns on at 851, so a width of exactly 850 does not have it
// yet. Between 680 and 699 the small number goes with the first flag.
TEST(HomeDashboardModel, LayoutThresholdsAreMeasuredOnTheWholePage) {
    struct Case {
        int width;
        HomeDashboardLayout layout;
    };
    for (const Case& c : std::vector<Case>{{679, {16, false, false}},
                                           {680, {16, true, false}},
                                           {699, {16, true, false}},
                                           {700, {28, true, false}},
                                           {850, {28, true, false}},
                                           {851, {28, true, true}}})
        EXPECT_EQ(HomeDashboardLayout::forWidth(c.width), c.layout) << c.width;
}

TEST(HomeDashboardModel, HomePicksAreTwoCuratedPiecesInCatalogueOrder) {
    // Without a catalogue there are no picks, and the page goes on without them.
    EXPECT_TRUE(Model::curatedPicks(std::nullopt).empty());
    CuratedMusicLibrary catalogue;
    // "Greensleeves" is in the catalogue but is no pick, and the last ID differs from a pick only
    // in its capitals, so IDs have to match exactly. The two picks keep the order they have here.
    catalogue.pieces = {curated("amazing_grace", "Amazing Grace", {}),
                        curated("greensleeves", "Greensleeves", {}), curated("ode_to_joy", "Ode to Joy", {}),
                        curated("Ode_To_Joy", "Not this one", {})};
    std::vector<std::string> ids;
    for (const auto& piece : Model::curatedPicks(catalogue))
        ids.push_back(piece.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"amazing_grace", "ode_to_joy"}));
}

} // namespace
} // namespace tonemoor
