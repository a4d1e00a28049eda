/*
 * Checks how environment variables become a runtime profile: the sizes accepted for a test window,
 * the ordinary folders, and the isolated profile under a test root. Each test describes its
 * environment as a map, which environmentOf() turns into the lookup that resolve() reads, so the
 * process's real variables play no part. The tests of roots use a temporary folder, because
 * resolving an absolute root creates it on disk.
 */
#include "app/platform/AppRuntimeProfile.h"

#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;
using testing::writeFile;

// The returned lookup owns the map, so it may outlive the argument. A missing name gives nullopt,
// while a name set to "" gives an empty string, and the tests use both.
EnvironmentLookup environmentOf(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end())
            return std::nullopt;
        return found->second;
    };
}

// Joins the pieces hexDigits() returns into one string, the form in which a digest stands in a
// storage identifier.
std::string digestText(const std::string& text) {
    std::string digits;
    for (const auto& pair : AppRuntimeProfile::hexDigits(ContentHash::sha256(text)))
        digits += pair;
    return digits;
}

TEST(AppRuntimeProfile, TestWindowSizesFollowTheirRules) {
    // The accepted rows show that empty parts around an x of either case are dropped
    // ("x1280xx860x" is 1280 and 860) and that one plus sign may lead a number. Exactly two parts
    // must remain, so "0x500x860" fails with three. The bounds are inclusive: 760 to 1800 wide and
    // 520 to 1200 high, with a row just outside each one.
    const std::vector<std::pair<std::string, std::optional<WindowSize>>> cases{
        {"1280x860", WindowSize{1280, 860}},
        {"1280X860", WindowSize{1280, 860}},
        {"x1280xx860x", WindowSize{1280, 860}},
        {"+1280x+860", WindowSize{1280, 860}},
        {"760x520", WindowSize{760, 520}},
        {"1800x1200", WindowSize{1800, 1200}},
        {"1280x860x600", std::nullopt},
        {"1280", std::nullopt},
        {"1280x", std::nullopt},
        {"1280 x 860", std::nullopt},
        {"759x860", std::nullopt},
        {"1801x860", std::nullopt},
        {"1280x519", std::nullopt},
        {"1280x1201", std::nullopt},
        {"-1280x860", std::nullopt},
        {"+-1280x860", std::nullopt},
        {"1280x860 ", std::nullopt},
        {"1280.0x860", std::nullopt},
        {"0x500x860", std::nullopt},
        {"99999999999x860", std::nullopt},
        {"", std::nullopt},
    };
    // The quotes make a trailing space or an empty text visible in a failure message.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(AppRuntimeProfile::parseTestWindow(text), expected) << '"' << text << '"';
}

TEST(AppRuntimeProfile, NormalProfileUsesTheXdgFolders) {
    const RuntimeProfile profile = AppRuntimeProfile::resolve(environmentOf({
        {"HOME", "/home/learner"},
        {"XDG_DATA_HOME", "/data/./home"},
        {"XDG_CONFIG_HOME", "/config"},
        {"TONEMOOR_TEST_WINDOW", "1280x860"}, // ignored without a test root
    }));
    EXPECT_FALSE(profile.isIsolated());
    EXPECT_EQ(profile.testRoot, std::nullopt);
    // The "." in "/data/./home" is gone, so the folder is normalised before the name is appended.
    EXPECT_EQ(profile.supportRoot, fs::path("/data/home/Tonemoor"));
    EXPECT_EQ(profile.storageIdentifier, AppRuntimeProfile::fallbackIdentifier);
    EXPECT_EQ(profile.testWindowSize, std::nullopt);
    EXPECT_EQ(profile.preferenceFile(profile.storageIdentifier),
              fs::path("/config/Tonemoor/local.tonemoor.Tonemoor.json"));
    // The default store folder must not lie beneath the support root; comparing the strings from
    // their start shows that.
    EXPECT_FALSE(profile.defaultStoreFolder.string().starts_with(profile.supportRoot.string()));

    // Unset or relative XDG folders fall back to the home folder's defaults.
    for (const auto& relative : std::vector<std::map<std::string, std::string>>{
             {{"HOME", "/home/learner"}},
             {{"HOME", "/home/learner"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", ""}}}) {
        const RuntimeProfile fallback = AppRuntimeProfile::resolve(environmentOf(relative));
        EXPECT_EQ(fallback.supportRoot, fs::path("/home/learner/.local/share/Tonemoor"));
        EXPECT_EQ(fallback.preferenceFolder, fs::path("/home/learner/.config/Tonemoor"));
    }
}

TEST(AppRuntimeProfile, OnlyAnAbsoluteTestRootIsolates) {
    TemporaryFolder folder;
    const fs::path workingFolder = fs::current_path();
    // A relative root that was created by mistake would land in the working folder, so the test
    // moves into an empty one and looks there at the end.
    fs::current_path(folder.path());
    // "~/x" counts as relative, since only a shell expands the tilde.
    for (const char* root : {"relative/folder", "", "./x", "~/x"}) {
        const RuntimeProfile profile = AppRuntimeProfile::resolve(
            environmentOf({{"HOME", "/home/learner"}, {"TONEMOOR_TEST_ROOT", root}}));
        EXPECT_FALSE(profile.isIsolated()) << root;
        EXPECT_EQ(profile.supportRoot, fs::path("/home/learner/.local/share/Tonemoor")) << root;
    }
    // The working folder belongs to the whole process, so it goes back before later tests run and
    // before the temporary folder is destroyed. The loop uses EXPECT, not ASSERT, so a failed
    // check still reaches this line.
    fs::current_path(workingFolder);
    EXPECT_TRUE(fs::is_empty(folder.path())); // nothing was created for a relative root
}

TEST(AppRuntimeProfile, TestRootIsStandardisedAndNamesItsOwnPreferenceDomain) {
    TemporaryFolder folder;
    const std::string base = folder.path().string();
    // Only the root varies between calls, so a difference between two profiles comes from the root
    // alone.
    const auto isolated = [&](const std::string& root) {
        return AppRuntimeProfile::resolve(environmentOf({{"HOME", "/home/learner"},
                                                         {"XDG_CONFIG_HOME", base + "/config"},
                                                         {"TONEMOOR_TEST_ROOT", root},
                                                         {"TONEMOOR_TEST_WINDOW", "1024x700"}}));
    };

    // Creating this path as spelt would need "a" to exist first. The ".." must therefore be
    // resolved in the text before any folder is made, which leaves "/b".
    const RuntimeProfile profile = isolated(base + "/a/../b");
    ASSERT_TRUE(profile.isIsolated());
    EXPECT_EQ(profile.testRoot, fs::path(base + "/b"));
    EXPECT_EQ(profile.supportRoot, fs::path(base + "/b"));
    EXPECT_TRUE(fs::is_directory(base + "/b"));
    EXPECT_FALSE(fs::exists(base + "/a")); // the folder made is the one named
    // The digest is taken of the standardised path, not of the text in the variable; otherwise
    // each spelling would get preferences of its own.
    EXPECT_EQ(profile.storageIdentifier,
              std::string(AppRuntimeProfile::debugPrefix) + digestText(base + "/b"));
    // A SHA-256 digest has 256 bits, at four bits a digit 64 digits.
    EXPECT_EQ(profile.storageIdentifier.size(), AppRuntimeProfile::debugPrefix.size() + 64);
    EXPECT_EQ(profile.preferenceFile(profile.storageIdentifier).parent_path(),
              fs::path(base + "/config/Tonemoor"));
    EXPECT_EQ(profile.testWindowSize, (WindowSize{1024, 700}));

    // The same root, however it is spelt, shares one domain; another root never does.
    EXPECT_EQ(isolated(base + "/b/").storageIdentifier, profile.storageIdentifier);
    EXPECT_EQ(isolated(base + "/./b").supportRoot, profile.supportRoot);
    EXPECT_NE(isolated(base + "/c").storageIdentifier, profile.storageIdentifier);
    EXPECT_TRUE(fs::is_directory(base + "/c/"));
}

TEST(AppRuntimeProfile, UncreatableTestRootIsAnErrorNotTheNormalProfile) {
    TemporaryFolder folder;
    writeFile(folder / "occupied", "a file where the root belongs");
    // The first root is itself a file and the second has a file as its parent, so neither can
    // become a folder.
    for (const fs::path& root : {folder / "occupied", folder / "occupied" / "below"}) {
        // Falling back here would let a run meant to be isolated work on the ordinary folders
        // under HOME.
        EXPECT_THROW(AppRuntimeProfile::resolve(
                         environmentOf({{"HOME", "/home/learner"}, {"TONEMOOR_TEST_ROOT", root.string()}})),
                     FileError)
            << root;
    }
}

} // namespace
} // namespace tonemoor
