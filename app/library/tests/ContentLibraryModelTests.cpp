/*
 * Checks the wording and the switches that the content library and the backup panel show. The
 * tests fill a RootState, a pack or a backup in memory, pass it to a static function and compare
 * the result with exact text, so no window, store or file takes part. One further test fixes which
 * packs a learning backup names and in what order. Tests that compare file sizes set the default
 * locale first, because the expected text is the English one.
 */
#include "app/library/BackupPanelModel.h"
#include "app/library/ContentLibraryModel.h"
#include "app/library/LearningBackupAssembly.h"
#include "app/state/RootState.h"
#include "app/testing/CourseFixtures.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace course_fixture;

// The default world matters because a pack's title is taken from its worlds: with it the title is
// "First steps", and an empty list gives the fixed title instead.
InstalledContentPack learnerPack(const std::string& id, const std::string& version = "1.0.0",
                                 std::vector<WorldDefinition> worlds = {world("w1", "First steps", {})}) {
    return pack(id, {}, std::move(worlds), {}, version);
}

TEST(ContentLibraryModel, ListsLearnerPacksWithTheirVersionsAndLeavesEngineeringPacksOut) {
    RootState state;
    InstalledContentPack engineering = learnerPack("tools", "1.0.0");
    // The engineering pack has a world and an entry in packVersions like the learner pack, so its
    // kind is what keeps it out of the list.
    engineering.pack.manifest.kind = ContentPackKind::engineering;
    InstalledContentPack noWorlds = learnerPack("extra", "2.1.0", {});
    state.installedPacks = {learnerPack("course", "1.2.0"), engineering, noWorlds};
    // There is no entry for "extra", which is how its version menu comes to be empty.
    state.packVersions = {{"course", {"1.0.0", "1.2.0"}}, {"tools", {"1.0.0"}}};

    const ContentLibraryModel model = ContentLibraryModel::build(state, std::nullopt);
    // Three packs go in and two come out, in the order of installedPacks.
    ASSERT_EQ(model.packs.size(), 2U);
    EXPECT_EQ(model.packs[0].packID, "course");
    EXPECT_EQ(model.packs[0].title, "First steps");
    EXPECT_EQ(model.packs[0].versionText, "Version 1.2.0");
    EXPECT_EQ(model.packs[0].versionMenuName, "Version, First steps");
    EXPECT_EQ(model.packs[0].versions, (std::vector<std::string>{"1.0.0", "1.2.0"}));
    // A pack without worlds is listed by a fixed title, and without versions its menu is empty.
    EXPECT_EQ(model.packs[1].title, "Additional lessons");
    EXPECT_EQ(model.packs[1].versionText, "Version 2.1.0");
    EXPECT_EQ(model.packs[1].versionMenuName, "Version, Additional lessons");
    EXPECT_TRUE(model.packs[1].versions.empty());
    EXPECT_FALSE(model.preview);
    EXPECT_FALSE(model.libraryIssue);

    // A pack of two worlds is named by both, as its install preview lists them.
    RootState twoWorlds;
    twoWorlds.installedPacks = {
        learnerPack("course", "1.0.0", {world("w0", "Your place at the A50", {}), world("w1", "First notes", {})})};
    const ContentLibraryModel both = ContentLibraryModel::build(twoWorlds, std::nullopt);
    ASSERT_EQ(both.packs.size(), 1U);
    EXPECT_EQ(both.packs[0].title, "Your place at the A50 \u00B7 First notes");
    EXPECT_EQ(ContentLibraryModel::previewCard(twoWorlds.installedPacks[0].pack, std::nullopt).worldTitles,
              both.packs[0].title);
}

TEST(ContentLibraryModel, TheEngineeringSectionFollowsTheToolsTheSwitchAndTheExample) {
    using Content = ContentLibraryModel::EngineeringPreview::Content;
    ContentPack example = learnerPack("a50.acceptance", "1.0.0").pack;
    example.manifest.kind = ContentPackKind::engineering;
    // One row of the table. `tools` and `showContent` are passed to build, `loaded` and
    // `exampleInstalled` decide what is put into the state, and `content` without a value means
    // that no engineering section may appear.
    struct Case {
        const char* name;
        bool tools;
        bool showContent;
        bool loaded;
        std::optional<std::string> error;
        bool exampleInstalled;
        bool toggleShown;
        std::optional<Content> content;
    };
    // The rows follow the conditions from the outermost inwards. The first has the content switch
    // on and the example loaded, yet shows nothing, because the tools are off; the second then
    // shows that the tools alone bring only the toggle.
    const std::vector<Case> cases{
        {"no tools: nothing, whatever is stored", false, true, true, std::nullopt, false, false,
         std::nullopt},
        {"tools, switch off: the toggle alone", true, false, true, std::nullopt, false, true, std::nullopt},
        {"still reading the example", true, true, false, std::nullopt, false, true, Content::loading},
        {"the example failed", true, true, false, "The pack could not be read.", false, true,
         Content::unavailable},
        {"a pack of the example's ID is installed", true, true, true, std::nullopt, true, true,
         Content::installed},
        {"the example's worlds", true, true, true, std::nullopt, false, true, Content::worlds},
    };
    for (const Case& c : cases) {
        RootState state;
        state.installedPacks = {learnerPack("course")};
        if (c.exampleInstalled)
            state.installedPacks.push_back(learnerPack("a50.acceptance", "0.9.0"));
        if (c.loaded)
            state.acceptancePreview = example;
        state.previewError = c.error;
        const ContentLibraryModel model =
            ContentLibraryModel::build(state, std::nullopt, {c.tools, c.showContent});
        EXPECT_EQ(model.showsEngineeringToggle, c.toggleShown) << c.name;
        // The toggle reads as on only when the tools are there too: in the first row the stored
        // switch is true and the toggle must still be off.
        EXPECT_EQ(model.engineeringToggleOn, c.tools && c.showContent) << c.name;
        // Stops the test if the two disagree, because the lines below dereference both.
        ASSERT_EQ(model.engineeringPreview.has_value(), c.content.has_value()) << c.name;
        if (!c.content)
            continue;
        EXPECT_EQ(model.engineeringPreview->content, *c.content) << c.name;
        EXPECT_EQ(model.engineeringPreview->error, c.error) << c.name;
        // The key joins ID and version with "@". It stays empty while the example is loading or
        // unavailable, as there is no loaded pack to take it from.
        EXPECT_EQ(model.engineeringPreview->packKey,
                  *c.content == Content::loading || *c.content == Content::unavailable
                      ? ""
                      : "a50.acceptance@1.0.0")
            << c.name;
        // An installed engineering pack is never listed, the example's ID or not.
        EXPECT_EQ(model.packs.size(), 1U) << c.name;
    }
}

TEST(ContentLibraryModel, OffersRecoveryOnlyForTheRestoreRecoveryProblem) {
    // The retry button is found from the issue's wording. The third row differs from the start of
    // the second only in its capitals and gets no button, so the match is case-sensitive; a change
    // to that sentence must be made on both sides.
    const struct {
        std::optional<std::string> issue;
        bool retry;
    } cases[] = {
        {std::nullopt, false},
        {"A restore needs recovery before content can open. Retained files: /data.", true},
        {"A Restore Needs Recovery", false},
        {"Finish the backup or restore before installing content.", false},
    };
    for (const auto& c : cases) {
        RootState state;
        state.libraryIssue = c.issue;
        const ContentLibraryModel model = ContentLibraryModel::build(state, std::nullopt);
        // Whatever the button does, the issue itself is passed on unchanged.
        EXPECT_EQ(model.libraryIssue, c.issue);
        EXPECT_EQ(model.showsRetryRecovery, c.retry) << c.issue.value_or("none");
    }
}

TEST(ContentLibraryModel, RepairRowsNameThePackVersionAndReason) {
    RootState state;
    state.activePackIssues = {{"course", "1.2.0", "a lesson file is missing"},
                              {"extra", "2.0.0", "bad digest"}};
    const ContentLibraryModel model = ContentLibraryModel::build(state, std::nullopt);
    // The line adds its own full stop after the reason, so reasons are stored without one: "bad
    // digest" becomes "bad digest. Choose a validated replacement". The rows keep the order of the
    // issues.
    EXPECT_EQ(
        model.repairLines,
        (std::vector<std::string>{
            "course 1.2.0 needs repair: a lesson file is missing. Choose a validated replacement in Content "
            "library.",
            "extra 2.0.0 needs repair: bad digest. Choose a validated replacement in Content library."}));
}

TEST(ContentLibraryModel, PreviewCountsTheContentAndSaysWhetherThePackCanJoin) {
    ContentPack pending =
        learnerPack("songs", "1.0.0", {world("a", "Alpha", {}), world("b", "Beta", {})}).pack;
    // Resizing fills the lists with default entries, which is enough for counting. The sizes 2, 3,
    // 4, 5 and 6 all differ, so two counts that changed places would show.
    pending.lessons.resize(3);
    pending.tracks.resize(4);
    pending.skills.resize(5);
    pending.manifest.assets.resize(6);

    // Without dependencies there is no activation line and the pack can be installed.
    ContentLibraryModel::Preview card = ContentLibraryModel::previewCard(pending, std::nullopt);
    EXPECT_EQ(card.title, "Validated pack preview");
    EXPECT_EQ(card.identity, "songs · version 1.0.0");
    EXPECT_EQ(card.counts, "2 worlds · 3 lessons · 4 tracks · 5 skills · 6 media assets");
    EXPECT_EQ(card.worldTitles, "Alpha · Beta");
    EXPECT_FALSE(card.activation);
    EXPECT_TRUE(card.installEnabled);

    // With dependencies that resolve, the check mark line.
    pending.manifest.dependencies = std::vector<PackDependency>{{"course", "1.0.0"}};
    // The course pack is not installed anywhere in this test. The card does not look for it but
    // takes the second argument as the verdict: no value means that nothing prevents joining, and
    // a text is the reason against it.
    card = ContentLibraryModel::previewCard(pending, std::nullopt);
    ASSERT_TRUE(card.activation);
    EXPECT_EQ(card.activation->symbol, "checkmark.circle");
    EXPECT_EQ(card.activation->text, "Required content is installed; this pack can join the curriculum.");
    EXPECT_FALSE(card.activation->warning);
    EXPECT_TRUE(card.installEnabled);

    // With a reason it cannot join, a warning and no install.
    card = ContentLibraryModel::previewCard(pending, "course 1.0.0 is not installed");
    ASSERT_TRUE(card.activation);
    EXPECT_EQ(card.activation->symbol, "exclamationmark.triangle");
    EXPECT_EQ(card.activation->text, "Cannot activate yet: course 1.0.0 is not installed");
    EXPECT_TRUE(card.activation->warning);
    // The same reason that turns the line into a warning also disables the install button, so the
    // two cannot disagree.
    EXPECT_FALSE(card.installEnabled);

    // A pack without worlds counts none and has an empty line of titles.
    pending.worlds.clear();
    card = ContentLibraryModel::previewCard(pending, std::nullopt);
    EXPECT_TRUE(card.counts.starts_with("0 worlds · "));
    EXPECT_EQ(card.worldTitles, "");

    // One of each, as every shipped pack has one world, reads in the singular.
    ContentPack single = learnerPack("one", "1.0.0", {world("a", "Alpha", {})}).pack;
    single.lessons.resize(1);
    single.tracks.resize(1);
    single.skills.resize(1);
    single.manifest.assets.resize(1);
    EXPECT_EQ(ContentLibraryModel::previewCard(single, std::nullopt).counts,
              "1 world · 1 lesson · 1 track · 1 skill · 1 media asset");
}

TEST(LearningBackupAssembly, ReferencesEveryInstalledAndEvidencedPackOnceInTextOrder) {
    // Given out of order on purpose, with two versions of "b", so that the result has to be sorted
    // and versions of one pack kept apart.
    const std::vector<InstalledContentPack> installed = {
        learnerPack("b", "1.9.0"), learnerPack("b", "1.10.0"), learnerPack("a-b", "1.0.0")};
    // The first record names b 1.9.0, which is installed too; "old" and "a" occur only in the
    // evidence. Three installed packs and three evidenced ones, less the one they share, make the
    // five expected below.
    std::vector<LearningEvidence> evidence = {take(1, "b", "s", "l", day(1), "1.9.0"),
                                              take(2, "old", "s", "l", day(2), "0.1.0"),
                                              take(3, "a", "s", "l", day(3), "1.0.0")};
    const LearningBackup backup = LearningBackupAssembly::makeLearningBackup(evidence, installed, day(9));
    EXPECT_EQ(backup.format, "a50-learning-backup");
    EXPECT_EQ(backup.version, 1);
    EXPECT_EQ(backup.createdAt, day(9));
    // Ordered by ID, then by version as text: "a" before "a-b", 1.10.0 before 1.9.0.
    EXPECT_EQ(backup.packs,
              (std::vector<LearningBackupPack>{
                  {"a", "1.0.0"}, {"a-b", "1.0.0"}, {"b", "1.10.0"}, {"b", "1.9.0"}, {"old", "0.1.0"}}));
    // Only the pack references are sorted; the records keep the order they were given in.
    EXPECT_EQ(backup.evidence, evidence);

    // An empty history still names every installed pack.
    EXPECT_EQ(LearningBackupAssembly::makeLearningBackup({}, installed, day(9)).packs.size(), 3U);
}

TEST(BackupPanelModel, ShowsTheRecoveryCardTheButtonsAndTheReview) {
    // Without a backup there is no review. The second argument alone says whether the backup
    // buttons are enabled.
    BackupPanelModel model = BackupPanelModel::build(std::nullopt, false, nullptr);
    EXPECT_FALSE(model.recoveryIssue);
    EXPECT_FALSE(model.backupsEnabled);
    EXPECT_FALSE(model.review);

    // The recovery card stands whatever else the panel shows, with or without a store.
    model = BackupPanelModel::build("The queue file could not be read.", false, nullptr);
    EXPECT_EQ(model.recoveryIssue, "The queue file could not be read.");
    EXPECT_FALSE(model.backupsEnabled);

    // The folder decides the count a file falls under: the two below Packs are pack or media
    // files, the one in ImportedMIDI is a music-library file. The contents add up to 1200 + 300 +
    // 1000 = 2500 bytes, shown as 2.5 kB.
    FullLearningBackup backup;
    backup.progress.evidence.resize(3);
    backup.files = {FullBackupFile::make("Packs/a/1.0.0/pack.json", Bytes(1200, 'x')),
                    FullBackupFile::make("Packs/a/1.0.0/song.mid", Bytes(300, 'y')),
                    FullBackupFile::make("ImportedMIDI/1.mid", Bytes(1000, 'z'))};
    // The default locale is process-wide, so it is set before the text is built and again in the
    // other tests that compare sizes.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    model = BackupPanelModel::build(std::nullopt, true, &backup);
    EXPECT_TRUE(model.backupsEnabled);
    ASSERT_TRUE(model.review);
    EXPECT_EQ(model.review->title, "Review complete backup");
    EXPECT_EQ(model.review->counts,
              "3 learning records · 2 pack/media files · 1 music-library file · 2.5 kB");
    EXPECT_EQ(model.review->caption,
              "Existing files with different contents will stop the restore. Your current "
              "versions and MIDI choices are preserved.");
}

TEST(BackupPanelModel, EachCountReadsInTheSingularForOneAndThePluralOtherwise) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The arguments are learning records, pack files, music-library files and bytes, in that
    // order.
    EXPECT_EQ(BackupPanelModel::reviewCounts(1, 1, 1, 0),
              "1 learning record · 1 pack/media file · 1 music-library file · 0 bytes");
    // Zero takes the plural, as 2 and 11 do; only exactly one is singular.
    EXPECT_EQ(BackupPanelModel::reviewCounts(0, 2, 11, 0),
              "0 learning records · 2 pack/media files · 11 music-library files · 0 bytes");
}

TEST(BackupPanelModel, SizesFollowTheFileManagersUnits) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_TRUE(BackupPanelModel::reviewCounts(0, 0, 0, 0).ends_with(" · 0 bytes"));
    // 999 is the last value before the first decimal unit, so it is still given in bytes.
    EXPECT_TRUE(BackupPanelModel::reviewCounts(0, 0, 0, 999).ends_with(" · 999 bytes"));
    // Units are powers of 1000: 300,000,000 bytes are 300.0 MB, where powers of 1024 would give
    // about 286.1.
    EXPECT_TRUE(BackupPanelModel::reviewCounts(0, 0, 0, 300'000'000).ends_with(" · 300.0 MB"));
}

} // namespace
} // namespace tonemoor
