// The packs the application ships, taken as the application takes them, and proven to be
// exactly what the course sources generate.

#include "content/tests/ShippedPacks.h"
#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/content/BundledCurriculum.h"
#include "core/content/ContentPackLibrary.h"
#include "core/content/ContentPackLoader.h"
#include "core/content/ContentValidator.h"
#include "core/content/CurriculumRegistry.h"
#include "core/model/A50RuntimeCompatibility.h"
#include "tools/content-generator/ContentGenerator.h"

#include <gtest/gtest.h>

#include <map>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using testing::loadShipped;
using testing::repository;
using testing::shippedPacks;

// Every file below a folder with its bytes, to prove that a second install changes nothing.
std::map<std::string, Bytes> snapshot(const fs::path& folder) {
    // Keys are relative paths with forward slashes, so two snapshots are equal only when the same
    // files hold the same bytes. Folders are skipped, so an empty one leaves no trace in the
    // result.
    std::map<std::string, Bytes> files;
    for (const auto& entry : Files::walk(folder))
        if (entry.kind == FileKind::file)
            files.emplace(entry.relativePath.generic_string(),
                          Files::readCapped(folder / entry.relativePath, 10'000'000));
    return files;
}

TEST(ShippedPacks, EachLoadsFromItsFolderWithoutWarningsAndFitsThisApplication) {
    for (const auto& entry : BundledCurriculum::includedPacks()) {
        SCOPED_TRACE(entry.folder);
        // Declared ahead of the macro because a variable made inside ASSERT_NO_THROW would end
        // with its block, and the checks below need the loaded pack. A failed load ends the whole
        // test, so later folders are then not tried.
        ContentPack pack;
        ASSERT_NO_THROW(pack = ContentPackLoader::loadDirectory(shippedPacks() / entry.folder));
        EXPECT_EQ(pack.manifest.id, entry.packID);
        EXPECT_EQ(pack.kind(), ContentPackKind::curriculum);
        EXPECT_TRUE(ContentValidator::warnings(pack, "pack.json").empty());
        EXPECT_NO_THROW(ContentPackLoader::checkCompatibility(
            pack, A50RuntimeCompatibility::appVersion(), A50RuntimeCompatibility::supportedCapabilities()));
    }
}

TEST(ShippedPacks, FormOneCurriculumTogetherAndWithThePacksBeforeEach) {
    const auto packs = loadShipped();
    // Each round adds one pack: the first alone, then the first two, up to the full list. The
    // order of includedPacks() therefore matters, and the traced count tells which prefix threw.
    for (std::size_t count = 1; count <= packs.size(); ++count) {
        SCOPED_TRACE(count);
        EXPECT_NO_THROW(CurriculumRegistry(std::vector<ContentPack>(packs.begin(), packs.begin() + count)));
    }
}

TEST(ShippedPacks, InstallIntoAnEmptyLibraryAndASecondInstallChangesNothing) {
    testing::TemporaryFolder library;
    const ContentPackLibrary packs(library.path(), A50RuntimeCompatibility::appVersion(),
                                   A50RuntimeCompatibility::supportedCapabilities());
    const auto first = BundledCurriculum::install(shippedPacks(), packs);
    // Stops on any other count, so the comparison with the second install can't pass merely
    // because both returned nothing.
    ASSERT_EQ(first.size(), 9u);
    EXPECT_EQ(packs.readIndex().size(), 9u);
    // Must be taken between the two installs, as this is the state the second one has to leave
    // untouched.
    const auto before = snapshot(library.path());

    const auto second = BundledCurriculum::install(shippedPacks(), packs);
    EXPECT_EQ(second, first);
    EXPECT_EQ(snapshot(library.path()), before);
}

TEST(ShippedPacks, AreExactlyWhatTheSourcesGenerate) {
    // repository() falls back to the working directory when TONEMOOR_SOURCE_DIR is unset, so
    // without that variable the test has to run from the source root.
    const auto generated =
        ContentGenerator::generate(ContentGenerator::FolderSourceFiles(repository() / "content"));
    testing::TemporaryFolder output;
    ContentGenerator::write(generated, output.path());
    for (const auto& entry : BundledCurriculum::includedPacks()) {
        SCOPED_TRACE(entry.folder);
        EXPECT_TRUE(
            ContentPackLibrary::sameFileContents(output / entry.folder, shippedPacks() / entry.folder));
    }
    // The loop compares one listed folder at a time on disk; this hands the generator the whole
    // Packs folder and expects an empty list, so a failure prints the entries that differ.
    EXPECT_EQ(ContentGenerator::differences(generated, shippedPacks()), std::vector<std::string>{});
}

TEST(ShippedPacks, HoldTheBytesEveryReleasedVersionOfTheirsShippedWith) {
    const auto released =
        ContentGenerator::readReleased(ContentGenerator::FolderSourceFiles(repository() / "content"));
    for (const auto& entry : BundledCurriculum::includedPacks()) {
        // folderDigest() takes a GeneratedPack, so the shipped folder is put into that form: its
        // name, its parsed pack and, from the loop below, its files as strings.
        ContentGenerator::GeneratedPack shipped{
            entry.folder, ContentPackLoader::loadDirectory(shippedPacks() / entry.folder), {}};
        for (const auto& [path, bytes] : Files::fileContents(shippedPacks() / entry.folder))
            shipped.files.emplace(path, std::string(bytes.begin(), bytes.end()));
        const std::string& version = shipped.pack.manifest.version;
        for (const auto& release : released) {
            // Only a release of the same pack and version is compared. A pack whose version has no
            // release yet matches nothing and passes; changed bytes under a released version fail.
            if (release.packID == entry.packID && release.version == version) {
                EXPECT_EQ(ContentGenerator::folderDigest(shipped), release.sha256)
                    << entry.folder << " ships " << entry.packID << " " << version
                    << ", which was released with other bytes: its version must rise";
            }
        }
    }
}

} // namespace
} // namespace tonemoor
