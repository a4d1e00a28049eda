/*
 * Checks the summary of learning state that the home page is built from: worlds with their
 * progress, the next lesson, issues and practice activity. Most tests fill a Sources fixture with
 * packs, takes, checkpoints and imported files, call compute() and compare the snapshot. The
 * fixture can be changed and computed again, so several tests hold a result against the one before
 * the change. The last two tests work on a temporary folder instead and compare the listing of
 * imported pieces with what lies on disk.
 */
#include "app/home/DashboardSnapshot.h"

#include "app/home/tests/HomeFixtures.h"
#include "core/base/Files.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/SMFWriter.h"
#include "core/model/ContentClassification.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace home_fixture;

// Pack IDs become prefixes of world IDs and lesson keys, as in "a50.course.one:w1", so equal
// world, skill or lesson IDs in the two packs stay apart.
const std::string packA = "a50.course.one";
const std::string packB = "a50.course.two";

// Keeps the snapshot's order, so a test about order need not spell out titles and counts.
std::vector<std::string> keysOf(const std::vector<DashboardWorld>& worlds) {
    std::vector<std::string> ids;
    for (const auto& world : worlds)
        ids.push_back(world.id);
    return ids;
}

// The instant passed in is noon of day 10, yet the week is made of starts of days: its first entry
// equals day(7) exactly, without the twelve hours.
TEST(DashboardSnapshot, EmptySnapshotHoldsTheCurrentWeekWithoutPractice) {
    const auto empty = DashboardSnapshot::empty(day(10, 12), utc());
    EXPECT_FALSE(empty.next);
    EXPECT_TRUE(empty.worlds.empty());
    EXPECT_EQ(empty.clearedSkills, 0);
    EXPECT_EQ(empty.pieces, 0);
    EXPECT_TRUE(empty.issues.empty());
    EXPECT_EQ(empty.activity.streak, 0);
    EXPECT_TRUE(empty.activity.activeDays.empty());
    ASSERT_EQ(empty.activity.weekDays.size(), 7u);
    EXPECT_EQ(empty.activity.weekDays.front(), day(7)); // day 10 is a Thursday; its week starts on day 7
}

TEST(DashboardSnapshot, WithoutLearnerPacksOnlyTheQueueIssuePiecesAndActivityAreReported) {
    // Taken from the classification's own list rather than written out, so the test follows that
    // list when it changes. Dereferencing begin() needs the list to hold at least one digest.
    const std::string engineeringDigest = *ContentClassification::engineeringMIDIDigests().begin();
    const std::string learnerDigest(64, 'b');
    // Two ways to be left without a learner pack: in the first pass both packs are installed but
    // none is playable, in the second only the engineering pack remains. Both must give the same
    // snapshot.
    for (const bool playable : {false, true}) {
        Sources sources;
        sources.add(
            pack(packA, {skill("s")}, {world("w", "World 1", {"l"}, {"s"})}, {lesson("l", "Lesson")}));
        // No kind is set on this pack here, unlike in the installed-order test below, so it has to
        // be kept out by what pack() builds from this ID and content.
        auto engineering = pack("a50.acceptance", {skill("s")}, {world("w", "Acceptance", {"l"})},
                                {lesson("l", "Engineering lesson")});
        sources.add(engineering);
        if (!playable)
            sources.playable.clear();
        else
            sources.packs.erase(sources.packs.begin()); // only the engineering pack is left
        sources.queueIssue = "Practice results are waiting to be saved.";
        // The two results fall on different days so that the digest's effect shows: if r2 counted,
        // day 10 would be active as well as day 9.
        sources.files = {importedFile(learnerDigest, {importedResult("r1", day(9, 10))}),
                         importedFile(engineeringDigest, {importedResult("r2", day(10, 9))})};

        const auto snapshot = sources.compute();
        EXPECT_TRUE(snapshot.worlds.empty()) << playable;
        EXPECT_FALSE(snapshot.next);
        EXPECT_EQ(snapshot.clearedSkills, 0);
        EXPECT_EQ(snapshot.issues, std::vector<std::string>{"Practice results are waiting to be saved."});
        // No checkpoint may be looked up for a lesson whose pack takes no part.
        EXPECT_TRUE(sources.askedKeys.empty());
        // The engineering file is neither counted nor practice.
        EXPECT_EQ(snapshot.pieces, 1);
        // The result was saved at 10 o'clock on day 9; activity reports the start of that day.
        EXPECT_EQ(snapshot.activity.activeDays, std::set<Instant>{day(9)});
        EXPECT_EQ(snapshot.activity.streak, 1);
    }
}

// The expected rows read ID, title, ready skills, distinct required skills and whether the world
// is open.
TEST(DashboardSnapshot, WorldsCountTheirDistinctRequiredSkillsThatAreReady) {
    Sources sources;
    // World w1 lists "a" twice but requires two distinct skills, of which only "a" is ready: 1 of
    // 2. World w2 waits for "c", which has no take, and stays locked; w3 waits for "a" and is
    // open. Neither requires a skill for completion, so both count 0 of 0.
    sources.add(pack(packA, {skill("a"), skill("b"), skill("c")},
                     {world("w1", "World 1", {}, {"a", "b", "a"}), world("w2", "World 2", {}, {}, {"c"}),
                      world("w3", "World 3", {}, {}, {"a"})},
                     {lesson("l", "Lesson", {"a"})}));
    sources.add(pack(packB, {skill("a"), skill("d")}, {world("w1", "Other world", {}, {"d"})}, {}));
    // Takes 2 and 3 name lesson "l", which the second pack does not hold. They still make its
    // skills ready, but day 4 does not become a practice day.
    sources.evidence = {take(1, packA, "a", "l", day(3)), take(2, packB, "a", "l", day(4)),
                        take(3, packB, "d", "l", day(4))};

    const auto snapshot = sources.compute();
    EXPECT_EQ(snapshot.worlds, (std::vector<DashboardWorld>{{packA + ":w1", "World 1", 1, 2, true},
                                                            {packA + ":w2", "World 2", 0, 0, false},
                                                            {packA + ":w3", "World 3", 0, 0, true},
                                                            {packB + ":w1", "Other world", 1, 1, true}}));
    // "a" of each pack is a skill of its own; ready skills are counted once each.
    EXPECT_EQ(snapshot.clearedSkills, 3);
    // Only the take of a lesson its pack still holds is practice.
    EXPECT_EQ(snapshot.activity.activeDays, (std::set<Instant>{day(3)}));
}

// The second pack is added before the first, so sorting by ID would fail here.
TEST(DashboardSnapshot, OnlyPlayableLearnerPacksTakePartInInstalledOrder) {
    Sources sources;
    sources.add(pack(packB, {}, {world("w", "B world", {})}, {}));
    sources.add(pack(packA, {}, {world("w", "A world", {})}, {}));
    sources.add(pack("a50.course.three", {}, {world("w", "Not playable", {})}, {}));
    // This pack is a learner pack and still installed; being absent from the playable set is
    // enough to leave it out.
    sources.playable.erase("a50.course.three");
    auto engineering = pack("a50.course.four", {}, {world("w", "Engineering kind", {})}, {});
    // The ID looks like a learner's course, so the manifest's kind alone has to exclude this pack.
    engineering.pack.manifest.kind = ContentPackKind::engineering;
    sources.add(engineering);

    EXPECT_EQ(keysOf(sources.compute().worlds), (std::vector<std::string>{packB + ":w", packA + ":w"}));
}

TEST(DashboardSnapshot, PacksThatDoNotFitTogetherAreEvaluatedWithoutProgress) {
    Sources sources;
    sources.add(pack(packA, {skill("a")}, {world("w", "World", {"l1", "l2"}, {"a"})},
                     {lesson("l1", "First", {"a"}), lesson("l2", "Second", {}, {"a"})}));
    sources.evidence = {take(1, packA, "a", "l1", day(3))};
    // Shows that the take does count while the set is valid, so the zero below comes from the
    // duplicate and not from bad evidence.
    ASSERT_EQ(sources.compute().clearedSkills, 1);

    // A second copy of the pack's ID: the registry refuses the set.
    sources.packs.push_back(sources.packs.front());
    const auto snapshot = sources.compute();
    EXPECT_EQ(snapshot.clearedSkills, 0);
    // Both copies still contribute their world: a refused set loses progress, not content. The
    // assertion also guards the index below.
    ASSERT_EQ(snapshot.worlds.size(), 2u);
    EXPECT_EQ(snapshot.worlds[0].cleared, 0);
    // Nothing is cleared, so the first lesson is next; the second is locked.
    ASSERT_TRUE(snapshot.next);
    // Both copies would give this same key, so the check does not depend on which of them supplied
    // the lesson.
    EXPECT_EQ(snapshot.next->key, packA + ":l1@1.0.0");
}

// The arguments are ordered by how often the cases need them, not as the struct's fields are: the
// date comes second here but last in the status. Mind this when adding a flag, since the three
// booleans would swap without a compile error.
DashboardCheckpointStatus saved(bool inProgress, std::optional<Instant> modified = std::nullopt,
                                bool completed = false, bool needsRecovery = false) {
    return DashboardCheckpointStatus{inProgress, completed, needsRecovery, modified};
}

// One row of the table below. Without an expected lesson the snapshot must offer none, and
// expectedResuming is then not looked at.
struct NextCase {
    const char* name;
    std::map<std::string, DashboardCheckpointStatus> checkpoints;
    std::optional<std::string> expectedLesson;
    bool expectedResuming = false;
};

// A run can be resumed when it is in progress, not completed, not in need of recovery and its
// lesson is not locked. Being cleared does not matter for that: l1 is skipped as a fresh lesson
// but offered when it has a run.
TEST(DashboardSnapshot, NextLessonIsTheLatestResumableRunElseTheFirstLessonNotCleared) {
    // l1 is cleared, l2 has no outcome skills (never cleared), l3 is locked behind skill "b".
    const auto key = [](const std::string& lessonID) { return standardKey(packA, lessonID, "1.0.0"); };
    const DashboardCheckpointStatus running = saved(true);
    const auto runningAt = [](double d) { return saved(true, day(d)); };
    // In the recovery row l2 is passed over, l3 is locked and l4 is what remains. In the last row
    // l1 is cleared by evidence, l2 and l4 are completed by their checkpoints and l3 is locked, so
    // nothing is left.
    const std::vector<NextCase> cases{
        {"nothing saved", {}, "l2", false},
        {"one run in progress", {{key("l1"), running}}, "l1", true},
        {"the later of two runs wins though later in order",
         {{key("l1"), runningAt(3)}, {key("l2"), runningAt(5)}},
         "l2",
         true},
        {"on equal dates the earlier wins",
         {{key("l1"), runningAt(5)}, {key("l2"), runningAt(5)}},
         "l1",
         true},
        {"a run without a date loses", {{key("l1"), running}, {key("l2"), runningAt(1)}}, "l2", true},
        {"a completed run is never chosen", {{key("l1"), saved(true, day(9), true)}}, "l2", false},
        {"a finished run gives way to an older run in progress",
         {{key("l1"), runningAt(3)}, {key("l2"), saved(false, day(9), true)}},
         "l1",
         true},
        {"a locked lesson's run is not offered", {{key("l3"), runningAt(9)}}, "l2", false},
        {"a run needing recovery is not offered",
         {{key("l2"), saved(false, std::nullopt, false, true)}},
         "l4",
         false},
        {"every lesson completed",
         {{key("l2"), saved(false, std::nullopt, true)}, {key("l4"), saved(false, std::nullopt, true)}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so no checkpoint carries over to the next one.
        Sources sources;
        sources.add(pack(packA, {skill("a"), skill("b")},
                         {world("w", "World 2", {"l1", "l2", "l3", "l4"}, {"a"})},
                         {lesson("l1", "One", {"a"}), lesson("l2", "Two", {}),
                          lesson("l3", "Three", {"b"}, {"b"}), lesson("l4", "Four", {"b"})}));
        // Only "a" gets a take. Skill "b" stays unproven, which keeps l3 locked and l4 not
        // cleared.
        sources.evidence = {take(1, packA, "a", "l1", day(3))};
        sources.checkpoints = c.checkpoints;
        const auto snapshot = sources.compute();
        if (!c.expectedLesson) {
            EXPECT_FALSE(snapshot.next) << c.name;
            continue;
        }
        // A failed ASSERT leaves the whole test, so the rows after it are not run; the name tells
        // which row stopped it.
        ASSERT_TRUE(snapshot.next) << c.name;
        EXPECT_EQ(snapshot.next->key, key(*c.expectedLesson)) << c.name;
        EXPECT_EQ(snapshot.next->resuming, c.expectedResuming) << c.name;
    }
}

// The lesson is listed by two worlds, the second of them locked behind "a", and its ID occurs
// twice in the pack. The first definition must win, with its title and 12 minutes, while the world
// title comes from the last listing.
TEST(DashboardSnapshot, NextLessonCarriesTheLessonsTextsAndItsLastWorldsTitle) {
    Sources sources;
    sources.add(
        pack(packA, {skill("a")},
             {world("w1", "World 0: Before", {"shared", "missing"}),
              world("w2", "World 1: Keys", {"shared"}, {}, {"a"})},
             {lesson("shared", "Shared lesson", {"a"}, {}, {}, 12), lesson("shared", "Ignored duplicate")}));
    // The run is both in progress and in need of recovery; recovery outweighs progress, so it is
    // reported and not resumed.
    sources.checkpoints[standardKey(packA, "shared", "1.0.0")] = saved(true, std::nullopt, false, true);

    const auto snapshot = sources.compute();
    // One candidate per listing, none for the unknown ID; both need recovery, so none is offered.
    EXPECT_EQ(sources.askedKeys, (std::vector<std::string>(2, packA + ":shared@1.0.0")));
    const std::string message =
        "Shared lesson has a saved run that needs recovery. Open its world in Learn for "
        "the preserved checkpoint and recovery actions.";
    // The message appears once per listing, not once per lesson.
    EXPECT_EQ(snapshot.issues, (std::vector<std::string>{message, message}));
    EXPECT_FALSE(snapshot.next);
    EXPECT_EQ(snapshot.worlds.size(), 2u);

    // Without the recovery the locked second world's listing is still the entry kept for the key.
    sources.checkpoints.clear();
    // The lesson has no run now, so it is offered as a fresh start: resuming is false.
    const auto offered = sources.compute();
    ASSERT_TRUE(offered.next);
    EXPECT_EQ(*offered.next, (DashboardNextLesson{packA + ":shared@1.0.0", "Shared lesson", "World 1: Keys",
                                                  "Continue at your own pace.", 12, false}));
}

// The same sources are computed twice, and the second time differs only by the store issue. It
// must push the other two back by one place without replacing them.
TEST(DashboardSnapshot, AClosedStoreComesFirstThenTheQueueThenRecoveryIssues) {
    Sources sources;
    sources.add(pack(packA, {}, {world("w", "World", {"l"})}, {lesson("l", "Lesson")}));
    sources.queueIssue = "Queue problem.";
    sources.checkpoints[standardKey(packA, "l", "1.0.0")] = saved(false, std::nullopt, false, true);
    auto issues = sources.compute().issues;
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0], "Queue problem.");

    // An empty history that is really an unreadable one says so before anything else.
    sources.storeIssues = {"Scored learning history is unavailable on this computer. It is not a database."};
    issues = sources.compute().issues;
    ASSERT_EQ(issues.size(), 3u);
    EXPECT_EQ(issues[0], sources.storeIssues[0]);
    EXPECT_EQ(issues[1], "Queue problem.");
}

// A missing folder, an unreadable record and a folder that cannot be listed all give an empty
// list; none of them may throw out of the call.
TEST(DashboardSnapshot, ImportedPiecesAreListedFromTheSupportFolderAndAFailureCountsNone) {
    QTemporaryDir root;
    const std::filesystem::path support = root.path().toStdString();
    EXPECT_TRUE(listImportedPieces(support).empty()); // no library folder yet

    Files::makeFolders(support / "ImportedMIDI");
    // The name has the shape of a regular record, 64 characters and ".json", so only the content
    // is at fault.
    Files::writeAtomically(support / "ImportedMIDI" / (std::string(64, 'c') + ".json"),
                           std::string("{not json"));
    EXPECT_TRUE(listImportedPieces(support).empty()); // the damaged entry is ignored

    // A file where the folder should be cannot be listed.
    const std::filesystem::path blocked = support / "blocked";
    // This is a support folder of its own, so the damaged record written above plays no part in
    // it.
    Files::makeFolders(blocked);
    Files::writeAtomically(blocked / "ImportedMIDI", std::string("x"));
    EXPECT_TRUE(listImportedPieces(blocked).empty());
}

// One reader lives through all steps and is compared with a fresh listing after each change. A
// reader that trusts what it kept for too long fails at the step whose name is printed.
TEST(DashboardSnapshot, TheKeptListingAgreesWithTheLibraryThroughEveryChange) {
    QTemporaryDir root;
    const std::filesystem::path support = root.path().toStdString();
    ImportedPiecesReader reader;
    // The first read has to notice the change since the last step; the second finds nothing
    // changed and must give the same list from what was kept. The returned size is that of the
    // fresh listing, so the counts below check the library side too.
    const auto agrees = [&](const char* step) {
        const auto expected = listImportedPieces(support);
        EXPECT_EQ(reader.list(support), expected) << step;
        EXPECT_EQ(reader.list(support), expected) << step << ", read again";
        return expected.size();
    };
    EXPECT_EQ(agrees("no library"), 0u);

    const ImportedMIDILibrary library(support / "ImportedMIDI");
    // One note of 480 ticks. Different pitches give different bytes, so each import is a piece of
    // its own.
    const auto piece = [](int pitch) {
        testing::TrackWriter track;
        track.noteOn(0, 0, pitch, 90).noteOff(480, 0, pitch).endOfTrack();
        return testing::smf({track});
    };
    const std::string first = library.importFile(piece(60), "first.mid", day(1)).id;
    const std::string second = library.importFile(piece(62), "second.mid", day(2)).id;
    EXPECT_EQ(agrees("two pieces"), 2u);
    EXPECT_EQ(reader.list(support).front().id, second); // newest import first

    auto result = importedResult("take-1", day(3));
    result.arrangementID = std::string(64, 'a');
    // This changes a record without adding or removing a file, so comparing the number of files
    // would miss it.
    library.recordPracticeResult(result, first);
    agrees("a result recorded");
    // The result is dated later than both imports, yet the first piece stays last: the order
    // follows the import date.
    EXPECT_EQ(reader.list(support).back().practiceResults->size(), 1u);
    // Kept records change places around a new one.
    const std::string third = library.importFile(piece(64), "third.mid", day(0)).id;
    EXPECT_EQ(agrees("an older piece imported"), 3u);
    EXPECT_EQ(reader.list(support).back().id, third);

    // Kept before the damage, so the same bytes can be put back under the same path.
    const Bytes good = Files::readCapped(library.recordFilePath(second), 1'000'000);
    Files::writeAtomically(library.recordFilePath(second), std::string("{damaged"));
    // The record was readable one step earlier; the reader must drop it rather than go on showing
    // what it had kept, and take it up again once it is good.
    EXPECT_EQ(agrees("a damaged record"), 2u);
    Files::writeAtomically(library.recordFilePath(second), good);
    EXPECT_EQ(agrees("the damaged record replaced by a good one"), 3u);
    library.deleteFile(first);
    EXPECT_EQ(agrees("a piece removed"), 2u);

    // Another support folder starts afresh.
    QTemporaryDir other;
    // The same reader held two pieces a moment ago; none of them may appear for a different
    // folder.
    EXPECT_TRUE(reader.list(other.path().toStdString()).empty());
}

} // namespace
} // namespace tonemoor
