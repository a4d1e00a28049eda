/*
 * Exercises the retirement of engineering content from a learner's data root, using real files in
 * a temporary folder. Each test starts from a freshly built root, an untouched copy of it, a
 * backup built from it and in-memory stores holding evidence and diagnostic attempts. Some tests
 * read only the plan; others run the retirement with a hook that can throw at a chosen boundary,
 * commit a prepared rehearsal directly, or edit the pending journal and resume from it. The order
 * of calls matters: a journal can be edited or resumed only after a run has been stopped past the
 * point where it is written, and the stores must be refilled after a run that already deleted from
 * them.
 */
#include "core/backup/LearnerContentRetirement.h"

#include "core/backup/tests/RetirementFixtures.h"
#include "core/base/DataRoot.h"
#include "core/base/FileLock.h"
#include "core/records/InstalledLessonCheckpoint.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
using namespace LearnerContentRetirement;
using E = FullLearningBackupError;
namespace fs = std::filesystem;

// Thrown by a boundary hook to stop a run where it stands.
struct Stop {};

// Keeps the order of the files, so comparisons made through it check the plan's ordering as well
// as its content.
std::vector<std::string> pathsOf(const std::vector<FullBackupFile>& files) {
    std::vector<std::string> paths;
    for (const FullBackupFile& file : files)
        paths.push_back(file.path);
    return paths;
}

std::vector<Uuid> idsOf(const std::vector<LearningEvidence>& evidence) {
    std::vector<Uuid> ids;
    for (const LearningEvidence& e : evidence)
        ids.push_back(e.id);
    return ids;
}

// Holds one data root and all that a retirement of it needs. Helpers work on the same root and
// stores, so a second call within a test sees what the first one left behind unless reset() or
// makeBackup() comes between them.
class Retirement : public ::testing::Test {
protected:
    // Declared first because the initializers of the members below use it, and members are
    // initialized in the order of their declaration.
    TemporaryFolder folder;
    // Gives the staging folders a place of their own, which stagingFolders() lists to show that
    // none is left over.
    TemporaryDirectoryScope temporary{folder / "tmp"};
    // Canonical, because archive paths are compared as text: a root reached through a link would
    // give the same folder a second spelling.
    fs::path root = Files::canonical(folder.path()) / "root";
    // Lies beside the root, so no retirement run touches it and reset() can copy it back.
    fs::path pristine = folder / "pristine";
    RetirementStores stores;
    FullLearningBackup backup;
    // Names the pair of imported files that the plan retires; learnerDigest names the pair that
    // has to stay.
    std::string midiDigest = engineeringMIDIDigest();
    std::string learnerDigest = digestOf(twoHandPiece(0));

    // The copy is taken before anything runs on the root, so it shows the state from which every
    // later reset() starts.
    void SetUp() override {
        buildRetirementRoot(root);
        Files::copyTree(root, pristine);
        makeBackup();
    }

    // Builds the backup from the root as it stands now and refills the stores to match. A test
    // that changes the root and needs those changes in the backup has to call it again.
    void makeBackup() {
        backup =
            FullLearningBackup::build(root, retirementProgress(), {{"metronomeGain", "0.25"}}, Instant{5});
        stores.evidence = backup.progress.evidence;
        // Of these two attempts a retirement removes 900 and keeps 901, which shows that
        // diagnostics are picked by identifier and not cleared as a whole.
        stores.attempts = {uuidNumber(900), uuidNumber(901)};
        stores.reached.clear();
    }
    // Replaces the root only. Other entries of the temporary folder stay, so tests that loop over
    // reset() need fresh names for what they put beside the root.
    void reset() {
        fs::remove_all(root);
        Files::copyTree(pristine, root);
        makeBackup();
    }

    // Takes a new inventory on each call, so files written by a test just before are seen.
    Plan planned() {
        return plan(root, inventory(root), backup, retirementAppVersion, retirementCapabilities);
    }

    // Runs the whole retirement and records each boundary it reaches. The lambda captures by
    // reference, which holds because the operations are used only during this call.
    RetirementReceipt retire(const std::optional<Boundary>& stopAt = std::nullopt) {
        Operations operations = stores.operations();
        operations.boundaryReached = [&](Boundary boundary) {
            // Recorded before the throw, so the boundary at which a run stops is also in the list.
            stores.reached.push_back(boundary);
            // An empty optional compares unequal to every boundary, so the default argument lets
            // the run go through to its end.
            if (boundary == stopAt)
                throw Stop{};
        };
        return LearnerContentRetirement::retire(root, backup, retirementInputs(), operations);
    }
    RetirementReceipt resume() { return LearnerContentRetirement::resume(root, stores.operations()); }

    // Stops at `boundary`, leaving the journal in place when it was written.
    void retireUntil(Boundary boundary) {
        EXPECT_THROW(retire(boundary), Stop);
        // A run stopped at beforeArchive has no journal yet; committedArchive then keeps its
        // earlier value.
        if (hasPendingJournal(root))
            committedArchive = decodeJournal(contentsOf(root / ".learner-retirement-v1.json")).archivePath;
    }
    // Set only by retireUntil(), from the path in the journal as first written. editJournal()
    // relies on it, since an edit may make the journal name another folder.
    fs::path committedArchive;

    // Takes the last name listed, which is the run's own archive as long as RetiredContent holds a
    // single folder. Tests that add further folders there ask for it beforehand.
    fs::path archive() const {
        const auto names = Files::names(root / "RetiredContent");
        return names.empty() ? fs::path() : root / "RetiredContent" / names.back();
    }
    std::vector<std::string> stagingFolders() const { return Files::names(folder / "tmp"); }

    // Rewrites the pending journal and its archive copy together, so that the change passes
    // the archive check and reaches the step under test.
    void editJournal(const std::function<void(Journal&)>& edit) {
        // Starts from the journal on disk, not from the first one, so edits add up over several
        // calls. Tests that try one change after another put the committed values back themselves.
        Journal journal = decodeJournal(contentsOf(root / ".learner-retirement-v1.json"));
        edit(journal);
        writeFile(root / ".learner-retirement-v1.json", encodedJournal(journal));
        writeFile(committedArchive / "inventory.json", encodedJournal(journal));
        // A copy of the archive the journal now names holds the same journal.
        const fs::path named(journal.archivePath);
        // Relative paths are left out because they would be resolved against the working
        // directory. Another spelling of the committed folder passes the comparison and merely
        // gets the same bytes a second time.
        if (named.is_absolute() && named != committedArchive && fs::is_directory(named))
            writeFile(named / "inventory.json", encodedJournal(journal));
    }
};

// --- The plan ---------------------------------------------------------------------------

TEST_F(Retirement, PlansPacksMIDIFilesCheckpointsAndEvidence) {
    const Plan plan = planned();
    // The files come sorted by path across all kinds: imported MIDI, then packs, then checkpoints.
    // Packs/active.json is absent because the retirement rewrites the index and does not remove
    // it.
    EXPECT_EQ(pathsOf(plan.files), (std::vector<std::string>{"ImportedMIDI/" + midiDigest + ".json",
                                                             "ImportedMIDI/" + midiDigest + ".mid",
                                                             "Packs/a50.acceptance/1.0.0/media/cover.png",
                                                             "Packs/a50.acceptance/1.0.0/pack.json",
                                                             "SessionCheckpoints/engineering.json"}));
    // Each planned entry has to equal one made from the bytes on disk, so the plan describes the
    // content as well as the path. That is what later lets a resume notice a file edited in
    // between.
    for (const FullBackupFile& file : plan.files)
        EXPECT_EQ(file, FullBackupFile::make(file.path, Files::readCapped(root / file.path, 1 << 20)));
    EXPECT_EQ(plan.activePackIDs, (std::vector<std::string>{acceptancePack}));
    EXPECT_EQ(plan.evidenceIDs, (std::vector<Uuid>{uuidNumber(2)}));
    // Record 3 belongs to both sides and is therefore kept, with a note below. The retained
    // records follow the order of the backup.
    EXPECT_EQ(idsOf(plan.retainedEvidence), (std::vector<Uuid>{uuidNumber(1), uuidNumber(3)}));
    // Compares the whole record: index 1 of the retained list is index 2 of the backup, because
    // record 2 was taken out between them.
    EXPECT_EQ(plan.retainedEvidence[1], backup.progress.evidence[2]);
    // Notes are grouped as packs, then checkpoints, then evidence. Other tests count on this order
    // when they look at the first or last notes only.
    EXPECT_EQ(plan.preservedItems,
              (std::vector<std::string>{"Unclassified/corrupt pack version: a50.acceptance/0.9.0",
                                        "Unclassified checkpoint: SessionCheckpoints/broken.json",
                                        "Cross-owned evidence preserved: " + uuidNumber(3).text()}));
    std::vector<std::string> preserved;
    for (const auto& [path, digest] : plan.preservedHashes) {
        preserved.push_back(path);
        EXPECT_EQ(digest, snapshot(root).at(path)) << path;
    }
    // Whatever is neither retired nor rewritten gets a hash, including hidden files, unreadable
    // checkpoints and the damaged 0.9.0 version of a pack whose 1.0.0 is retired. The index is
    // missing because its bytes are going to change.
    EXPECT_EQ(
        preserved,
        (std::vector<std::string>{
            ".hidden", "ImportedMIDI/AudioSources/take.json", "ImportedMIDI/" + learnerDigest + ".json",
            "ImportedMIDI/" + learnerDigest + ".mid", "Packs/a50.acceptance/0.9.0/media/cover.png",
            "Packs/a50.acceptance/0.9.0/pack.json", "Packs/a50.curriculum.beginning/1.0.0/media/cover.png",
            "Packs/a50.curriculum.beginning/1.0.0/pack.json", "SessionCheckpoints/broken.json",
            "SessionCheckpoints/learner.json", "notes.txt"}));
}

// Runs a table of checkpoint documents through the planner. The key decides first whether a
// checkpoint is engineering content; only then do its results count, and an unsaved one refuses
// the whole plan so that it can't be lost.
TEST_F(Retirement, ClassifiesCheckpointsByTheirLessonKeyAndUnsavedResults) {
    struct Case {
        std::string document;
        std::string outcome; // "retired", "stays", a note's start, or the refusal's detail start
    };
    // A key reads as pack, lesson and version: here pack a50.acceptance, lesson check, version
    // 1.0.0.
    const std::string engineering = "a50.acceptance:check@1.0.0";
    // A document whose key can't be read gets the "Unclassified checkpoint" note, while one with
    // an engineering key but unusable other fields gets "Unclassified/corrupt checkpoint". The
    // pack is compared whole, so a50.acceptance.other stays. With two outcomes and one
    // materialized the plan is refused; with 2 of 2, or a count of 3 for one outcome, nothing is
    // unsaved and the file is retired.
    std::vector<Case> cases{
        {"not json", "Unclassified checkpoint: "},
        {"", "Unclassified checkpoint: "},
        {"[]", "Unclassified checkpoint: "},
        {"{\"key\":5}", "Unclassified checkpoint: "},
        {"{\"key\":\":::\"}", "Unclassified checkpoint: "},
        {"{\"key\":\"a50.curriculum.beginning:first@1.0.0\"}", "stays"},
        {"{\"key\":\"a50.acceptance.other:first\"}", "stays"},
        {"{\"key\":\"" + engineering + "\"}", "Unclassified/corrupt checkpoint: "},
        {"{\"key\":\"" + engineering +
             "\",\"outcomes\":[],\"pendingEvidence\":[],\"materializedOutcomeCount\":\"0\"}",
         "Unclassified/corrupt checkpoint: "},
        {"{\"key\":\"" + engineering +
             "\",\"outcomes\":[],\"pendingEvidence\":[],\"materializedOutcomeCount\":0.5}",
         "Unclassified/corrupt checkpoint: "},
        {"{\"key\":\"" + engineering +
             "\",\"outcomes\":{},\"pendingEvidence\":[],\"materializedOutcomeCount\":0}",
         "Unclassified/corrupt checkpoint: "},
        {"{\"key\":\"" + engineering +
             "\",\"outcomes\":[],\"pendingEvidence\":[{}],\"materializedOutcomeCount\":0}",
         "Pending result in "},
        {checkpointJSON(engineering, 2, 1), "Unmaterialized result in "},
        {checkpointJSON(engineering, 2, 2), "retired"},
        {checkpointJSON(engineering, 1, 3), "retired"},
        {checkpointJSON("::a50.acceptance:check", 0, 0), "retired"},
    };
    // Documents as the lessons write them.
    InstalledLessonCheckpoint written;
    written.key = engineering;
    written.packVersion = "1.0.0";
    written.run.stepID = "play";
    written.activeRunID = uuidNumber(40);
    written.outcomes.push_back(StepOutcome{});
    written.outcomes.back().stepID = "play";
    written.outcomes.back().partID = "both";
    written.materializedOutcomeCount = 1;
    // encoded() returns the text for the state at this moment, so the changes made to the same
    // object below don't reach cases already in the list.
    cases.push_back({written.encoded(), "retired"});
    // The one outcome is still materialized here, so the pending record alone causes the refusal.
    written.pendingEvidence.push_back(learnerEvidence(41));
    cases.push_back({written.encoded(), "Pending result in "});
    written.pendingEvidence.clear();
    // Now one outcome stands against a count of 0, with nothing pending: the other of the two
    // reasons to refuse, on its own.
    written.materializedOutcomeCount = 0;
    cases.push_back({written.encoded(), "Unmaterialized result in "});
    // The unmaterialized outcome is still in the object. The checkpoint stays without a refusal
    // because its key belongs to the learner's curriculum, whose results are not at risk.
    written.key = "a50.curriculum.beginning:first@1.0.0";
    cases.push_back({written.encoded(), "stays"});
    // Larger than any checkpoint a lesson reads back.
    cases.push_back({checkpointJSON(engineering) + std::string(InstalledLessonCheckpoint::byteLimit, ' '),
                     "Unclassified checkpoint: "});

    // One path serves all cases, so each document overwrites the one before and never leaves a
    // second checkpoint to disturb the counts.
    const std::string path = "SessionCheckpoints/case.json";
    for (const Case& c : cases) {
        writeFile(root / path, c.document);
        const std::string where = c.document.empty() ? "(empty)" : c.document.substr(0, 200);
        // When planning refuses, the exception leaves the lambda before the expectations inside it
        // run. The check after the lambda covers those cases, and it also fails if a case that
        // should pass was refused.
        const auto refusal = completeBackupRefusal([&] {
            const Plan plan = planned();
            const auto retired = pathsOf(plan.files);
            const bool isRetired = std::find(retired.begin(), retired.end(), path) != retired.end();
            const bool noted = std::find(plan.preservedItems.begin(), plan.preservedItems.end(),
                                         c.outcome + path) != plan.preservedItems.end();
            EXPECT_EQ(isRetired, c.outcome == "retired") << where;
            // A file is either retired or preserved with a hash, never both and never neither.
            EXPECT_EQ(plan.preservedHashes.contains(path), !isRetired) << where;
            if (c.outcome != "retired" && c.outcome != "stays") {
                EXPECT_TRUE(noted) << where;
            }
            // The root built by the fixture already yields three notes: one pack version, one
            // checkpoint and one evidence record. A case adds one more at most.
            EXPECT_EQ(plan.preservedItems.size(), 3u + (noted ? 1 : 0)) << where;
        });
        if (c.outcome.starts_with("Pending") || c.outcome.starts_with("Unmaterialized"))
            EXPECT_EQ(refusal, E::recoveryRequired(c.outcome + path)) << where;
        else
            EXPECT_EQ(refusal, std::nullopt) << where;
    }
}

// Decides version by version: a pack version is retired only if its identifier is an engineering
// one and it loads and is compatible. One bad version doesn't keep a good version of the same pack
// from being retired.
TEST_F(Retirement, RetiresOnlyEngineeringPackVersionsThatLoadAsTheirFolderSays) {
    const fs::path packs = root / "Packs";
    // Needs a newer application: loads, but is not compatible.
    writeRetirementPack(packs, "a50.execution.worldone", "2.0.0", std::nullopt, "9.0.0");
    // The index names a version other than the retired one.
    writeRetirementPack(packs, "a50.template.firstphrase", "1.0.0");
    writeRetirementPack(packs, "a50.template.firstphrase", "1.1.0");
    // A file missing from the pack makes version 1.1.0 fail to load, while 1.0.0 beside it stays
    // whole.
    fs::remove(packs / "a50.template.firstphrase/1.1.0/media/cover.png");
    // Not an engineering pack, although its name is close to one.
    writeRetirementPack(packs, "a50.acceptance.extra", "1.0.0");
    // The index points at the version that is not retired for each engineering pack, for example
    // a50.acceptance at 0.9.0 while 1.0.0 goes.
    writeFile(packs / "active.json",
              "{\"a50.acceptance\":\"0.9.0\",\"a50.curriculum.beginning\":\"1.0.0\","
              "\"a50.template.firstphrase\":\"1.1.0\",\"a50.execution.worldone\":\"2.0.0\"}");
    const Plan plan = planned();
    // Only packs whose indexed version is being retired are listed as active, so none is left here
    // although two versions are retired.
    EXPECT_TRUE(plan.activePackIDs.empty());
    // The pack notes come first, which makes the first three exactly those about packs.
    const std::vector<std::string> notes(plan.preservedItems.begin(), plan.preservedItems.begin() + 3);
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "Unclassified/corrupt pack version: a50.acceptance/0.9.0",
                         "Unclassified/corrupt pack version: a50.execution.worldone/2.0.0",
                         "Unclassified/corrupt pack version: a50.template.firstphrase/1.1.0"}));
    for (const std::string& path : pathsOf(plan.files))
        if (path.starts_with("Packs/")) {
            EXPECT_TRUE(path.starts_with("Packs/a50.acceptance/1.0.0/") ||
                        path.starts_with("Packs/a50.template.firstphrase/1.0.0/"))
                << path;
        }
    // The identifier must match exactly; a shared beginning is not enough.
    EXPECT_TRUE(plan.preservedHashes.contains("Packs/a50.acceptance.extra/1.0.0/pack.json"));
    EXPECT_FALSE(plan.preservedHashes.contains("Packs/active.json"));
}

// Retires an engineering MIDI file together with its JSON file, and only from its proper place
// under its proper name.
TEST_F(Retirement, RetiresEngineeringMIDIFilesOnlyWhileTheyLoad) {
    // The right digest in a subfolder, or with another extension, does not make a file engineering
    // content. Both files appear among the preserved ones below.
    writeFile(root / ("ImportedMIDI/Sub/" + midiDigest + ".mid"), "");
    writeFile(root / ("ImportedMIDI/" + midiDigest + ".txt"), "");
    EXPECT_EQ(pathsOf(planned().files).front(), "ImportedMIDI/" + midiDigest + ".json");

    // Damaged: the bytes no longer match their name, so the library refuses them.
    writeFile(root / ("ImportedMIDI/" + midiDigest + ".mid"), "MThd");
    const Plan plan = planned();
    // ImportedMIDI sorts before Packs, so a first path under Packs proves that no imported file is
    // left in the plan. The JSON file is intact but stays along with its damaged partner.
    EXPECT_TRUE(pathsOf(plan.files).front().starts_with("Packs/"));
    for (const std::string& name :
         {midiDigest + ".mid", midiDigest + ".json", midiDigest + ".txt", "Sub/" + midiDigest + ".mid"})
        EXPECT_TRUE(plan.preservedHashes.contains("ImportedMIDI/" + name)) << name;
    EXPECT_EQ(plan.preservedItems.size(), 3u); // no note for it
}

// Checks which evidence goes when a record names one pack and, optionally, a source pack.
TEST_F(Retirement, SplitsEvidenceByBothPackIDs) {
    struct Case {
        std::string packID;
        std::optional<std::string> sourcePackID;
        bool removed;
        bool noted;
    };
    // A record is removed only if its pack, and its source pack when it has one, are both
    // engineering packs. If just one of the two is, the record is kept with a note, whichever way
    // round they stand. If neither is, it is kept silently.
    const std::vector<Case> cases{
        {acceptancePack, std::nullopt, true, false},  {acceptancePack, "a50.execution.worldtwo", true, false},
        {acceptancePack, beginningPack, false, true}, {beginningPack, acceptancePack, false, true},
        {beginningPack, std::nullopt, false, false},  {"a50.acceptance.extra", std::nullopt, false, false}};
    // The last case refers to this pack, so the progress lists it as well.
    backup.progress.packs.push_back({"a50.acceptance.extra", "1.0.0"});
    backup.progress.evidence.clear();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Case i gets identifier 10 + i, so the third case, i = 2, is record 12 in the
        // expectations below.
        LearningEvidence e = learnerEvidence(static_cast<std::uint32_t>(10 + i));
        e.packID = cases[i].packID;
        e.sourcePackID = cases[i].sourcePackID;
        backup.progress.evidence.push_back(e);
    }
    const Plan plan = planned();
    std::vector<Uuid> removed;
    std::vector<std::string> notes;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].removed)
            removed.push_back(uuidNumber(static_cast<std::uint32_t>(10 + i)));
        if (cases[i].noted)
            notes.push_back("Cross-owned evidence preserved: " +
                            uuidNumber(static_cast<std::uint32_t>(10 + i)).text());
    }
    EXPECT_EQ(plan.evidenceIDs, removed);
    // Two of the six cases are removed, so four must be retained; no record may vanish from both
    // lists.
    EXPECT_EQ(plan.retainedEvidence.size() + removed.size(), cases.size());
    // Skips the notes on the pack version and the checkpoint that come from the fixture's root;
    // the rest concern evidence.
    EXPECT_EQ(std::vector<std::string>(plan.preservedItems.begin() + 2, plan.preservedItems.end()), notes);
}

// --- The whole retirement ---------------------------------------------------------------

TEST_F(Retirement, RemovesTheEngineeringContentAndKeepsEverythingElse) {
    // Planned before the run, because afterwards the files to compare with are gone.
    const Plan plan = planned();
    const auto before = snapshot(root);
    const RetirementReceipt receipt = retire();

    const auto all = allCases<Boundary>();
    // An uninterrupted run passes each boundary exactly once and in the order in which allCases
    // lists them. The resumption test depends on this, as it stops at each of them in turn.
    EXPECT_EQ(stores.reached, (std::vector<Boundary>(all.begin(), all.end())));
    const fs::path archiveFolder = archive();
    EXPECT_EQ(receipt.archivePath, archiveFolder.string());
    EXPECT_EQ(receipt.removedFiles, pathsOf(plan.files));
    EXPECT_EQ(receipt.removedEvidenceIDs, (std::vector<Uuid>{uuidNumber(2)}));
    EXPECT_EQ(receipt.removedDiagnosticIDs, (std::vector<Uuid>{uuidNumber(900)}));
    EXPECT_EQ(receipt.retainedEvidenceIDs, (std::vector<Uuid>{uuidNumber(1), uuidNumber(3)}));
    EXPECT_EQ(receipt.preservedFileHashes, plan.preservedHashes);
    EXPECT_EQ(receipt.preservedItems, plan.preservedItems);
    EXPECT_EQ(stores.attempts, (std::vector<Uuid>{uuidNumber(901)}));

    // The root: the retired files gone, the index rewritten, everything else as it was.
    auto expected = before;
    // The expected root is derived from the state before the run, so any loss or change beyond the
    // listed files shows up as a difference.
    for (const std::string& path : receipt.removedFiles)
        expected.erase(path);
    auto after = rootContent(root);
    EXPECT_EQ(contentsOf(root / "Packs/active.json"), "{\n  \"a50.curriculum.beginning\" : \"1.0.0\"\n}");
    // The index is compared as exact text above and then taken out of both maps, since it is the
    // one remaining file whose content is meant to change.
    expected.erase("Packs/active.json");
    after.erase("Packs/active.json");
    EXPECT_EQ(after, expected);
    EXPECT_FALSE(hasPendingJournal(root));

    // The archive: six files, each what it should hold.
    EXPECT_EQ(Files::names(archiveFolder),
              (std::vector<std::string>{"complete-backup.json", "diagnostic-store.json", "inventory.json",
                                        "preferences.plist", "receipt.json", "support-files.json"}));
    EXPECT_EQ(contentsOf(archiveFolder / "complete-backup.json"), backup.encodedData());
    // The receipt exists twice, in the archive and in the root, with the same bytes.
    EXPECT_EQ(contentsOf(archiveFolder / "receipt.json"),
              contentsOf(root / "learner-retirement-v1-receipt.json"));
    EXPECT_EQ(decodeReceipt(contentsOf(archiveFolder / "receipt.json")), receipt);
    const Journal journal = decodeJournal(contentsOf(archiveFolder / "inventory.json"));
    EXPECT_EQ(journal.files, plan.files);
    // The journal pins the archived backup by the digest of its encoded bytes, so a resume can
    // tell whether the archive is still the one committed.
    EXPECT_EQ(journal.backupSHA256, ContentHash::sha256Hex(backup.encodedData()));
    // These are the support file list, the diagnostic store and the preferences. The backup has
    // its own digest, and the receipt can't be among them because it is written after the journal.
    EXPECT_EQ(journal.sidecarHashes.size(), 3u);
    EXPECT_EQ(journal.sidecarHashes.at("preferences.plist"), ContentHash::sha256Hex("bplist00"));
    const auto supportFiles = nlohmann::json::parse(contentsOf(archiveFolder / "support-files.json"));
    EXPECT_EQ(supportFiles.size(), inventory(pristine).size());
    EXPECT_TRUE(stagingFolders().empty());

    // A finished retirement is not repeated: the stored receipt comes back and nothing is written.
    const auto finished = snapshot(root);
    // The equal snapshot shows that the second call makes no further archive folder; the equal
    // receipt includes the archive path of the first run.
    EXPECT_EQ(retire(), receipt);
    EXPECT_EQ(snapshot(root), finished);
}

TEST_F(Retirement, RefusesWithoutThePlayableBeginningCurriculumBeforeAnythingIsArchived) {
    // First refusal: the curriculum's files are installed, but the index doesn't name it.
    writeFile(root / "Packs/active.json", "{\"a50.acceptance\":\"1.0.0\"}");
    EXPECT_EQ(completeBackupRefusal([&] { retire(); }),
              E::recoveryRequired("Install the beginning curriculum before retirement"));
    // Second refusal: the index names the curriculum again, but with its cover gone it no longer
    // loads.
    fs::remove(root / "Packs/a50.curriculum.beginning/1.0.0/media/cover.png");
    writeFile(root / "Packs/active.json", "{\"a50.curriculum.beginning\":\"1.0.0\"}");
    EXPECT_EQ(completeBackupRefusal([&] { retire(); }),
              E::recoveryRequired("Install the beginning curriculum before retirement"));
    EXPECT_FALSE(fs::exists(root / "RetiredContent"));
    // Not even beforeArchive was reached, so the check comes ahead of the first boundary.
    EXPECT_TRUE(stores.reached.empty());
}

// Tries several reasons to refuse on one root and undoes each before the next, so the comparison
// at the end covers them all.
TEST_F(Retirement, RefusalsWhilePlanningChangeNothing) {
    const auto refusal = [&] { return completeBackupRefusal([&] { retire(); }); };
    writeFile(root / "SessionCheckpoints/engineering.json",
              checkpointJSON("a50.acceptance:check@1.0.0", 2, 1));
    EXPECT_EQ(refusal(), E::recoveryRequired("Unmaterialized result in SessionCheckpoints/engineering.json"));
    writeFile(root / "SessionCheckpoints/engineering.json", checkpointJSON("a50.acceptance:check@1.0.0"));

    // A link is refused even though it leads to a file inside the same data root.
    fs::create_symlink(root / "notes.txt", root / "ImportedMIDI/linked.mid");
    EXPECT_EQ(refusal(), E::unsafePath("ImportedMIDI/linked.mid"));
    fs::remove(root / "ImportedMIDI/linked.mid");

    // The backup does not reach its rehearsal: one of its files is altered.
    backup.files.front().data.push_back('x');
    // Only the backup in memory was altered, not the root, so the refusal comes from the backup's
    // own check of its files.
    EXPECT_EQ(refusal(), E::alteredFile(backup.files.front().path));
    EXPECT_FALSE(fs::exists(root / "RetiredContent"));
    EXPECT_TRUE(stagingFolders().empty());
    // Holds only if the test's own edits were fully undone and none of the refused runs wrote
    // anything.
    EXPECT_EQ(snapshot(root), snapshot(pristine));
}

// Covers a half-written temporary index from an interrupted write. It must neither count as
// something to preserve nor keep a journal from finishing.
TEST_F(Retirement, ALeftoverOfAnInterruptedIndexWriteNeverStrandsTheRetirement) {
    const std::string leftover = "Packs/.active.json.tmp-0123456789abcdef";
    writeFile(root / leftover, "{\"a50.acc");
    const RetirementReceipt receipt = retire();
    EXPECT_FALSE(hasPendingJournal(root));
    // If it were listed, the final check would demand a file that the retirement itself had
    // cleared away.
    EXPECT_FALSE(receipt.preservedFileHashes.contains(leftover));
    EXPECT_FALSE(fs::exists(root / leftover));

    // A journal written before the leftover was cleared first still lists it as preserved:
    // the resume that removes it does not then require it.
    reset();
    // Stopping here leaves a journal made without the leftover; the file and its entry are then
    // added by hand with a matching digest.
    retireUntil(Boundary::journalled);
    writeFile(root / leftover, "{\"a50.acc");
    editJournal(
        [&](Journal& journal) { journal.preservedHashes[leftover] = ContentHash::sha256Hex("{\"a50.acc"); });
    EXPECT_NO_THROW(resume());
    EXPECT_FALSE(hasPendingJournal(root));
}

TEST_F(Retirement, AFileNameThatIsNotUTF8IsRefusedBeforeAnythingIsArchived) {
    // The byte e9 followed by a full stop is not valid UTF-8, so JSON text could not carry this
    // name. Refusing during planning keeps such a name out of the archive and the journal.
    const std::string name = "SessionCheckpoints/caf\xe9.json";
    writeFile(root / name, "{}");
    EXPECT_EQ(completeBackupRefusal([&] { retire(); }), E::unsafePath(name));
    EXPECT_FALSE(fs::exists(root / "RetiredContent"));
    EXPECT_FALSE(hasPendingJournal(root));
    EXPECT_TRUE(stagingFolders().empty());
}

// --- Committing -------------------------------------------------------------------------

class RetirementCommit : public Retirement {
protected:
    // The encoded form of the backup as passed to commit(). It must be encoded again whenever a
    // test changes the backup, or the two would disagree.
    std::string bytes;
    Rehearsal rehearsal;

    void SetUp() override {
        Retirement::SetUp();
        bytes = backup.encodedData();
        // Rehearses what the encoded bytes decode to, not the object in memory, so the rehearsal
        // covers the form that ends up in the archive.
        rehearsal = rehearse(FullLearningBackup::decode(bytes), retirementAppVersion, retirementCapabilities);
    }
    std::optional<FullLearningBackupError>
    commitRefusal(Rehearsal given, const std::optional<Boundary>& stopAt = std::nullopt) {
        // Returns a refusal as a value. Stop and FileError are no refusals and pass through, which
        // is why the tests expect those two as exceptions.
        Operations operations = stores.operations();
        operations.boundaryReached = [&](Boundary boundary) {
            if (boundary == stopAt)
                throw Stop{};
        };
        // The folder name has to be an identifier, because a resume accepts no other name for an
        // archive.
        const fs::path archiveFolder = root / "RetiredContent" / Uuid::generate().text();
        return completeBackupRefusal([&] {
            commit(root, backup, bytes, std::move(given), archiveFolder, inventory(root), planned(),
                   retirementInputs(), operations);
        });
    }
};

TEST_F(RetirementCommit, TheRehearsalMustHaveSavedEveryEvidenceRecord) {
    ASSERT_EQ(rehearsal.evidence.size(), 3u);
    // Both incomplete copies share the staging folder of the original rehearsal, which is gone
    // once the first commit returns. The evidence check doesn't need the folder, but a rehearsal
    // meant to pass has to be made anew.
    Rehearsal partial = rehearsal;
    partial.evidence.pop_back();
    EXPECT_EQ(commitRefusal(partial), E::invalidFormat());
    Rehearsal none = rehearsal;
    none.evidence.clear();
    EXPECT_EQ(commitRefusal(none), E::invalidFormat());
    // Order and repetition do not matter.
    Rehearsal shuffled =
        rehearse(FullLearningBackup::decode(bytes), retirementAppVersion, retirementCapabilities);
    std::reverse(shuffled.evidence.begin(), shuffled.evidence.end());
    shuffled.evidence.push_back(shuffled.evidence.front());
    // Reaching beforeArchive means that the rehearsal was accepted; stopping there keeps the test
    // from writing an archive.
    EXPECT_THROW(commitRefusal(shuffled, Boundary::beforeArchive), Stop);
    EXPECT_FALSE(fs::exists(root / "RetiredContent"));
    EXPECT_TRUE(stagingFolders().empty()); // removed on every way out

    // A backup without evidence passes with a rehearsal that saved none.
    backup.progress.evidence.clear();
    // Encoded again after the evidence was cleared, so that the backup and its bytes agree.
    bytes = backup.encodedData();
    Rehearsal empty =
        rehearse(FullLearningBackup::decode(bytes), retirementAppVersion, retirementCapabilities);
    EXPECT_TRUE(empty.evidence.empty());
    EXPECT_THROW(commitRefusal(empty, Boundary::beforeArchive), Stop);
}

TEST_F(RetirementCommit, TheRehearsalMustHaveStagedEveryFile) {
    // Tampers with the staged files after a good rehearsal, to show that commit() looks at the
    // files themselves and not just at the evidence list.
    const fs::path staging = rehearsal.stagingFolder;
    // The index may be spaced and ordered differently, as long as its entries agree.
    writeFile(staging / "Packs/active.json",
              "{ \"a50.curriculum.beginning\" : \"1.0.0\",\n \"a50.acceptance\": \"1.0.0\" }");
    EXPECT_THROW(commitRefusal(rehearsal, Boundary::beforeArchive), Stop);

    // Each commit removes its staging folder, so every variation needs a rehearsal of its own.
    rehearsal = rehearse(FullLearningBackup::decode(bytes), retirementAppVersion, retirementCapabilities);
    // Valid JSON naming a version that exists in the root, yet one entry differs from the backup's
    // index: 0.9.0 instead of 1.0.0.
    writeFile(rehearsal.stagingFolder / "Packs/active.json",
              "{\"a50.curriculum.beginning\":\"1.0.0\",\"a50.acceptance\":\"0.9.0\"}");
    EXPECT_EQ(commitRefusal(rehearsal), E::alteredFile("Packs/active.json"));

    rehearsal = rehearse(FullLearningBackup::decode(bytes), retirementAppVersion, retirementCapabilities);
    writeFile(rehearsal.stagingFolder / "Packs/a50.curriculum.beginning/1.0.0/pack.json", "{}");
    EXPECT_EQ(commitRefusal(rehearsal), E::alteredFile("Packs/a50.curriculum.beginning/1.0.0/pack.json"));

    rehearsal = rehearse(FullLearningBackup::decode(bytes), retirementAppVersion, retirementCapabilities);
    // A missing file surfaces as a FileError from reading it, unlike a changed one, which is
    // refused as altered.
    fs::remove(rehearsal.stagingFolder / backup.files.back().path);
    EXPECT_THROW(commitRefusal(rehearsal), FileError);
    EXPECT_FALSE(fs::exists(root / "RetiredContent"));
    EXPECT_TRUE(stagingFolders().empty());
}

TEST_F(RetirementCommit, AJournalThatWouldNotReadBackIsNeverCommitted) {
    Plan plan = planned();
    // Added straight to the plan, because planning itself would already refuse a file with such a
    // name.
    plan.preservedItems.push_back("Unclassified checkpoint: caf\xe9.json"); // not UTF-8
    Operations operations = stores.operations();
    const auto refusal = completeBackupRefusal([&] {
        commit(root, backup, bytes, rehearsal, root / "RetiredContent" / Uuid::generate().text(),
               inventory(root), plan, retirementInputs(), operations);
    });
    EXPECT_EQ(refusal, E::invalidFormat());
    EXPECT_FALSE(hasPendingJournal(root));
    // Deleting from the stores has to wait for the journal: without one, nothing could finish or
    // explain a partial deletion.
    EXPECT_EQ(stores.evidence.size(), 3u);
    EXPECT_TRUE(stagingFolders().empty());
}

TEST_F(RetirementCommit, AnArchiveFileThatCannotBeReadBackLeavesNoJournal) {
    for (const char* name : {"complete-backup.json", "support-files.json", "inventory.json"}) {
        // The commit of the previous round removed the staging folder; the first round still has
        // the one from SetUp.
        if (!fs::exists(rehearsal.stagingFolder))
            rehearsal =
                rehearse(FullLearningBackup::decode(bytes), retirementAppVersion, retirementCapabilities);
        {
            // Set by any hooked operation on the journal's path, so it also catches a journal that
            // was written and then removed again.
            bool written = false;
            Files::FaultHookScope fault([&](FileOperation operation, const fs::path& path) {
                written = written || path == root / ".learner-retirement-v1.json";
                // Reads of the archive file after its write: the read-back.
                return operation == FileOperation::read && path.filename() == name &&
                               path.parent_path().parent_path() == root / "RetiredContent"
                           ? EIO
                           : 0;
            });
            // The hook lives only in this block, so the check for a pending journal below reads
            // the disk without faults.
            EXPECT_THROW(commitRefusal(rehearsal), FileError) << name;
            EXPECT_FALSE(written) << name;
        }
        EXPECT_FALSE(hasPendingJournal(root)) << name;
    }
    EXPECT_EQ(stores.evidence.size(), 3u);
    EXPECT_TRUE(stagingFolders().empty());
}

// --- Resuming ---------------------------------------------------------------------------

TEST_F(Retirement, StoppedAtEachBoundaryTheNextRunEndsLikeAnUninterruptedOne) {
    // The uninterrupted run serves as the yardstick. Its stores are copied because reset() refills
    // the shared ones.
    const RetirementReceipt reference = retire();
    const auto referenceRoot = rootContent(root);
    const RetirementStores referenceStores = stores;
    RetirementReceipt expected = timeless(reference);
    // Each archive folder gets a new identifier, so its path differs between runs and is left out
    // of the comparison, as are the times.
    expected.archivePath.clear();

    for (Boundary boundary : allCases<Boundary>()) {
        reset();
        retireUntil(boundary);
        const std::string where(toRaw(boundary));
        // beforeArchive is the only boundary ahead of the journal; from all the others the work
        // has to go forward from what the journal says.
        EXPECT_EQ(hasPendingJournal(root), boundary != Boundary::beforeArchive) << where;
        // The next start resumes a journal; without one, the retirement starts again.
        const RetirementReceipt receipt = hasPendingJournal(root) ? resume() : retire();
        RetirementReceipt compared = timeless(receipt);
        compared.archivePath.clear();
        EXPECT_EQ(compared, expected) << where;
        EXPECT_EQ(rootContent(root), referenceRoot) << where;
        EXPECT_EQ(stores.evidence, referenceStores.evidence) << where;
        EXPECT_EQ(stores.attempts, referenceStores.attempts) << where;
        EXPECT_EQ(contentsOf(fs::path(receipt.archivePath) / "receipt.json"),
                  contentsOf(root / "learner-retirement-v1-receipt.json"))
            << where;
    }
}

// Before each change, the folder holding the item about to change is swapped for a link to a
// copy of it elsewhere: the copy stays as it was, and a retirement reported done is the whole
// retirement.
TEST_F(Retirement, AFolderSwappedForALinkBeforeEachFileChangeNeverLeadsOutside) {
    // The changes made in a folder below the data root, by their place among all changes.
    std::vector<std::size_t> belowRoot;
    {
        // A first run without any link counts the changes. Those outside the folders below the
        // root are counted but not kept: if the second of three lies elsewhere, belowRoot holds 1
        // and 3.
        std::size_t mutations = 0;
        Files::FaultHookScope counter([&](FileOperation operation, const fs::path& path) {
            // The order of the conditions matters: the counter rises for each change before the
            // path is looked at, so the numbers match the place that PlantedLink counts to.
            if (isMutation(operation) && ++mutations && Files::isWithin(root, path.parent_path()))
                belowRoot.push_back(mutations);
            return 0;
        });
        retire();
    }
    const auto referenceRoot = rootContent(root);
    const auto referenceEvidence = stores.evidence;
    // Guards against a count that finds next to nothing, which would let the loop below pass
    // without testing much.
    ASSERT_GT(belowRoot.size(), 20u);
    std::size_t failed = 0;
    for (const std::size_t k : belowRoot) {
        reset();
        const std::string where = "link planted before mutation " + std::to_string(k);
        // The names carry k because reset() clears only the root, and folders of earlier rounds
        // would otherwise be in the way.
        PlantedLink link{k, root, folder / ("aside-" + std::to_string(k)),
                         folder / ("elsewhere-" + std::to_string(k))};
        bool retired = false;
        {
            Files::FaultHookScope plant(link.hook());
            try {
                retire();
                // Both outcomes are allowed: the run may refuse, or it may finish. What is checked
                // is that the copy outside stays untouched and that a finished run did all its
                // work.
                retired = true;
            } catch (const std::exception&) {
                ++failed;
            }
        }
        if (!link.swapped)
            continue;
        EXPECT_TRUE(link.untouched()) << where;
        if (retired) {
            // Everything but the planted link, which the retirement neither followed nor removed.
            const auto beyondLink = [&](const auto& item) {
                // The added slash keeps a sibling whose name merely begins the same way, such as
                // Packs/ab beside Packs/a, in the comparison.
                return item.first == *link.swapped || item.first.starts_with(*link.swapped + "/");
            };
            auto now = rootContent(root);
            auto expected = referenceRoot;
            std::erase_if(now, beyondLink);
            std::erase_if(expected, beyondLink);
            EXPECT_EQ(now, expected) << where;
            EXPECT_EQ(stores.evidence, referenceEvidence) << where;
        }
    }
    // At least one planted link must have stopped a run, which shows that the links really stood
    // in its way.
    EXPECT_GT(failed, 0u);
}

TEST_F(Retirement, AnAlteredArchiveStopsTheResumptionBeforeAnythingChanges) {
    retireUntil(Boundary::journalled);
    const fs::path archiveFolder = archive();
    const auto pending = snapshot(root);
    const auto refusal = [&] { return completeBackupRefusal([&] { resume(); }); };
    // Flips the lowest bit of the last byte, so a final '}' becomes '|'. The length stays the
    // same, so only a check of the content can notice it.
    const auto flipLastByte = [](const fs::path& path) {
        std::string text = contentsOf(path);
        text.back() = static_cast<char>(text.back() ^ 1);
        writeFile(path, text);
    };
    // The backup and the journal's copy identify the archive as a whole, so the refusal names the
    // folder. The other files, checked one by one by their hashes, are named themselves.
    for (const char* name : {"complete-backup.json", "inventory.json"}) {
        const std::string original = contentsOf(archiveFolder / name);
        flipLastByte(archiveFolder / name);
        EXPECT_EQ(refusal(), E::alteredFile(archiveFolder.string())) << name;
        writeFile(archiveFolder / name, original);
    }
    for (const char* name : {"support-files.json", "diagnostic-store.json", "preferences.plist"}) {
        const std::string original = contentsOf(archiveFolder / name);
        flipLastByte(archiveFolder / name);
        EXPECT_EQ(refusal(), E::alteredFile(name)) << name;
        writeFile(archiveFolder / name, original);
    }
    // The originals were written back, so equality shows that none of the refused resumptions
    // changed the root.
    EXPECT_EQ(snapshot(root), pending);
    EXPECT_EQ(stores.evidence.size(), 3u);
    EXPECT_NO_THROW(resume());
}

// Tries archive paths that lead to a complete, matching copy. editJournal() updates the copy as
// well, so only the path itself can be the reason for a refusal.
TEST_F(Retirement, AJournalMayNameOnlyAnArchiveFolderOfItsOwnDataRoot) {
    retireUntil(Boundary::journalled);
    const fs::path archiveFolder = archive();
    const std::string name = archiveFolder.filename().string();
    // The same identifier in lower case is not accepted: the folder name must have the exact
    // spelling that Uuid gives.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
    // A copy of the archive elsewhere would pass every check if it were read.
    Files::copyTree(archiveFolder, folder / "elsewhere");
    Files::copyTree(archiveFolder, root / "RetiredContent" / lower);
    Files::copyTree(archiveFolder, root / "RetiredContent" / "not-an-id");
    // In order: outside the root, wrong case, not an identifier, a trailing slash, a detour
    // through "..", and a relative path. The fourth and fifth lead to the true archive and are
    // refused all the same.
    for (const std::string& path :
         {(folder / "elsewhere").string(), (root / "RetiredContent" / lower).string(),
          (root / "RetiredContent" / "not-an-id").string(), (root / "RetiredContent" / name).string() + "/",
          (root / "RetiredContent/../RetiredContent" / name).string(), "RetiredContent/" + name}) {
        editJournal([&](Journal& journal) { journal.archivePath = path; });
        EXPECT_EQ(completeBackupRefusal([&] { resume(); }), E::unsafePath(path)) << path;
    }
    // Nor may it read an archive file from outside its archive folder.
    editJournal([&](Journal& journal) {
        journal.archivePath = archiveFolder.string();
        // From RetiredContent and the identifier below it, two steps up lead to notes.txt in the
        // root. The digest is the right one for that file, so only its location can stop the
        // resume.
        journal.sidecarHashes["../../notes.txt"] = ContentHash::sha256Hex("the learner's own");
    });
    EXPECT_THROW(resume(), FileError);
    EXPECT_EQ(stores.evidence.size(), 3u);
}

TEST_F(Retirement, RemovesOnlyFilesThatAreStillWhatWasPlannedAndSafelyNamed) {
    retireUntil(Boundary::journalled);
    // The unedited journal, used below to undo each edit before the next is made.
    const Journal committed = decodeJournal(contentsOf(root / ".learner-retirement-v1.json"));
    const auto refusal = [&] { return completeBackupRefusal([&] { resume(); }); };
    const std::string cover = "Packs/a50.acceptance/1.0.0/media/cover.png";

    // Edited since the plan: it stays.
    writeFile(root / cover, "edited");
    // The content no longer matches the plan, so it may be the learner's work. The resume stops
    // instead of deleting it.
    EXPECT_EQ(refusal(), E::conflictingFile(cover));
    EXPECT_EQ(contentsOf(root / cover), "edited");
    // Reached through a link: it stays too, and so does what the link leads to.
    fs::remove(root / cover);
    writeFile(folder / "real-cover.png", "cover of a50.acceptance");
    fs::create_symlink(folder / "real-cover.png", root / cover);
    EXPECT_EQ(refusal(), E::conflictingFile(cover));
    fs::remove(root / cover);
    // A link that leads nowhere is refused just the same, so a dangling link is not mistaken for a
    // file that is already gone.
    fs::create_symlink(folder / "missing", root / cover);
    EXPECT_EQ(refusal(), E::conflictingFile(cover));
    fs::remove(root / cover);
    EXPECT_TRUE(fs::exists(folder / "real-cover.png"));

    // The first is absolute, the second climbs out of Packs, and the third is nothing but a step
    // up. Each goes to the front of the list so that it is met before the planned files.
    for (const std::string path : {"/etc/hostname", "Packs/../notes.txt", ".."}) {
        editJournal([&](Journal& journal) {
            journal.files = committed.files;
            journal.files.insert(journal.files.begin(), FullBackupFile::make(path, bytesOf("")));
        });
        EXPECT_EQ(refusal(), E::unsafePath(path)) << path;
    }
    // Empty components are ignored and three dots are a name: these are removed or skipped.
    const std::string pack = "Packs/a50.acceptance/1.0.0/pack.json";
    editJournal([&](Journal& journal) {
        journal.files = committed.files;
        journal.files.insert(journal.files.begin(), FullBackupFile::make(".../x", bytesOf("")));
        // The same file is now listed twice, once with the doubled slash. Whichever entry comes
        // second finds it gone, which is no error, just as for a removal repeated after a stop.
        journal.files.insert(journal.files.begin(),
                             FullBackupFile::make("Packs//a50.acceptance/1.0.0/pack.json",
                                                  Files::readCapped(root / pack, 1 << 20)));
    });
    EXPECT_EQ(refusal(), std::nullopt);
    EXPECT_FALSE(fs::exists(root / pack));
    const auto receipt = readReceipt(root);
    ASSERT_TRUE(receipt.has_value());
    // The cover was already gone and is still listed.
    EXPECT_NE(std::find(receipt->removedFiles.begin(), receipt->removedFiles.end(), cover),
              receipt->removedFiles.end());
    EXPECT_EQ(contentsOf(root / "notes.txt"), "the learner's own");
}

// Breaks one final condition at a time. Each refusal must leave the journal pending, so that the
// same retirement can still be finished once the condition holds again.
TEST_F(Retirement, ChecksWhatMustRemainBeforeWritingTheReceipt) {
    retireUntil(Boundary::journalled);
    const Journal committed = decodeJournal(contentsOf(root / ".learner-retirement-v1.json"));
    const auto refusal = [&] { return completeBackupRefusal([&] { resume(); }); };

    // A preserved file that changed, or one named outside the data root.
    writeFile(root / "notes.txt", "changed");
    EXPECT_EQ(refusal(), E::alteredFile("notes.txt"));
    writeFile(root / "notes.txt", "the learner's own");
    // The file exists and its digest matches, so both the relative and the absolute path are
    // refused for leading outside the root.
    for (const std::string& path : {std::string("../outside.txt"), (folder / "outside.txt").string()}) {
        writeFile(folder / "outside.txt", "x");
        editJournal([&](Journal& journal) {
            journal.preservedHashes = committed.preservedHashes;
            journal.preservedHashes[path] = ContentHash::sha256Hex("x");
        });
        EXPECT_EQ(refusal(), E::unsafePath(path)) << path;
    }
    editJournal([&](Journal& journal) { journal.preservedHashes = committed.preservedHashes; });

    // The stores must hold what was kept and nothing that was removed; the runs above
    // deleted already, so the records are put back.
    stores.evidence = backup.progress.evidence;
    // Keeps the stores' own working operations, so that deleteEvidence can be put back after the
    // variant that does nothing.
    const auto deleteNothing = stores.operations();
    Operations operations = stores.operations();
    // The record to be removed is then still in the store, which the final check has to notice.
    operations.deleteEvidence = [](const std::vector<Uuid>&) {};
    EXPECT_EQ(completeBackupRefusal([&] { LearnerContentRetirement::resume(root, operations); }),
              E::invalidFormat());
    operations.deleteEvidence = deleteNothing.deleteEvidence;
    // Returns only the first record, so a record that should have been kept is missing.
    operations.fetchEvidence = [&] { return std::vector<LearningEvidence>{stores.evidence.front()}; };
    EXPECT_EQ(completeBackupRefusal([&] { LearnerContentRetirement::resume(root, operations); }),
              E::invalidFormat());
    operations.fetchEvidence = [&] {
        std::vector<LearningEvidence> changed = stores.evidence;
        // The right identifiers with one changed value: the retained records are compared in full,
        // not just by identifier.
        changed.back().noteAccuracy = 0.2;
        return changed;
    };
    EXPECT_EQ(completeBackupRefusal([&] { LearnerContentRetirement::resume(root, operations); }),
              E::invalidFormat());

    // The beginning curriculum must still be playable.
    editJournal([&](Journal& journal) { journal.appVersion = "0.1.0"; });
    EXPECT_EQ(refusal(), E::recoveryRequired("Production curriculum unavailable"));
    EXPECT_TRUE(hasPendingJournal(root));
    EXPECT_FALSE(fs::exists(root / "learner-retirement-v1-receipt.json"));
    // The index was already rewritten when the check failed. A resume therefore has to cope with
    // steps that were done before, as the last one here does.
    EXPECT_EQ(contentsOf(root / "Packs/active.json"), "{\n  \"a50.curriculum.beginning\" : \"1.0.0\"\n}");

    editJournal([&](Journal& journal) { journal.appVersion = committed.appVersion; });
    EXPECT_EQ(timeless(resume()).retainedEvidenceIDs, (std::vector<Uuid>{uuidNumber(1), uuidNumber(3)}));
    EXPECT_FALSE(hasPendingJournal(root));
}

// The running program keeps its lock file in the data root, held, for as long as it runs: a
// complete backup leaves it out, and a restore or a retirement neither moves, archives nor
// removes it, so a second copy started meanwhile still finds the data root held.
TEST_F(Retirement, TheRunningProgramsLockStaysHeldThroughBackupsRestoresAndRetirements) {
    const fs::path lockFile = root / std::string(DataRoot::lockName);
    // Held by this object until the test ends, just as the running program would hold it.
    const auto held = Files::FileLock::tryExclusive(lockFile);
    ASSERT_TRUE(held.has_value());
    // Device and inode tell whether it is still the same file, since a file replaced under the
    // same name would get past a check by path. lstat keeps a link put in its place from being
    // followed.
    const auto identity = [&] {
        struct stat status {};
        EXPECT_EQ(::lstat(lockFile.c_str(), &status), 0);
        return std::pair(status.st_dev, status.st_ino);
    };
    const auto original = identity();
    // Three things together: an ordinary file, the same file as at the start, and a second attempt
    // to lock it still failing.
    const auto stillHeld = [&] {
        return fs::is_regular_file(fs::symlink_status(lockFile)) && identity() == original &&
               !Files::FileLock::tryExclusive(lockFile).has_value();
    };

    const FullLearningBackup built = FullLearningBackup::build(root, retirementProgress(), {}, Instant{6});
    for (const FullBackupFile& file : built.files)
        EXPECT_EQ(file.path.find(DataRoot::lockName), std::string::npos) << file.path;
    // Checked as the retirement's rehearsal checks it: this root's song files are fixtures.
    built.restore(
        root, retirementAppVersion, retirementCapabilities, {}, [] {}, {}, true);
    // Zero means that the restore above left nothing unfinished behind.
    EXPECT_EQ(FullLearningBackup::recoverInterruptedRestores(
                  root, retirementAppVersion, retirementCapabilities, [](const LearningBackup&) {},
                  [](const PreferenceTexts&) {}),
              0);
    EXPECT_TRUE(stillHeld());

    EXPECT_EQ(std::ranges::count(inventory(root), std::string(DataRoot::lockName), &InventoryFile::path), 0);
    // Built again after the restore, so that the backup and the stores match the root that is
    // about to be retired.
    makeBackup();
    const RetirementReceipt receipt = retire();
    EXPECT_FALSE(receipt.preservedFileHashes.contains(std::string(DataRoot::lockName)));
    EXPECT_EQ(std::ranges::count(receipt.removedFiles, std::string(DataRoot::lockName)), 0);
    // The archived list of support files must not mention the lock either, as it describes the
    // learner's files and not the running program.
    EXPECT_EQ(contentsOf(archive() / "support-files.json").find(DataRoot::lockName), std::string::npos);
    EXPECT_TRUE(stillHeld());
}

TEST_F(Retirement, ADataRootWithoutAnIndexCannotBeResumed) {
    retireUntil(Boundary::journalled);
    fs::remove(root / "Packs/active.json");
    // The missing index is reported before anything is deleted from the stores, so the evidence is
    // still complete.
    EXPECT_THROW(resume(), FileError);
    EXPECT_EQ(stores.evidence.size(), 3u);
}

TEST_F(Retirement, RunsOnAWorkerThread) {
    // get() waits for the worker and hands over its receipt, or throws here what the worker threw.
    auto done = retireOnWorker(root, backup, retirementInputs(), stores.operations());
    const RetirementReceipt receipt = done.get();
    EXPECT_EQ(readReceipt(root), receipt);
    // Nothing is pending any more: there is no journal to read.
    EXPECT_THROW(resumeOnWorker(root, stores.operations()).get(), FileError);
}

} // namespace
} // namespace tonemoor
