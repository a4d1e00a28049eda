/*
 * Exercises the pack library and the included-curriculum installer on real files in a temporary
 * folder. writePack turns a PackRecipe into a pack folder, snapshot captures a folder tree so that
 * a test can show an operation changed nothing, and thrown returns an expected error for exact
 * comparison. LibraryTest supplies a library on an empty root, and IncludedCurriculumTest adds a
 * shipped folder with one pack for each included curriculum entry. Where timing matters, a
 * Files::FaultHookScope or a ChildInstall in a second process makes the competing change land at a
 * chosen file operation.
 */
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/content/BundledCurriculum.h"
#include "core/content/ContentPackLibrary.h"
#include "core/content/CurriculumRegistry.h"
#include "core/content/tests/ChildInstall.h"
#include "core/model/A50RuntimeCompatibility.h"
#include "core/model/tests/PackBuilder.h"
#include "core/records/FullLearningBackupError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::PackBuilder;
using testing::TemporaryFolder;
using testing::writeFile;

// A valid pack with one media file, written to a folder with the file declared truly.
struct PackRecipe {
    // The defaults let a test name only what matters to it, by position: {"a50.curriculum.chords",
    // "1.1.0", {}, "new art"} changes the media and keeps the usual attribution. Two recipes with
    // equal fields describe the same content, which the reinstall tests rely on.
    PackRecipe(std::string id_, std::string version_ = "1.0.0", std::vector<std::string> dependencies_ = {},
               std::string media_ = "cover art", std::string attribution_ = "Tonemoor course team",
               std::optional<ContentPackKind> kind_ = std::nullopt)
        : id(std::move(id_)), version(std::move(version_)), dependencies(std::move(dependencies_)),
          media(std::move(media_)), attribution(std::move(attribution_)), kind(kind_) {}

    std::string id;
    std::string version;
    std::vector<std::string> dependencies;
    std::string media;
    std::string attribution;
    std::optional<ContentPackKind> kind;
};

void writePack(const fs::path& folder, const PackRecipe& recipe) {
    PackBuilder builder;
    builder.pack.manifest.id = recipe.id;
    builder.pack.manifest.version = recipe.version;
    builder.pack.manifest.attribution = recipe.attribution;
    builder.pack.manifest.kind = recipe.kind;
    for (const auto& dependency : recipe.dependencies)
        builder.dependency(dependency);
    // Size and hash come from the same string that is written below, so the declaration matches
    // the file. The default "cover art" is declared as 9 bytes.
    builder.add(PackAsset{"cover", "media/cover.png", static_cast<std::int64_t>(recipe.media.size()),
                          ContentHash::sha256Hex(recipe.media)});
    fs::create_directories(folder);
    writeFile(folder / "media/cover.png", recipe.media);
    writeFile(folder / "pack.json", encodeJson(builder.pack));
}

// Every item below a folder with the bytes of each file: the whole state on disk.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> items;
    // A missing folder and an empty one both give an empty map, so comparing with an empty map
    // does not show whether the folder exists.
    if (!fs::exists(folder))
        return items;
    for (const auto& entry : Files::walk(folder)) {
        std::string bytes;
        // Anything other than a regular file is recorded with empty bytes, so a folder still shows
        // up by its path.
        if (entry.kind == FileKind::file) {
            std::ifstream in(folder / entry.relativePath, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        items[entry.relativePath.generic_string()] = bytes;
    }
    return items;
}

// E is named by the caller and F is deduced. An error of another type passes through, and no error
// at all ends in the logic_error, so either case fails the test instead of returning a value to
// compare.
template <class E, class F> E thrown(F&& operation) {
    try {
        operation();
    } catch (const E& error) {
        return error;
    }
    throw std::logic_error("the expected error was not thrown");
}

std::vector<std::string> ids(const std::vector<InstalledContentPack>& packs) {
    std::vector<std::string> result;
    for (const auto& p : packs)
        result.push_back(p.pack.manifest.id + "@" + p.pack.manifest.version);
    return result;
}

class LibraryTest : public ::testing::Test {
protected:
    // Each call gives a separate object on the same root, which lets a test act as a second start
    // of the program on the same files.
    ContentPackLibrary makeLibrary() const {
        return {temporary / "library", A50RuntimeCompatibility::appVersion(),
                A50RuntimeCompatibility::supportedCapabilities()};
    }
    fs::path source(const std::string& name) const { return temporary / "sources" / name; }
    fs::path written(const std::string& name, const PackRecipe& recipe) const {
        writePack(source(name), recipe);
        return source(name);
    }

    // Must be declared before library, whose initialiser uses its path; members are initialised in
    // declaration order and destroyed in reverse.
    TemporaryFolder temporary;
    ContentPackLibrary library = makeLibrary();
};

// ---------------------------------------------------------------------------------------
// Index and folder rules

TEST_F(LibraryTest, ReadsTheIndexWithinItsBoundAndRefusesDoubtfulOnes) {
    // The root does not exist yet: that reads as an empty index, not as an error.
    EXPECT_THAT(library.readIndex(), IsEmpty());
    fs::create_directories(library.root());
    library.writeIndex({{"a50.curriculum.pulse", "1.2.0"}});
    EXPECT_EQ(library.readIndex(), (ActivePackIndex{{"a50.curriculum.pulse", "1.2.0"}}));

    // Left without its closing brace so that padded can put spaces before it. The entry is 16
    // characters, so a size of 1,000,000 takes 999,983 spaces and one brace, and the text stays
    // valid JSON at any size from 17 up.
    const std::string entry = R"({"a50.x":"1.0.0")";
    const auto padded = [&](std::size_t size) {
        return entry + std::string(size - entry.size() - 1, ' ') + "}";
    };
    // Exactly one million bytes is still accepted; the first text in the loop below is one byte
    // longer and is refused.
    writeFile(library.root() / "active.json", padded(1'000'000));
    EXPECT_EQ(library.readIndex(), (ActivePackIndex{{"a50.x", "1.0.0"}}));

    for (const std::string& text :
         {padded(1'000'001), std::string(R"({"a50.x":1})"), std::string(R"({"A50.x":"1.0.0"})"),
          std::string(R"({"a50.x":"1.0"})"), std::string(R"(["a50.x"])"), std::string("{")}) {
        // After the oversized text come a version that is not a string, an ID with a capital
        // letter, a two-part version, an array in place of an object, and JSON that breaks off.
        // Each must give the same error.
        writeFile(library.root() / "active.json", text);
        EXPECT_EQ(thrown<ContentPackLibraryError>([&] { library.readIndex(); }),
                  ContentPackLibraryError::invalidIndex())
            << text.substr(0, 40);
        // The report lists problems of single packs, but an unreadable index leaves it nothing to
        // list from, so it throws as well.
        EXPECT_THAT(thrown<ContentPackLibraryError>([&] { library.activePackReport(); }).description(),
                    "The installed-pack index cannot be read safely.");
    }
}

TEST_F(LibraryTest, OrdersTheCurriculumFirstAndListsOnlyVersionFolders) {
    // Curriculum packs come in course order, not by name: pulse precedes independence here,
    // although it sorts after it. The other packs follow, sorted by ID.
    EXPECT_THAT(ContentPackLibrary::curriculumOrder({{"a50.extra.b", "1.0.0"},
                                                     {"a50.curriculum.pulse", "1.0.0"},
                                                     {"a50.extra.a", "1.0.0"},
                                                     {"a50.curriculum.beginning", "1.0.0"},
                                                     {"a50.curriculum.independence", "1.0.0"}}),
                ElementsAre("a50.curriculum.beginning", "a50.curriculum.pulse", "a50.curriculum.independence",
                            "a50.extra.a", "a50.extra.b"));

    const fs::path folder = library.root() / "a50.some.pack";
    for (const char* name : {"1.2.0", "1.10.0", ".tmp", "1.0"})
        fs::create_directories(folder / name);
    writeFile(folder / "notes", "");
    writeFile(folder / "2.0.0", "a file, not a folder");
    // The versions are sorted as text, so 1.10.0 comes before 1.2.0. The two-part 1.0, the hidden
    // folder and the plain file named 2.0.0 are left out.
    EXPECT_THAT(library.installedVersions("a50.some.pack"), ElementsAre("1.10.0", "1.2.0"));
    EXPECT_THAT(library.installedVersions("a50.absent.pack"), IsEmpty());
    // IDs and versions become parts of a path, so one that would climb out of the library folder
    // must be refused before it is used.
    EXPECT_EQ(thrown<ContentPackLibraryError>([&] { library.installedVersions("../escape"); }),
              ContentPackLibraryError::invalidIndex());
    EXPECT_EQ(thrown<ContentPackLibraryError>([&] { library.load("a50.some.pack", "../1.2.0"); }),
              ContentPackLibraryError::invalidIndex());
}

TEST_F(LibraryTest, NeverCountsALinkAsAVersionFolder) {
    const fs::path folder = library.root() / "a50.some.pack";
    fs::create_directories(folder / "1.0.0");
    fs::create_directories(temporary / "elsewhere" / "2.0.0");
    fs::create_directory_symlink(temporary / "elsewhere" / "2.0.0", folder / "2.0.0");
    // A relative target is resolved from the folder that holds the link, so this one leads to the
    // real 1.0.0 beside it. With the outside target above and the missing one below, it covers
    // three kinds of link that must not count.
    fs::create_directory_symlink("1.0.0", folder / "3.0.0");
    fs::create_symlink(folder / "missing", folder / "4.0.0");
    EXPECT_THAT(library.installedVersions("a50.some.pack"), ElementsAre("1.0.0"));
}

TEST_F(LibraryTest, GivesTheBytesOfEveryRegularFileBelowAFolder) {
    const fs::path folder = temporary / "contents";
    // The length is given because the constructor would otherwise stop at the zero byte and leave
    // just "a".
    const std::string binary("a\0b", 3);
    writeFile(folder / "pack.json", "{}");
    writeFile(folder / "media" / "cover.png", binary);
    writeFile(folder / ".hidden", "h");
    writeFile(folder / "deep" / "er" / "notes.txt", "");
    fs::create_directories(folder / "empty");
    fs::create_symlink(folder / "pack.json", folder / "alias.json");
    fs::create_directory_symlink(folder / "media", folder / "linked");
    // Opening a pipe for reading waits until something opens it for writing, so a walk that tried
    // to read this one would hang.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const fs::path link = temporary / "via-link";
    // The folder itself is reached through a link, which is followed; the links inside it are not,
    // so neither alias.json nor linked appears in the results.
    fs::create_directory_symlink(folder, link);

    const auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    EXPECT_EQ(ContentPackLibrary::fileContents(link),
              (std::map<std::string, Bytes>{{".hidden", bytes("h")},
                                            {"deep/er/notes.txt", {}},
                                            {"media/cover.png", bytes(binary)},
                                            {"pack.json", bytes("{}")}}));
    EXPECT_THAT(ContentPackLibrary::filePaths(link),
                ElementsAre(".hidden", "deep/er/notes.txt", "media/cover.png", "pack.json"));

    // A file that cannot be read fails the whole operation.
    Files::FaultHookScope fault([](FileOperation operation, const fs::path& path) {
        return operation == FileOperation::read && path.filename() == "cover.png" ? EIO : 0;
    });
    // The hook's EIO surfaces as a FileError whose path has its links resolved, hence the
    // canonical form of the folder here.
    EXPECT_EQ(thrown<FileError>([&] { ContentPackLibrary::fileContents(folder); }).path(),
              fs::canonical(folder) / "media" / "cover.png");
}

// ---------------------------------------------------------------------------------------
// Install and activation

TEST_F(LibraryTest, InstallsThroughAStagingCopyAndRefusesASecondCopy) {
    // Nothing has been installed and the root is still absent: both calls must answer with empty
    // results.
    EXPECT_THAT(library.activePacks(), IsEmpty());
    EXPECT_EQ(library.activePackReport(), ActivePackReport{});

    const auto installed = library.install(written("base", {"a50.test.base"}), true);
    EXPECT_EQ(installed.directory, library.root() / "a50.test.base" / "1.0.0");
    EXPECT_EQ(library.readIndex(), (ActivePackIndex{{"a50.test.base", "1.0.0"}}));
    EXPECT_EQ(ContentPackLibrary::filePaths(installed.directory),
              (std::vector<std::string>{"media/cover.png", "pack.json"}));
    EXPECT_EQ(ids(library.activePacks()), std::vector<std::string>{"a50.test.base@1.0.0"});

    // Taken after the first install, so the comparison below covers the index, the installed files
    // and any folder the refused attempt might leave.
    const auto before = snapshot(library.root());
    EXPECT_EQ(thrown<ContentPackLibraryError>([&] { library.install(source("base"), false); }),
              ContentPackLibraryError::alreadyInstalled("a50.test.base", "1.0.0"));
    EXPECT_EQ(snapshot(library.root()), before); // no staging folder left either
}

TEST_F(LibraryTest, RefusesAPackThatCouldNotBeActiveEvenWithoutActivating) {
    const auto folder = written("needy", {"a50.test.needy", "1.0.0", {"a50.test.base"}});
    // Activation is not asked for, yet the dependency is still checked against the packs that are
    // active now.
    const auto error = thrown<CurriculumRegistryError>([&] { library.install(folder, false); });
    EXPECT_EQ(error, CurriculumRegistryError::missingDependency("a50.test.needy", "a50.test.base"));
    // The refusal comes before anything is written: not even the library's own folder has been
    // made.
    EXPECT_FALSE(fs::exists(library.root()));

    library.install(written("base", {"a50.test.base"}), false); // installed, but not active
    // A dependency that is installed but inactive does not count, so the same install fails until
    // base is activated on the next line.
    EXPECT_THROW(library.install(folder, false), CurriculumRegistryError);
    library.activate("a50.test.base", "1.0.0");
    library.install(folder, false);
    // Clears the index while both pack folders stay in place, so the following activate calls test
    // activation alone, without an install.
    library.writeIndex({});
    const auto before = snapshot(library.root());
    EXPECT_EQ(thrown<CurriculumRegistryError>([&] { library.activate("a50.test.needy", "1.0.0"); }),
              CurriculumRegistryError::missingDependency("a50.test.needy", "a50.test.base"));
    EXPECT_EQ(snapshot(library.root()), before);

    library.activate("a50.test.base", "1.0.0");
    EXPECT_EQ(library.activate("a50.test.needy", "1.0.0").directory,
              library.root() / "a50.test.needy" / "1.0.0");
    EXPECT_EQ(ids(library.activePacks()),
              (std::vector<std::string>{"a50.test.base@1.0.0", "a50.test.needy@1.0.0"}));
}

TEST_F(LibraryTest, RechecksTheStagedCopyBesideTheActivePacks) {
    const auto folder = written("changing", {"a50.test.changing"});
    // The source changes after its own checks, while it is being copied: same ID and version,
    // but now needing a pack that is not there.
    bool changed = false;
    // Fires when the install makes its staging folder: by then the source has passed its first
    // checks, but its files have not been copied. The staged copy therefore holds the new content
    // and has to be checked again.
    Files::FaultHookScope hook([&](FileOperation operation, const fs::path& path) {
        if (!changed && operation == FileOperation::makeFolder &&
            path.filename().string().starts_with(".install-")) {
            // Set before the rewrite, so the hook acts once even if writing the pack leads back
            // into it.
            changed = true;
            writePack(folder, {"a50.test.changing", "1.0.0", {"a50.test.absent"}});
        }
        // Zero lets the operation go ahead; the hook only uses the moment and injects no failure.
        return 0;
    });
    EXPECT_EQ(thrown<CurriculumRegistryError>([&] { library.install(folder, true); }),
              CurriculumRegistryError::missingDependency("a50.test.changing", "a50.test.absent"));
    EXPECT_TRUE(changed);
    // The root may exist by now, but the failed install must have removed its staging folder and
    // left no index.
    EXPECT_EQ(snapshot(library.root()), (std::map<std::string, std::string>{}));
}

TEST_F(LibraryTest, ReportsABrokenActivePackAndTheOnesThatNeedIt) {
    library.install(written("base", {"a50.test.base"}), true);
    library.install(written("needy", {"a50.test.needy", "1.0.0", {"a50.test.base"}}), true);
    library.install(written("alone", {"a50.test.alone", "2.0.0"}), true);
    // Removes the folder behind the library's back, so the index still names a pack that is gone.
    fs::remove_all(library.root() / "a50.test.base");

    const auto report = library.activePackReport();
    // The needy pack is still listed because its own files load; it is missing only from
    // playablePackIDs, and its issue names the absent dependency. The unrelated pack stays
    // playable.
    EXPECT_EQ(ids(report.installed),
              (std::vector<std::string>{"a50.test.alone@2.0.0", "a50.test.needy@1.0.0"}));
    EXPECT_THAT(
        report.issues,
        ElementsAre(
            ActivePackIssue{"a50.test.base", "1.0.0", "Pack a50.test.base version 1.0.0 is not installed."},
            ActivePackIssue{"a50.test.needy", "1.0.0",
                            CurriculumRegistryError::missingDependency("a50.test.needy", "a50.test.base")
                                .description()}));
    EXPECT_EQ(report.playablePackIDs, std::set<std::string>{"a50.test.alone"});
    // In contrast to the report, activePacks gives no partial list: it throws on the same missing
    // pack.
    EXPECT_EQ(thrown<ContentPackLibraryError>([&] { library.activePacks(); }),
              ContentPackLibraryError::notInstalled("a50.test.base", "1.0.0"));
}

TEST_F(LibraryTest, RemovesStagingFoldersOnlyWhenNoInstallCanStillBeUsingThem) {
    library.install(written("base", {"a50.test.base"}), true);
    fs::path left;
    {
        // The child is held while writing its first staged file, so killing it leaves a
        // half-filled staging folder that no running process owns.
        testing::ChildInstall killed(library, written("killed", {"a50.test.killed"}));
        killed.kill();
        left = killed.staging();
    }
    ASSERT_TRUE(fs::is_directory(left));

    // While another copy of the program installs, no staging folder is taken, the leftover
    // included.
    testing::ChildInstall running(library, written("running", {"a50.test.running"}));
    ASSERT_TRUE(fs::is_directory(running.staging()));
    // The running child is held at a fixed point and writes nothing, so a difference in the later
    // snapshot can come only from the clean-up.
    const auto during = snapshot(library.root());
    makeLibrary().removeAbandonedStaging();
    EXPECT_EQ(snapshot(library.root()), during);

    ASSERT_TRUE(running.finish());
    EXPECT_EQ(ids(library.activePacks()),
              (std::vector<std::string>{"a50.test.base@1.0.0", "a50.test.running@1.0.0"}));
    EXPECT_FALSE(fs::exists(running.staging()));
    auto expected = snapshot(library.root());
    // Leaves out the dead install's items by their leading folder name. The clean-up must remove
    // exactly those and nothing else.
    std::erase_if(expected,
                  [&](const auto& item) { return item.first.starts_with(left.filename().string()); });
    makeLibrary().removeAbandonedStaging();
    EXPECT_EQ(snapshot(library.root()), expected);
    EXPECT_FALSE(fs::exists(left));
}

// ---------------------------------------------------------------------------------------
// Included curriculum

class IncludedCurriculumTest : public LibraryTest {
protected:
    // Runs after temporary, library and shipped have been initialised, so each included pack can
    // be written here at version 1.0.0 with default content.
    IncludedCurriculumTest() {
        for (const auto& entry : BundledCurriculum::includedPacks())
            ship(entry.folder, {entry.packID});
    }
    void ship(const std::string& folder, const PackRecipe& recipe) const {
        // writePack overwrites files but removes none, so the old folder goes first to keep strays
        // out of the new pack.
        fs::remove_all(shipped / folder);
        writePack(shipped / folder, recipe);
    }
    std::vector<std::string> activeIDs() const { return ids(library.activePacks()); }
    // Follows the order of includedPacks, so comparing with it checks the order of the results as
    // well as their content.
    static std::vector<std::string> nineAt(const std::string& version) {
        std::vector<std::string> result;
        for (const auto& entry : BundledCurriculum::includedPacks())
            result.push_back(std::string(entry.packID) + "@" + version);
        return result;
    }

    fs::path shipped = temporary / "Packs";
};

TEST_F(IncludedCurriculumTest, InstallsAllNineOnceAndChangesNothingTheSecondTime) {
    EXPECT_EQ(ids(BundledCurriculum::install(shipped, library)), nineAt("1.0.0"));
    EXPECT_EQ(library.readIndex().size(), 9u);
    EXPECT_EQ(activeIDs(), nineAt("1.0.0"));

    const auto before = snapshot(library.root());
    const auto again = BundledCurriculum::install(shipped, library);
    EXPECT_EQ(ids(again), nineAt("1.0.0"));
    // Index 3 is the fourth world. A pack that was already there is still returned with its
    // installed folder.
    EXPECT_EQ(again[3].directory, library.root() / "a50.curriculum.instrument" / "1.0.0");
    EXPECT_EQ(snapshot(library.root()), before);
}

TEST_F(IncludedCurriculumTest, FollowsTheNewerOfShippedAndActiveVersions) {
    // The learner already runs a newer world 4 that the application does not ship.
    library.install(written("learner", {"a50.curriculum.instrument", "2.0.0"}), true);
    BundledCurriculum::install(shipped, library);
    EXPECT_EQ(activeIDs()[3], "a50.curriculum.instrument@2.0.0");
    // The shipped 1.0.0 is not even copied in beside the newer version.
    EXPECT_THAT(library.installedVersions("a50.curriculum.instrument"), ElementsAre("2.0.0"));

    // A later release ships a newer world 3; the older one stays installed.
    ship("World03", {"a50.curriculum.chords", "1.1.0", {}, "new art"});
    const auto results = BundledCurriculum::install(shipped, library);
    EXPECT_EQ(ids(results)[2], "a50.curriculum.chords@1.1.0");
    EXPECT_EQ(activeIDs()[2], "a50.curriculum.chords@1.1.0");
    EXPECT_THAT(library.installedVersions("a50.curriculum.chords"), ElementsAre("1.0.0", "1.1.0"));

    // An installed included version that is not active, with an older one active, becomes active.
    library.writeIndex([&] {
        // Changes one entry of the current index, so the other eight packs stay active while
        // chords steps back to 1.0.0.
        auto index = library.readIndex();
        index["a50.curriculum.chords"] = "1.0.0";
        return index;
    }());
    BundledCurriculum::install(shipped, library);
    EXPECT_EQ(activeIDs()[2], "a50.curriculum.chords@1.1.0");
}

TEST_F(IncludedCurriculumTest, TwoCopiesOfTheProgramStartingTogetherBothEndWithTheCourseInstalled) {
    // Another copy of the program sharing the library installs the first pack of the course too,
    // and finishes while this copy is copying it, or just as this copy moves it into place.
    const auto& first = BundledCurriculum::includedPacks().front();
    for (const FileOperation landing : {FileOperation::write, FileOperation::rename}) {
        SCOPED_TRACE(std::string(toRaw(landing)));
        // Each round needs an empty library; otherwise the second would find the course installed
        // and copy nothing.
        fs::remove_all(library.root());
        fs::create_directories(library.root());
        // ChildInstall cannot be copied, so it is built in place. It returns once the child is
        // held in its own staging folder, and as the fork happens before the hook below is set,
        // the child never runs that hook.
        std::optional<testing::ChildInstall> other(std::in_place, library, shipped / first.folder);
        bool otherInstalled = false;
        {
            const Files::FaultHookScope meanwhile([&](FileOperation operation, const fs::path& path) {
                // This copy's own writes go into its staging folder; its move names the destination.
                const std::string within = path.lexically_relative(library.root()).native();
                // The check on other makes this fire once: after reset, later matching operations
                // pass straight through.
                if (other && operation == landing &&
                    within.starts_with(landing == FileOperation::write ? ".install-" : first.packID)) {
                    // finish waits for the child to exit, so the other copy's whole install lands
                    // inside this single file operation.
                    otherInstalled = other->finish();
                    other.reset();
                }
                return 0;
            });
            EXPECT_EQ(ids(BundledCurriculum::install(shipped, library)), nineAt("1.0.0"));
        }
        // Proves that the hook fired and the child succeeded; without it the test could pass with
        // no overlap at all.
        EXPECT_TRUE(otherInstalled);
        EXPECT_EQ(activeIDs(), nineAt("1.0.0"));
        for (const auto& entry : fs::directory_iterator(library.root()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".install-")) << entry.path();
    }
}

TEST_F(IncludedCurriculumTest, RefusesAChangedShippedCopyOfAnInstalledVersion) {
    BundledCurriculum::install(shipped, library);
    const auto before = snapshot(library.root());
    // Only the attribution differs, so pack.json changes while the file names stay the same. That
    // is why the expected message lists the same two files on both sides.
    ship("World05", {"a50.curriculum.flow", "1.0.0", {}, "cover art", "Tonemoor course team, revised"});

    const auto error = thrown<FullLearningBackupError>([&] { BundledCurriculum::install(shipped, library); });
    EXPECT_EQ(
        error,
        FullLearningBackupError::conflictingFile(
            "a50.curriculum.flow 1.0.0: installed content differs from bundled version; source files "
            "[\"media/cover.png\", \"pack.json\"], installed files [\"media/cover.png\", \"pack.json\"]"));
    EXPECT_EQ(snapshot(library.root()), before);
}

TEST_F(IncludedCurriculumTest, SetsAsideAChangedCopyOfAnInstalledVersionWholeAndInstallsTheShippedOne) {
    BundledCurriculum::install(shipped, library);
    const fs::path flow = library.root() / "a50.curriculum.flow" / "1.0.0";
    const auto learners = snapshot(flow);
    // An earlier start set aside a copy of this version already: both are kept.
    writeFile(temporary / "SetAside" / "a50.curriculum.flow" / "1.0.0" / "earlier.txt", "earlier");
    ship("World05", {"a50.curriculum.flow", "1.0.0", {}, "cover art", "Tonemoor course team, revised"});

    // Passing this object changes the outcome: a differing installed copy is moved below its
    // folder and recorded, where the call without it throws a conflict.
    SetAsidePacks setAside{temporary / "SetAside", {}};
    const auto results = BundledCurriculum::install(shipped, library, &setAside);
    // The plain version name is taken by the earlier copy, so the new one gets a number and
    // neither is overwritten.
    const fs::path aside = temporary / "SetAside" / "a50.curriculum.flow" / "1.0.0 (2)";
    EXPECT_EQ(setAside.copies, (std::vector<SetAsidePacks::Copy>{{"a50.curriculum.flow", "1.0.0", aside}}));
    EXPECT_EQ(snapshot(aside), learners);
    EXPECT_EQ(snapshot(temporary / "SetAside" / "a50.curriculum.flow" / "1.0.0").size(), 1u);
    EXPECT_EQ(ids(results), nineAt("1.0.0"));
    EXPECT_EQ(activeIDs(), nineAt("1.0.0"));
    EXPECT_TRUE(ContentPackLibrary::sameFileContents(flow, shipped / "World05"));

    // The next start finds nothing to set aside and changes nothing.
    const auto before = snapshot(temporary.path());
    SetAsidePacks again{temporary / "SetAside", {}};
    BundledCurriculum::install(shipped, library, &again);
    EXPECT_THAT(again.copies, IsEmpty());
    EXPECT_EQ(snapshot(temporary.path()), before);
}

TEST_F(IncludedCurriculumTest, AChangedCopyThatCannotBeSetAsideStaysWhereItIs) {
    BundledCurriculum::install(shipped, library);
    ship("World05", {"a50.curriculum.flow", "1.0.0", {}, "cover art", "Tonemoor course team, revised"});
    const auto before = snapshot(library.root());
    const auto learners = snapshot(library.root() / "a50.curriculum.flow" / "1.0.0");
    // Where the copy would go, a file stands in the way.
    writeFile(temporary / "SetAside" / "a50.curriculum.flow", "in the way");
    SetAsidePacks setAside{temporary / "SetAside", {}};
    // The copy needs a folder of this name, and the file standing there prevents it. The error
    // must come before the installed version is touched.
    EXPECT_THROW(BundledCurriculum::install(shipped, library, &setAside), FileError);
    EXPECT_THAT(setAside.copies, IsEmpty());
    EXPECT_EQ(snapshot(library.root()), before);

    // Once the way is clear, the copy is set aside and the shipped one takes its place.
    fs::remove(temporary / "SetAside" / "a50.curriculum.flow");
    // Reuses the same object after the failure; the count of one below shows that the failed
    // attempt left no entry in it.
    BundledCurriculum::install(shipped, library, &setAside);
    ASSERT_EQ(setAside.copies.size(), 1u);
    EXPECT_EQ(setAside.copies.front().folder, temporary / "SetAside" / "a50.curriculum.flow" / "1.0.0");
    EXPECT_EQ(snapshot(setAside.copies.front().folder), learners);
    EXPECT_EQ(activeIDs(), nineAt("1.0.0"));
}

TEST_F(IncludedCurriculumTest, SetsAsideACopyDamagedOnDiskWholeAndInstallsTheShippedOne) {
    // Each damage acts on the installed copy and covers a different way of being wrong: altered
    // bytes, a shortened or missing pack.json, and a file the pack does not declare.
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> damages = {
        {"an asset changed", [](const fs::path& copy) { writeFile(copy / "media/cover.png", "cover arT"); }},
        {"pack.json cut short",
         [](const fs::path& copy) { fs::resize_file(copy / "pack.json", 1000); }},
        {"pack.json gone", [](const fs::path& copy) { fs::remove(copy / "pack.json"); }},
        {"a file added", [](const fs::path& copy) { writeFile(copy / "notes.txt", "mine"); }},
    };
    // Installed once for all rounds. Each round ends with the shipped copy back in place, so the
    // next damage starts from an intact pack.
    BundledCurriculum::install(shipped, library);
    const fs::path expression = library.root() / "a50.curriculum.expression" / "1.0.0";
    for (std::size_t i = 0; i < damages.size(); ++i) {
        SCOPED_TRACE(damages[i].first);
        damages[i].second(expression);
        const auto damaged = snapshot(expression);
        // A new record for each round keeps the expected count at one, although the folder on disk
        // is shared by the rounds.
        SetAsidePacks setAside{temporary / "SetAside", {}};
        BundledCurriculum::install(shipped, library, &setAside);
        ASSERT_EQ(setAside.copies.size(), 1u);
        EXPECT_EQ(setAside.copies.front().packID, "a50.curriculum.expression");
        EXPECT_EQ(snapshot(setAside.copies.front().folder), damaged);
        EXPECT_EQ(activeIDs(), nineAt("1.0.0"));
        EXPECT_TRUE(ContentPackLibrary::sameFileContents(expression, shipped / "World07"));
    }
}

TEST_F(IncludedCurriculumTest, FailsOnADamagedInstalledCopyWithTheLoadersFindings) {
    BundledCurriculum::install(shipped, library);
    // The same 9 bytes in length as the original "cover art", so the size still matches and the
    // hash is the single finding. With no set-aside object the loader's error reaches the caller.
    writeFile(library.root() / "a50.curriculum.expression/1.0.0/media/cover.png", "cover arT");
    const auto error = thrown<ContentPackLoadError>([&] { BundledCurriculum::install(shipped, library); });
    ASSERT_EQ(error.errorCase(), ContentPackLoadError::Case::invalid);
    ASSERT_EQ(error.diagnostics().size(), 1u);
    EXPECT_EQ(error.diagnostics()[0].problem, "asset SHA-256 does not match");
}

TEST_F(IncludedCurriculumTest, RefusesAWrongKindOrIDBeforeChangingAnything) {
    // The first recipe has the right ID and the wrong kind, the second a wrong ID with no kind. In
    // both cases the other eight shipped packs are fine, and still none may be installed.
    for (const PackRecipe& recipe :
         {PackRecipe{"a50.curriculum.pulse", "1.0.0", {}, "art", "team", ContentPackKind::engineering},
          PackRecipe{"a50.curriculum.other"}}) {
        ship("World02", recipe);
        EXPECT_EQ(thrown<ContentPackLibraryError>([&] { BundledCurriculum::install(shipped, library); }),
                  ContentPackLibraryError::invalidIndex())
            << recipe.id;
        EXPECT_FALSE(fs::exists(library.root()));
    }
    // A kind stated as curriculum is accepted, just like the missing kind in the other tests.
    ship("World02", {"a50.curriculum.pulse", "1.0.0", {}, "art", "team", ContentPackKind::curriculum});
    EXPECT_EQ(ids(BundledCurriculum::install(shipped, library))[1], "a50.curriculum.pulse@1.0.0");
}

TEST_F(IncludedCurriculumTest, InstallsTheReleasedLastWorldBesideTheCurrentOne) {
    ship("World09", {"a50.curriculum.independence", "1.1.0"});
    fs::create_directories(shipped / "World09-1.0.0"); // no pack.json: the next place is used
    ship("Released/World09-1.0.0", {"a50.curriculum.independence", "1.0.0", {}, "old art"});

    const auto results = BundledCurriculum::install(shipped, library);
    // The result names the current version only; the released 1.0.0 is installed beside it without
    // becoming active, as the index shows.
    EXPECT_EQ(ids(results)[8], "a50.curriculum.independence@1.1.0");
    EXPECT_THAT(library.installedVersions("a50.curriculum.independence"), ElementsAre("1.0.0", "1.1.0"));
    EXPECT_EQ(library.readIndex().at("a50.curriculum.independence"), "1.1.0");

    // Now installed, the released copy is synced: a changed copy is a conflict.
    const auto before = snapshot(library.root());
    EXPECT_EQ(ids(BundledCurriculum::install(shipped, library))[8], "a50.curriculum.independence@1.1.0");
    EXPECT_EQ(snapshot(library.root()), before);
    // Same ID and version as the installed copy but different media, so the sync must refuse it.
    ship("Released/World09-1.0.0", {"a50.curriculum.independence", "1.0.0", {}, "new art"});
    EXPECT_EQ(
        thrown<FullLearningBackupError>([&] { BundledCurriculum::install(shipped, library); }).errorCase(),
        FullLearningBackupError::Case::conflictingFile);

    // The first place wins when it holds a pack; a broken release stops the install before any change.
    ship("World09-1.0.0", {"a50.curriculum.independence", "1.0.0", {}, "old art"});
    // The Released folder still holds the conflicting "new art", so success here shows that it is
    // no longer consulted once World09-1.0.0 has a pack.json.
    EXPECT_EQ(ids(BundledCurriculum::install(shipped, library))[8], "a50.curriculum.independence@1.1.0");
    // A file the pack does not declare makes it invalid when loaded, and the library must stay as
    // it was although the other packs are unchanged.
    writeFile(shipped / "World09-1.0.0/stray.txt", "");
    const auto intact = snapshot(library.root());
    EXPECT_EQ(thrown<ContentPackLoadError>([&] { BundledCurriculum::install(shipped, library); }).errorCase(),
              ContentPackLoadError::Case::invalid);
    EXPECT_EQ(snapshot(library.root()), intact);
}

} // namespace
} // namespace tonemoor
