/*
 * Checks the RootLookups functions, which answer questions about packs, lessons, skills and
 * evidence from a RootState and, for some, a pack library on disk. The first two tests install the
 * shipped packs into a temporary library and read them back. The later ones build packs in memory
 * from course(), and those that need a state get it from stateWith, where every pack starts out
 * playable. Skills become ready by adding passed() records to the state's evidence, and lookups
 * that judge readiness are given the time as an argument, so no clock is involved.
 */
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/state/RootLookups.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/content/BundledCurriculum.h"
#include "core/model/ContentClassification.h"
#include "core/model/tests/PackBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using testing::PackBuilder;
using testing::TemporaryFolder;

// A fixed time for judging readiness. passed() dates its records 3600 seconds, one hour, before
// it, so they are always recent and never in the future.
const Instant now{800'000'000};

// Without the environment variable the path is relative to the working directory, so the tests
// that install the shipped packs must then run from the top of the source tree.
fs::path shippedPacks() {
    const char* source = std::getenv("TONEMOOR_SOURCE_DIR");
    return fs::path(source ? source : ".") / "app" / "resources" / "Packs";
}

LearningEvidence passed(std::uint8_t id, const ContentPack& pack, const std::string& skill) {
    LearningEvidence record{};
    // The id fills only the last byte of the UUID. Records that share a state need different ids
    // to stay distinct.
    Uuid::Bytes bytes{};
    bytes[15] = id;
    record.id = Uuid(bytes);
    record.packID = pack.manifest.id;
    record.packVersion = pack.manifest.version;
    record.skillID = skill;
    // No lesson built here has this ID. What a record makes ready therefore rests on its skill,
    // not on the lesson it names.
    record.lessonID = "lesson";
    record.recordedAt = Instant{now.secondsSinceReference - 3600};
    record.mode = AssessmentMode::practice;
    record.passed = true;
    return record;
}

InstalledContentPack installed(ContentPack pack) {
    return {std::move(pack), "/library/" + pack.manifest.id};
}

// A small course: w1 teaches l1 (s1) then l2 (s2, needs s1) then l3; l0 credits nothing.
ContentPack course() {
    auto l2 = testing::lesson("l2", {"s2"}, {testing::step("l2_a")});
    l2.prerequisiteSkills = {"s1"};
    l2.title = "Second";
    // The two steps differ in kind on purpose: l1_b is a note sequence, and the required activity
    // check below expects it to be chosen over l1_a.
    auto l1 =
        testing::lesson("l1", {"s1"}, {testing::step("l1_a"), testing::step("l1_b", StepType::noteSequence)});
    l1.title = "First";
    auto l3 = testing::lesson("l3", {"s3"}, {testing::step("l3_a")});
    // l3 needs the very skill it teaches, so clearing the lessons before it does not open it. This
    // gives the next lesson test a place where the journey stops.
    l3.prerequisiteSkills = {"s3"};
    auto l0 = testing::lesson("l0", {}, {testing::step("l0_a")});
    PackBuilder builder;
    builder.pack.manifest.id = "a50.curriculum.course";
    builder.add(testing::skill("s1"))
        .add(testing::skill("s2"))
        .add(testing::skill("s3"))
        .add(testing::world("w1", {"l1", "l2", "l3"}, {"s1"}))
        .add(testing::world("w2", {"l0"}))
        .add(l1)
        .add(l2)
        .add(l3)
        .add(l0);
    return builder.pack;
}

// The root state holding these packs, all playable.
std::unique_ptr<RootState> stateWith(std::vector<ContentPack> packs) {
    // Held by pointer because RootState is a QObject, which can be neither copied nor moved.
    auto state = std::make_unique<RootState>();
    for (auto& pack : packs) {
        // The ID is read before the next line moves the pack away. Swapping the two lines would
        // insert the ID of a moved-from pack.
        state->playablePackIDs.insert(pack.manifest.id);
        state->installedPacks.push_back(installed(std::move(pack)));
    }
    return state;
}

TEST(RootLookups, RefreshCopiesTheLibrarysActivePacksTheirIssuesAndVersions) {
    TemporaryFolder folder;
    const ContentPackLibrary library = RootLookups::packLibrary(folder.path());
    EXPECT_EQ(library.root(), folder.path() / "Packs");
    BundledCurriculum::install(shippedPacks(), library);

    RootState state;
    // Planted so that the empty issue checked below shows a successful refresh clearing an older
    // one.
    state.libraryIssue = "an earlier problem";
    ASSERT_TRUE(RootLookups::refreshInstalledPacks(state, library));
    // These counts equal the number of shipped packs, so adding or removing a pack in the
    // resources means changing them here.
    ASSERT_EQ(state.installedPacks.size(), 9u);
    EXPECT_EQ(state.installedPacks.front().pack.manifest.id, "a50.curriculum.beginning");
    EXPECT_EQ(state.playablePackIDs.size(), 9u);
    EXPECT_TRUE(state.activePackIssues.empty());
    EXPECT_EQ(state.packVersions.size(), 9u);
    EXPECT_EQ(state.packVersions.at("a50.curriculum.pulse"), std::vector<std::string>{"1.0.0"});
    EXPECT_EQ(state.libraryIssue, std::nullopt);

    // An inactive version that does not load (as a restore may leave one) is not offered.
    testing::writeFile(library.root() / "a50.curriculum.pulse" / "2.0.0" / "pack.json", "{ not a pack");
    // The library itself still lists both version folders. Leaving 2.0.0 out of packVersions is
    // therefore the work of the refresh, which has to try loading each version.
    ASSERT_EQ(library.installedVersions("a50.curriculum.pulse"),
              (std::vector<std::string>{"1.0.0", "2.0.0"}));
    ASSERT_TRUE(RootLookups::refreshInstalledPacks(state, library));
    EXPECT_EQ(state.packVersions.at("a50.curriculum.pulse"), std::vector<std::string>{"1.0.0"});

    // An index that cannot be read changes nothing but the issue.
    const auto installedBefore = state.installedPacks;
    // Copies, not references: the refresh works on these same fields, and a reference would
    // compare equal to itself whatever happened.
    const auto versionsBefore = state.packVersions;
    fs::remove(library.root() / "active.json");
    // A directory under the index's name exists but cannot be read as a file. Taking away read
    // permission would not stop a test run as root.
    fs::create_directory(library.root() / "active.json");
    EXPECT_FALSE(RootLookups::refreshInstalledPacks(state, library));
    ASSERT_TRUE(state.libraryIssue.has_value());
    EXPECT_FALSE(state.libraryIssue->empty());
    EXPECT_EQ(state.installedPacks, installedBefore);
    EXPECT_EQ(state.packVersions, versionsBefore);
}

TEST(RootLookups, FocusedLessonIsFoundInAnInstalledVersionThatIsNoLongerActive) {
    TemporaryFolder folder;
    const ContentPackLibrary library = RootLookups::packLibrary(folder.path());
    BundledCurriculum::install(shippedPacks(), library);
    RootState state;
    ASSERT_TRUE(RootLookups::refreshInstalledPacks(state, library));
    const auto& first = state.installedPacks.front();
    const auto& lesson = first.pack.lessons.at(1);

    // Copied before the state is edited below. "first" refers into the state, so its version reads
    // 1.1.0 afterwards, while the key must keep naming the shipped one.
    const std::string shipped = first.pack.manifest.version;
    const std::string key = PracticeSessionController::lessonKey(first.pack.manifest.id, lesson.id, shipped);
    auto found = RootLookups::focusedLesson(state, library, key);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->lesson.title, lesson.title);
    EXPECT_EQ(RootLookups::focusedLesson(state, library, std::nullopt), std::nullopt);

    // The active entry now says another version; the installed shipped one is loaded from disk.
    state.installedPacks.front().pack.manifest.version = "1.1.0";
    found = RootLookups::focusedLesson(state, library, key);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->lesson.id, lesson.id);
    // The state says 1.1.0 and the key asks for the shipped version, so the entry returned must be
    // the one loaded from the library, not the edited entry in the state.
    EXPECT_EQ(found->installed.pack.manifest.version, shipped);

    // A version that no folder holds is nowhere.
    const std::string missing =
        PracticeSessionController::lessonKey(first.pack.manifest.id, lesson.id, "7.0.0");
    EXPECT_EQ(RootLookups::focusedLesson(state, library, missing), std::nullopt);
}

TEST(RootLookups, EngineeringEvidenceNeverReachesTheLearnersEvidence) {
    const ContentPack pack = course();
    LearningEvidence learner = passed(1, pack, "s1");
    LearningEvidence engineering = passed(2, pack, "s1");
    // Two ways for a record to be engineering evidence: here its own pack is an engineering pack.
    engineering.packID = *ContentClassification::engineeringPackIDs().begin();
    LearningEvidence fromEngineering = passed(3, pack, "s1");
    // Here the record counts for the learner's pack but came from an engineering one, so checking
    // packID alone would let it through.
    fromEngineering.sourcePackID = *ContentClassification::engineeringPackIDs().begin();
    LearningEvidence second = passed(4, pack, "s2");
    // The records that remain keep their order.
    EXPECT_EQ(RootLookups::learnerEvidence({learner, engineering, fromEngineering, second}),
              (std::vector{learner, second}));
}

TEST(RootLookups, PendingPackIsCheckedAsIfItReplacedItsInstalledVersion) {
    ContentPack base = course();
    auto owned = stateWith({base});
    RootState& state = *owned;
    // With no pending pack there is nothing to check, and so no issue.
    EXPECT_EQ(RootLookups::pendingPackActivationIssue(state), std::nullopt);

    // The same ID again replaces the installed pack rather than clashing with it.
    ContentPack update = base;
    update.manifest.version = "2.0.0";
    state.pendingPack = update;
    EXPECT_EQ(RootLookups::pendingPackActivationIssue(state), std::nullopt);

    // A pack needing one that is not installed cannot be active yet.
    PackBuilder dependent;
    dependent.pack.manifest.id = "a50.curriculum.extra";
    dependent.dependency("a50.curriculum.missing");
    state.pendingPack = dependent.pack;
    const auto issue = RootLookups::pendingPackActivationIssue(state);
    ASSERT_TRUE(issue.has_value());
    // Only the missing pack's ID is required in the message. The rest of its wording may change
    // without breaking this test.
    EXPECT_NE(issue->find("a50.curriculum.missing"), std::string::npos) << *issue;
}

TEST(RootLookups, SkillTitleIsTheFirstCreditingLessonOrTheIDInWords) {
    const auto owned = stateWith({course()});
    const RootState& state = *owned;
    // l2 is the lesson that credits s2, so its title "Second" stands for the skill.
    EXPECT_EQ(RootLookups::skillTitle(state, "s2"), "Second");
    EXPECT_EQ(RootLookups::skillTitle(state, "s1"), "First");
    // No lesson credits this ID, so it is put into words: the underscore becomes a space, and each
    // word gets a capital followed by small letters, which turns PULSE into Pulse.
    EXPECT_EQ(RootLookups::skillTitle(state, "steady_PULSE"), "Steady Pulse");
    // A hyphen does not start a new word, so "bass" keeps its small letter.
    EXPECT_EQ(RootLookups::skillTitle(state, "left_hand-bass"), "Left Hand-bass");
    // The empty pack credits nothing, so s1 falls back to its ID in words although the state's
    // course would call it "First".
    ContentPack other;
    EXPECT_EQ(RootLookups::skillTitle(state, "s1", &other), "S1"); // only the given pack is searched
}

TEST(RootLookups, SideQuestsArePlacedByQualifiedOrOwnBareWorldID) {
    ContentPack own = course();
    // Seen from w1 of this pack, the bare "w1" and the qualified ID both match, while the quest
    // under w2 is left out.
    own.sideQuests = {testing::sideQuest("bare", "w1"), testing::sideQuest("elsewhere", "w2"),
                      testing::sideQuest("qualified", "a50.curriculum.course:w1")};
    PackBuilder other;
    other.pack.manifest.id = "a50.curriculum.other";
    // Another pack reaches this world only by its qualified ID. Its bare "w1" means a world of its
    // own, so that quest must not appear.
    other.add(testing::sideQuest("borrowed", "a50.curriculum.course:w1"))
        .add(testing::sideQuest("bare-elsewhere", "w1"));
    const auto owned = stateWith({own, other.pack});
    const RootState& state = *owned;
    const auto placements = RootLookups::questPlacements(state, own.worlds.front(), own.manifest.id);
    std::vector<std::string> ids;
    for (const auto& placement : placements)
        ids.push_back(placement.id());
    // The comparison includes the order, with the pack's own quests before the borrowed one. Each
    // placement ID carries the pack that holds the quest, not the pack that holds the world.
    EXPECT_EQ(ids, (std::vector<std::string>{"a50.curriculum.course:bare", "a50.curriculum.course:qualified",
                                             "a50.curriculum.other:borrowed"}));
}

TEST(RootLookups, ALessonIsAvailableOnlyWhereTheJourneyWouldOpenIt) {
    // w1 is open; w2 waits for s1. Side quests: one of the pack under w1 waiting for s2, one of
    // another pack under w2. One lesson no world lists.
    ContentPack own = course();
    // worlds[1] is w2, the world of l0, so l0 now waits for s1 although it has no prerequisite of
    // its own.
    own.worlds[1].prerequisiteSkills = {"s1"};
    SideQuestDefinition underOpen = testing::sideQuest("under-open", "w1");
    // The quest waits for s2 while w2 waits for s1, so the table can tell a lock on a quest from a
    // lock on a world.
    underOpen.prerequisiteSkills = {"s2"};
    underOpen.lessonIDs = {"lq"};
    own.sideQuests = {underOpen};
    own.lessons.push_back(testing::lesson("lq", {}, {testing::step("lq_a")}));
    own.lessons.push_back(testing::lesson("loose", {}, {testing::step("loose_a")}));
    PackBuilder other;
    other.pack.manifest.id = "a50.curriculum.other";
    // The borrowed quest names a world of the first pack, so this pack declares that pack as a
    // dependency, at the version being installed.
    other.pack.manifest.dependencies = {{own.manifest.id, own.manifest.version}};
    SideQuestDefinition borrowed = testing::sideQuest("borrowed", "a50.curriculum.course:w2");
    borrowed.lessonIDs = {"lo"};
    other.add(borrowed).add(testing::lesson("lo", {}, {testing::step("lo_a")}));

    // "ready" lists the skills that get a passing record before the lookup, and "available" is the
    // answer expected.
    struct Case {
        const char* name;
        std::string packID;
        std::string lessonID;
        std::vector<std::string> ready;
        bool playable;
        bool available;
    };
    const std::string ownID = own.manifest.id;
    const std::string otherID = other.pack.manifest.id;
    // Apart from the last, the rows come in pairs for one lesson that differ in a single input, so
    // a failure points at one rule. The last lesson is listed by no world or quest, so no lock
    // applies to it.
    const Case cases[] = {
        {"a lesson of an open world", ownID, "l1", {}, true, true},
        {"the pack is not playable", ownID, "l1", {}, false, false},
        {"its own prerequisite is not ready", ownID, "l2", {}, true, false},
        {"its own prerequisite is ready", ownID, "l2", {"s1"}, true, true},
        {"its world is locked", ownID, "l0", {}, true, false},
        {"its world is unlocked", ownID, "l0", {"s1"}, true, true},
        {"the quest's prerequisite is not ready", ownID, "lq", {}, true, false},
        {"the quest's prerequisite is ready", ownID, "lq", {"s2"}, true, true},
        {"a quest placed under a locked world of another pack", otherID, "lo", {}, true, false},
        {"that world unlocked", otherID, "lo", {"s1"}, true, true},
        {"a lesson no world lists", ownID, "loose", {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, because a row may withdraw a pack and add evidence that must
        // not reach the next.
        auto owned = stateWith({own, other.pack});
        RootState& state = *owned;
        // Checked while both packs are still playable: they fit together, so a row expecting false
        // owes it to its own input and not to packs that clash.
        ASSERT_TRUE(RootLookups::playableRegistry(state));
        if (!c.playable)
            state.playablePackIDs.erase(c.packID);
        // The records always name the first pack, even when the lesson belongs to the other. For
        // "lo", s1 earned in the course is what unlocks w2 and with it the borrowed quest.
        for (std::size_t i = 0; i < c.ready.size(); ++i)
            state.learningEvidence.push_back(passed(static_cast<std::uint8_t>(i + 1), own, c.ready[i]));
        const auto entry = std::ranges::find(
            state.installedPacks, c.packID, [](const InstalledContentPack& p) { return p.pack.manifest.id; });
        const auto lesson = std::ranges::find(entry->pack.lessons, c.lessonID, &LessonDefinition::id);
        ASSERT_NE(lesson, entry->pack.lessons.end());
        EXPECT_EQ(RootLookups::isLessonAvailable(state, *lesson, *entry, now), c.available);
    }
}

TEST(RootLookups, RepertoirePiecesComeOnlyFromPlayablePacks) {
    PackBuilder withPieces;
    withPieces.pack.manifest.id = "a50.curriculum.pieces";
    withPieces.addPiece("window_light");
    // A copy that differs only in its pack ID, so being playable is the one thing that can
    // separate the two pieces.
    PackBuilder unplayable = withPieces;
    unplayable.pack.manifest.id = "a50.curriculum.unplayable";
    auto owned = stateWith({course(), withPieces.pack, unplayable.pack});
    RootState& state = *owned;
    // stateWith makes every pack playable, so this one is withdrawn afterwards while it stays
    // installed.
    state.playablePackIDs.erase("a50.curriculum.unplayable");
    const auto pieces = RootLookups::repertoirePieces(state);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces.front().id(), "a50.curriculum.pieces:window_light");
}

TEST(RootLookups, ClearedLessonsAndTheLessonAfterThem) {
    const ContentPack pack = course();
    auto owned = stateWith({pack});
    RootState& state = *owned;
    const auto& entry = state.installedPacks.front();
    // Returns a copy taken from the local pack, so these lessons stay valid when the state's list
    // of packs changes.
    const auto lesson = [&](const std::string& id) {
        return *std::ranges::find_if(pack.lessons, [&](const LessonDefinition& l) { return l.id == id; });
    };

    EXPECT_FALSE(RootLookups::isLessonCleared(state, lesson("l1"), entry, now));
    // l1 has a lesson after it, but nothing is offered until l1 itself is cleared.
    EXPECT_EQ(RootLookups::nextLesson(state, lesson("l1"), entry, now), std::nullopt);
    // The first step that practises the unready skill; the instruction before it does not.
    EXPECT_EQ(RootLookups::requiredActivityID(state, lesson("l1"), entry, now), "l1_b");

    // s1 is the only outcome of l1 and the only prerequisite of l2, so this one record both clears
    // l1 and opens l2.
    state.learningEvidence = {passed(1, pack, "s1")};
    EXPECT_TRUE(RootLookups::isLessonCleared(state, lesson("l1"), entry, now));
    const auto next = RootLookups::nextLesson(state, lesson("l1"), entry, now);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->lesson.id, "l2");

    // l3 needs s3, which is not ready: cleared l2 offers nothing.
    state.learningEvidence.push_back(passed(2, pack, "s2"));
    EXPECT_TRUE(RootLookups::isLessonCleared(state, lesson("l2"), entry, now));
    EXPECT_EQ(RootLookups::nextLesson(state, lesson("l2"), entry, now), std::nullopt);
    // The last core lesson of a world offers nothing.
    state.learningEvidence.push_back(passed(3, pack, "s3"));
    EXPECT_TRUE(RootLookups::isLessonCleared(state, lesson("l3"), entry, now));
    EXPECT_EQ(RootLookups::nextLesson(state, lesson("l3"), entry, now), std::nullopt);
    // A lesson without outcome skills is never cleared.
    EXPECT_FALSE(RootLookups::isLessonCleared(state, lesson("l0"), entry, now));
    EXPECT_EQ(RootLookups::nextLesson(state, lesson("l0"), entry, now), std::nullopt);

    // Packs that do not fit together give no registry, so nothing is cleared or asked for.
    const InstalledContentPack twice = entry;
    // "entry" refers into this vector, and growing it may move the elements. The copy is made
    // first, and the calls below use it instead of "entry".
    state.installedPacks.push_back(twice);
    EXPECT_EQ(RootLookups::playableRegistry(state), std::nullopt);
    // The record for s1 is still there and cleared l1 above, so the answer turns false only
    // because two packs now share one ID.
    EXPECT_FALSE(RootLookups::isLessonCleared(state, lesson("l1"), twice, now));
    EXPECT_EQ(RootLookups::requiredActivityID(state, lesson("l2"), twice, now), std::nullopt);
}

} // namespace
} // namespace tonemoor
