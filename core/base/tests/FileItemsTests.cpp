/*
 * Checks how Files classifies, lists and digests items on a real temporary folder. Links are
 * reported or refused as links and not followed, absence is kept apart from other failures, and a
 * digest reads no file above its limit. The last check injects a read error through a fault hook.
 */
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;
using testing::writeFile;

TEST(FileItems, TellsKindsWithoutFollowingLinks) {
    TemporaryFolder folder;
    writeFile(folder / "file", "x");
    fs::create_directory(folder / "folder");
    fs::create_directory_symlink(folder / "folder", folder / "link");
    ::mkfifo((folder / "fifo").c_str(), 0600);
    EXPECT_EQ(Files::itemKind(folder / "file"), FileKind::file);
    EXPECT_EQ(Files::itemKind(folder / "folder"), FileKind::folder);
    EXPECT_EQ(Files::itemKind(folder / "link"), FileKind::symbolicLink);
    EXPECT_EQ(Files::itemKind(folder / "fifo"), FileKind::other);
    EXPECT_EQ(Files::itemKind(folder / "missing"), std::nullopt);
    EXPECT_EQ(Files::itemKind(folder / "missing" / "deeper"), std::nullopt);
    EXPECT_THROW(Files::itemKind(folder / "file" / "inside"), FileError); // ENOTDIR is not absence

    // Names come back sorted, whatever order the file system gives.
    EXPECT_EQ(Files::listNames(folder.path()), (std::vector<std::string>{"fifo", "file", "folder", "link"}));
    writeFile(folder / "folder" / "B", "");
    writeFile(folder / "folder" / ".hidden", "");
    writeFile(folder / "folder" / "a", "");
    // The order is by byte value, '.' 46, 'B' 66, 'a' 97, and hidden names are included.
    EXPECT_EQ(Files::listNames(folder / "folder"), (std::vector<std::string>{".hidden", "B", "a"}));
    EXPECT_THROW(Files::listNames(folder / "missing"), FileError);
    EXPECT_THROW(Files::listNames(folder / "link"), FileError);
}

TEST(FileItems, DigestsFilesWithinALimit) {
    TemporaryFolder folder;
    // Three MiB, so that the digest has to cope with more than a small file.
    std::string contents(3 << 20, '\0');
    // i * 7 alone repeats every 256 bytes. Adding i / 4096 makes neighbouring 4096-byte blocks
    // differ, so a block read twice or left out would change the digest.
    for (std::size_t i = 0; i < contents.size(); ++i)
        contents[i] = static_cast<char>(i * 7 + i / 4096);
    writeFile(folder / "take.wav", contents);
    const std::string expected = ContentHash::sha256Hex(contents);
    // The limit is inclusive: a file of exactly that size is digested.
    EXPECT_EQ(Files::sha256Hex(folder / "take.wav", contents.size()), expected);

    // Gives the case of the FileError, or no value when the digest succeeds.
    const auto failure = [](const fs::path& path, std::uint64_t limit) -> std::optional<FileError::Case> {
        try {
            Files::sha256Hex(path, limit);
        } catch (const FileError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    };
    fs::create_symlink(folder / "take.wav", folder / "link.wav");
    fs::create_directory(folder / "folder");
    EXPECT_EQ(failure(folder / "take.wav", contents.size() - 1), FileError::Case::tooLarge);
    // With the largest limit, size cannot be the reason for these refusals.
    EXPECT_EQ(failure(folder / "link.wav", UINT64_MAX), FileError::Case::symbolicLink);
    EXPECT_EQ(failure(folder / "folder", UINT64_MAX), FileError::Case::notRegularFile);
    EXPECT_EQ(failure(folder / "missing.wav", UINT64_MAX), FileError::Case::notFound);

    // The hook answers with an error number to fail the call, or 0 to let it through. It stays in
    // force until the end of the test.
    Files::FaultHookScope fault(
        [](FileOperation operation, const fs::path&) { return operation == FileOperation::read ? EIO : 0; });
    EXPECT_EQ(failure(folder / "take.wav", UINT64_MAX), FileError::Case::failed);
}

} // namespace
} // namespace tonemoor
