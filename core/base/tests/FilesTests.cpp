/*
 * Checks the file layer on real temporary folders: capped reads, atomic writes, moves, walks,
 * copies and removals. Fault hooks are called before the system calls; a test uses them to fail a
 * chosen operation, to record what is called, or to change the folder at that very moment. The
 * first part works by path, the second through a held OpenFolder, whose operations must stay below
 * it even when a folder is swapped for a link midway. After a failure, the tests compare contents
 * and listings to show that nothing was lost or left behind.
 */
#include "core/base/Files.h"
#include "core/base/tests/PlantedLinks.h"
#include "core/base/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// The parent folder must exist already; testing::writeFile, used further down, makes it.
void writeFile(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

// Reads through Files with a cap of 1 MiB and follows a link at the end of the path. A hook that
// fails opens or reads would hit it too, so faults on those are ended before it is called.
std::string contentsOf(const fs::path& path) {
    const Bytes bytes = Files::readCapped(path, 1 << 20);
    return std::string(bytes.begin(), bytes.end());
}

// One line for each item in walk order, with "/" after a folder and "@" after a link, so a
// comparison covers names, kinds and order at once.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> result;
    for (const FileEntry& entry : Files::walk(folder))
        result.push_back(entry.relativePath.string() + (entry.kind == FileKind::folder         ? "/"
                                                        : entry.kind == FileKind::symbolicLink ? "@"
                                                                                               : ""));
    return result;
}

// Gives the case of the FileError that the operation throws. Other exceptions pass through and
// fail the test. If nothing is thrown, the failure is recorded here, because the value returned
// below could happen to match the expected one.
template <class Operation> FileError::Case failureCase(Operation operation) {
    try {
        operation();
    } catch (const FileError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no FileError";
    return FileError::Case::failed;
}

// Fails every call of one operation on paths whose file name contains `fragment`.
Files::FaultHook failing(FileOperation operation, std::string fragment = {}) {
    // The empty default fragment is found in every name, so it fails the operation on all paths.
    // Both values are captured by copy because the hook outlives this call.
    return [operation, fragment](FileOperation called, const fs::path& path) {
        return called == operation && path.filename().string().find(fragment) != std::string::npos ? EIO : 0;
    };
}

TEST(Files, CappedReadAcceptsTheLimitAndRefusesOneByteMore) {
    TemporaryFolder folder;
    writeFile(folder / "exact", std::string(1000, 'x'));
    writeFile(folder / "over", std::string(1001, 'x'));
    writeFile(folder / "empty", "");
    // Both readers treat the limit as inclusive, so 1000 bytes pass at 1000 and 1001 do not.
    EXPECT_EQ(Files::readCapped(folder / "exact", 1000).size(), 1000u);
    EXPECT_EQ(Files::readOutsideFile(folder / "exact", 1000).size(), 1000u);
    EXPECT_EQ(failureCase([&] { Files::readCapped(folder / "over", 1000); }), FileError::Case::tooLarge);
    EXPECT_EQ(failureCase([&] { Files::readOutsideFile(folder / "over", 1000); }), FileError::Case::tooLarge);
    // A limit of zero is a real limit: it admits an empty file and nothing else.
    EXPECT_TRUE(Files::readCapped(folder / "empty", 0).empty());
    EXPECT_EQ(failureCase([&] { Files::readCapped(folder / "exact", 0); }), FileError::Case::tooLarge);
}

TEST(Files, ReadFailuresNameTheFileAndKeepTheSystemText) {
    TemporaryFolder folder;
    try {
        Files::readCapped(folder / "missing.json", 10);
        FAIL();
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorCase(), FileError::Case::notFound);
        // The whole message is pinned: the full path in quotes, what failed, and the system's own
        // text in brackets.
        EXPECT_EQ(error.description(), "The file \"" + (folder / "missing.json").string() +
                                           "\" could not be opened. (No such file or directory)");
        EXPECT_EQ(error.systemCode(), ENOENT);
    }
    // A folder can be opened for reading on POSIX systems, so its kind has to be checked
    // separately.
    fs::create_directory(folder / "pack.json");
    EXPECT_EQ(failureCase([&] { Files::readOutsideFile(folder / "pack.json", 10); }),
              FileError::Case::notRegularFile);
}

// A plain open of a FIFO for reading blocks until a writer appears. None ever does here, so a
// reader that waits would hang the test.
TEST(Files, FIFOIsRefusedWithoutWaitingForAWriter) {
    TemporaryFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(failureCase([&] { Files::readOutsideFile(folder / "pipe", 10); }),
              FileError::Case::notRegularFile);
    EXPECT_EQ(failureCase([&] { Files::readCapped(folder / "pipe", 10); }), FileError::Case::notRegularFile);
}

TEST(Files, OutsideFilesAreNeverReachedThroughALink) {
    TemporaryFolder folder;
    writeFile(folder / "real.mid", "MThd");
    fs::create_symlink(folder / "real.mid", folder / "link.mid");
    // The target is a good file within the limit, so the link alone is the reason for the refusal.
    EXPECT_EQ(failureCase([&] { Files::readOutsideFile(folder / "link.mid", 10); }),
              FileError::Case::symbolicLink);
    EXPECT_EQ(contentsOf(folder / "link.mid"), "MThd"); // own files may be links
}

TEST(Files, ExaminesItemsWithoutFollowingLinks) {
    TemporaryFolder folder;
    writeFile(folder / "tool", "#!");
    // Execute permission for the group alone is enough for the item to count as executable.
    fs::permissions(folder / "tool", fs::perms::group_exec, fs::perm_options::add);
    fs::create_symlink(folder / "missing", folder / "dangling");
    fs::create_directory(folder / "sub");
    struct Row {
        const char* name;
        std::optional<FileStatus> status;
        bool exists;
    };
    // Size is given for files, 2 bytes for "#!", and is 0 for links and folders. A dangling link
    // exists as an item though its target does not. A path below a plain file counts as absent.
    for (const Row& row : {Row{"tool", FileStatus{FileKind::file, 2, true}, true},
                           Row{"dangling", FileStatus{FileKind::symbolicLink, 0, false}, true},
                           Row{"sub", FileStatus{FileKind::folder, 0, false}, true},
                           Row{"missing", std::nullopt, false}, Row{"tool/below", std::nullopt, false}}) {
        EXPECT_EQ(Files::examine(folder / row.name), row.status) << row.name;
        EXPECT_EQ(Files::exists(folder / row.name), row.exists) << row.name;
    }

    // What cannot be examined for another reason may still be there.
    Files::FaultHookScope fault(failing(FileOperation::status));
    // The two calls resolve the same doubt differently: examine has no status to give, while
    // exists answers true, so a caller does not take an unreadable path for a free one.
    EXPECT_EQ(Files::examine(folder / "tool"), std::nullopt);
    EXPECT_TRUE(Files::exists(folder / "missing"));
}

TEST(Files, AtomicWriteGoesThroughAHiddenTemporaryFile) {
    TemporaryFolder folder;
    std::vector<fs::path> opened;
    {
        // Returns 0 each time, so the writes go through unchanged and the hook just records the
        // paths opened.
        Files::FaultHookScope spy([&](FileOperation operation, const fs::path& path) {
            if (operation == FileOperation::open)
                opened.push_back(path);
            return 0;
        });
        Files::writeAtomically(folder / "index.json", std::string_view("{}"));
        // The second write replaces an existing file; the first had nothing to replace.
        Files::writeAtomically(folder / "index.json", std::string_view("{\"a\":1}"));
    }
    EXPECT_EQ(contentsOf(folder / "index.json"), "{\"a\":1}");
    EXPECT_EQ(listing(folder.path()), std::vector<std::string>{"index.json"});
    ASSERT_FALSE(opened.empty());
    // The temporary file lies in the target's own folder, since a rename cannot cross file
    // systems.
    EXPECT_EQ(opened.front().parent_path(), folder.path());
    EXPECT_TRUE(opened.front().filename().string().starts_with(".index.json")) << opened.front();
}

TEST(Files, FailedAtomicWriteLeavesThePreviousFileWhole) {
    // These are the steps of a write in order. A failure at each of them must leave the old
    // contents and remove the temporary file.
    for (const FileOperation operation :
         {FileOperation::open, FileOperation::write, FileOperation::sync, FileOperation::rename}) {
        TemporaryFolder folder;
        Files::writeAtomically(folder / "state.json", std::string_view("old"));
        {
            // The temporary name contains the target's name, so the fragment matches both.
            Files::FaultHookScope fault(failing(operation, "state.json"));
            EXPECT_THROW(Files::writeAtomically(folder / "state.json", std::string_view("new")), FileError)
                << toRaw(operation);
        }
        EXPECT_EQ(contentsOf(folder / "state.json"), "old") << toRaw(operation);
        EXPECT_EQ(listing(folder.path()), std::vector<std::string>{"state.json"}) << toRaw(operation);
    }
}

TEST(Files, AtomicWriteInPiecesJoinsThemOrKeepsThePreviousFile) {
    TemporaryFolder folder;
    // The callback supplies the contents piece by piece, and the file is put in place after it
    // returns.
    Files::writeAtomicallyInPieces(folder / "state.json", [](const Files::PieceWriter& write) {
        write("{\"a\"");
        write(":1}");
    });
    EXPECT_EQ(contentsOf(folder / "state.json"), "{\"a\":1}");
    EXPECT_THROW(Files::writeAtomicallyInPieces(folder / "state.json",
                                                [](const Files::PieceWriter& write) {
                                                    // The first piece has been handed over when the
                                                    // source throws. The exception must reach the caller
                                                    // unchanged, with the half-written file gone.
                                                    write("half");
                                                    throw std::runtime_error("source failed");
                                                }),
                 std::runtime_error);
    EXPECT_EQ(contentsOf(folder / "state.json"), "{\"a\":1}");
    EXPECT_EQ(listing(folder.path()), std::vector<std::string>{"state.json"});
}

// Clears what an interrupted write may leave behind. It has to be strict, because a similar name
// may belong to another file.
TEST(Files, RemovesOnlyTheTemporariesOfTheNamedFile) {
    TemporaryFolder folder;
    // A leftover is the target's hidden name, ".tmp-" and exactly 16 lower-case hex digits. The
    // first two names fit; the others are the file itself, a suffix too short, one in upper case,
    // and another file's temporary.
    for (const char* name :
         {".state.json.tmp-0123456789abcdef", ".state.json.tmp-fedcba9876543210", "state.json",
          ".state.json.tmp-0123", ".state.json.tmp-0123456789ABCDEF", ".other.json.tmp-0123456789abcdef"})
        testing::writeFile(folder / name, "x");
    EXPECT_EQ(Files::removeWriteLeftovers(folder / "state.json"), 2u);
    EXPECT_EQ(listing(folder.path()),
              (std::vector<std::string>{".other.json.tmp-0123456789abcdef", ".state.json.tmp-0123",
                                        ".state.json.tmp-0123456789ABCDEF", "state.json"}));
    // A missing folder has no leftovers, which is not an error.
    EXPECT_EQ(Files::removeWriteLeftovers(folder / "missing/state.json"), 0u);
}

TEST(Files, AtomicWriteSynchronisesAsMuchAsItsDurabilityAsks) {
    // The file is synchronised before the folder: its contents must be on disk before the folder
    // entry that the rename makes permanent.
    const std::vector<std::pair<WriteDurability, std::vector<std::string>>> cases = {
        {WriteDurability::full, {"file", "folder"}},
        {WriteDurability::contentsOnly, {"file"}},
        {WriteDurability::none, {}},
    };
    for (const auto& [durability, expected] : cases) {
        TemporaryFolder folder;
        std::vector<std::string> synchronised;
        {
            Files::FaultHookScope spy([&](FileOperation operation, const fs::path& path) {
                // The hook sees the path of the item being synchronised, which tells the folder
                // from the temporary file.
                if (operation == FileOperation::sync)
                    synchronised.push_back(path == folder.path() ? "folder" : "file");
                return 0;
            });
            Files::writeAtomically(folder / "state.json", std::string_view("new"), durability);
        }
        EXPECT_EQ(synchronised, expected);
        EXPECT_EQ(contentsOf(folder / "state.json"), "new");
        EXPECT_EQ(listing(folder.path()), std::vector<std::string>{"state.json"});
    }
}

// A file cannot be renamed over a folder, so the write fails at the end and must still clean up
// its temporary.
TEST(Files, AtomicWriteOverAFolderFailsAndKeepsIt) {
    TemporaryFolder folder;
    fs::create_directories(folder / "state.json" / "inner");
    EXPECT_THROW(Files::writeAtomically(folder / "state.json", std::string_view("new")), FileError);
    EXPECT_EQ(listing(folder.path()), (std::vector<std::string>{"state.json/", "state.json/inner/"}));
}

TEST(Files, MoveNeverReplacesWhatExists) {
    TemporaryFolder folder;
    fs::create_directories(folder / "staging" / "sub");
    writeFile(folder / "staging" / "sub" / "pack.json", "{}");
    fs::create_directory(folder / "empty");
    writeFile(folder / "file", "keep");

    // On POSIX, a plain rename would silently replace an empty folder, so this case shows that the
    // move refuses existing targets by itself.
    EXPECT_EQ(failureCase([&] { Files::moveWithoutReplacing(folder / "staging", folder / "empty"); }),
              FileError::Case::alreadyExists);
    EXPECT_EQ(failureCase([&] { Files::moveWithoutReplacing(folder / "staging", folder / "file"); }),
              FileError::Case::alreadyExists);
    {
        // A failed move must leave the source complete, as the listing below shows.
        Files::FaultHookScope fault(failing(FileOperation::rename));
        EXPECT_THROW(Files::moveWithoutReplacing(folder / "staging", folder / "placed"), FileError);
    }
    EXPECT_EQ(listing(folder.path()), (std::vector<std::string>{"empty/", "file", "staging/", "staging/sub/",
                                                                "staging/sub/pack.json"}));

    // The move does not make missing parents here; the folder that takes the version is made
    // first.
    fs::create_directory(folder / "versions");
    Files::moveWithoutReplacing(folder / "staging", folder / "versions" / "1.0.0");
    EXPECT_EQ(contentsOf(folder / "versions" / "1.0.0" / "sub" / "pack.json"), "{}");
    EXPECT_FALSE(fs::exists(folder / "staging"));
}

TEST(Files, WalkListsLinksWithoutFollowingThemInByteOrder) {
    TemporaryFolder folder;
    TemporaryFolder outside;
    writeFile(outside / "secret", "x");
    const fs::path root = folder / "root";
    fs::create_directories(root / "a" / "z");
    writeFile(root / "a" / "y", "12345");
    writeFile(root / "a-b", "");
    writeFile(root / "B", "");
    writeFile(root / ".hidden", "");
    fs::create_directory_symlink(outside.path(), root / "a" / "link");
    fs::create_symlink("nowhere", root / "dangling");

    // Paths are ordered component by component. As plain text "a-b" would come before "a/link",
    // since '-' is 45 and '/' is 47, but a folder's contents follow it directly. The link is
    // listed, and the file behind it is not.
    EXPECT_EQ(listing(root),
              (std::vector<std::string>{".hidden", "B", "a/", "a/link@", "a/y", "a/z/", "a-b", "dangling@"}));
    const auto entries = Files::walk(root);
    // A link has size 0 here, whatever the length of its target.
    EXPECT_EQ(entries[3], (FileEntry{"a/link", FileKind::symbolicLink, 0}));
    EXPECT_EQ(entries[4], (FileEntry{"a/y", FileKind::file, 5}));
    EXPECT_EQ(failureCase([&] { Files::walk(root / "missing"); }), FileError::Case::notFound);
    EXPECT_THROW(Files::walk(root / "a" / "link"), FileError); // a linked folder is not walked
}

TEST(Files, CopyTreeCopiesLinksAsLinks) {
    TemporaryFolder folder;
    TemporaryFolder outside;
    writeFile(outside / "secret", "x");
    const fs::path source = folder / "source";
    fs::create_directories(source / "assets" / "empty");
    writeFile(source / "pack.json", "{\"id\":\"a.b\"}");
    writeFile(source / "assets" / "song.mid", std::string(200000, 'm'));
    ::chmod((source / "assets" / "song.mid").c_str(), 0640);
    fs::create_directory_symlink(outside.path(), source / "assets" / "elsewhere");

    Files::copyTree(source, folder / "copy");
    // Equal listings cover the empty folder and the link, which a copy of files alone would miss.
    EXPECT_EQ(listing(folder / "copy"), listing(source));
    EXPECT_EQ(contentsOf(folder / "copy" / "assets" / "song.mid"), std::string(200000, 'm'));
    // The link is made again with the same target, so nothing from outside gets into the copy.
    EXPECT_EQ(fs::read_symlink(folder / "copy" / "assets" / "elsewhere"), outside.path());
    // The mode 0640 is carried over: read and write for the owner, read for the group.
    EXPECT_EQ(fs::status(folder / "copy" / "assets" / "song.mid").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    EXPECT_EQ(failureCase([&] { Files::copyTree(source, folder / "copy"); }), FileError::Case::alreadyExists);
}

// A copy is all or nothing: after a failure the destination is gone and the source unchanged.
TEST(Files, FailedCopyLeavesNoDestination) {
    TemporaryFolder folder;
    const fs::path source = folder / "source";
    fs::create_directories(source / "a");
    writeFile(source / "a" / "one", "1");
    writeFile(source / "two", "2");
    const auto before = listing(source);
    {
        // Just the file "two" fails, so other parts of the tree may already have been copied and
        // have to be removed again.
        Files::FaultHookScope fault(failing(FileOperation::write, "two"));
        EXPECT_THROW(Files::copyTree(source, folder / "copy"), FileError);
    }
    EXPECT_FALSE(fs::exists(folder / "copy"));
    EXPECT_EQ(listing(source), before);

    // A FIFO has no contents to copy, so a tree that holds one is refused as a whole.
    ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(failureCase([&] { Files::copyTree(source, folder / "copy"); }),
              FileError::Case::notRegularFile);
    EXPECT_FALSE(fs::exists(folder / "copy"));
}

TEST(Files, RemoveTreeNeverFollowsLinks) {
    TemporaryFolder folder;
    TemporaryFolder outside;
    writeFile(outside / "keep", "x");
    fs::create_directories(folder / "tree" / "deep" / "er");
    writeFile(folder / "tree" / "deep" / "er" / "file", "x");
    // A removal that descended through this link would delete "keep" in the other folder.
    fs::create_directory_symlink(outside.path(), folder / "tree" / "deep" / "link");

    EXPECT_TRUE(Files::removeTree(folder / "tree"));
    EXPECT_FALSE(fs::exists(folder / "tree"));
    EXPECT_EQ(contentsOf(outside / "keep"), "x");
    // The result tells whether there was something to remove; a missing tree gives false and no
    // error.
    EXPECT_FALSE(Files::removeTree(folder / "tree"));

    // The same holds when the given path is itself a link: the link goes and its target stays.
    fs::create_symlink(outside.path(), folder / "top-link");
    EXPECT_TRUE(Files::removeTree(folder / "top-link"));
    EXPECT_EQ(contentsOf(outside / "keep"), "x");
}

TEST(Files, MakeFoldersCreatesMissingParents) {
    TemporaryFolder folder;
    Files::makeFolders(folder / "a" / "b" / "c");
    // Folders that are already there are accepted, so the call can be repeated.
    Files::makeFolders(folder / "a" / "b" / "c");
    EXPECT_TRUE(fs::is_directory(folder / "a" / "b" / "c"));
    writeFile(folder / "file", "");
    // A file in the place of a parent cannot be passed over and is an error.
    EXPECT_THROW(Files::makeFolders(folder / "file" / "sub"), FileError);
}

// Two programs started together make the same missing folders: what the other made between
// this one's look and its make is the folder wanted, while anything else there still fails.
TEST(Files, MakeFoldersTakesAFolderAnotherMadeMeanwhile) {
    TemporaryFolder folder;
    const auto makeMeanwhile = [&](const std::function<void(const fs::path&)>& make) {
        // The hook runs after the code has found the folder missing and just before it is made. It
        // makes the item itself and returns 0, so the real call then meets something that exists.
        return Files::FaultHookScope([make](FileOperation operation, const fs::path& path) {
            if (operation == FileOperation::makeFolder && !fs::exists(path))
                make(path);
            return 0;
        });
    };
    {
        // Each missing level is made by the hook first, so all three calls find their folder in
        // place. The hook ends with the block, before the next one is set.
        const auto other = makeMeanwhile([](const fs::path& path) { fs::create_directory(path); });
        EXPECT_NO_THROW(Files::makeFolders(folder / "a" / "b" / "c"));
    }
    EXPECT_TRUE(fs::is_directory(folder / "a" / "b" / "c"));

    const auto other = makeMeanwhile([](const fs::path& path) { writeFile(path, "a file"); });
    EXPECT_THROW(Files::makeFolders(folder / "d"), FileError);
    // The other's file must stay untouched. The hook is still set, but reading makes no folders.
    EXPECT_EQ(contentsOf(folder / "d"), "a file");
}

// --- A held folder ------------------------------------------------------------------------

class HeldFolder : public ::testing::Test {
protected:
    // Lays out a folder "root" with a link to "outside", which has "b/file" and "empty" just as
    // "root/a" has. An operation that followed the link would therefore find what it looks for and
    // succeed, and the tests could see the damage.
    void SetUp() override {
        testing::writeFile(folder / "root" / "a" / "b" / "file", "inside");
        fs::create_directories(folder / "root" / "a" / "empty");
        testing::writeFile(folder / "source" / "sub" / "one", "1");
        testing::writeFile(folder / "outside" / "b" / "file", "outside");
        fs::create_directories(folder / "outside" / "empty");
        fs::create_directory_symlink(folder / "outside", folder / "root" / "linked");
    }

    TemporaryFolder folder;
};

TEST_F(HeldFolder, WorksBelowItAndNeverThroughALinkOnTheWay) {
    // All paths below are relative to this open folder.
    const Files::OpenFolder root(folder / "root");
    // A snapshot of names and contents, compared again after the refused operations.
    const auto outside = testing::itemsBelow(folder / "outside");

    // makeFoldersBeneath returns the deepest folder already open, so the write needs no second
    // lookup by path.
    root.makeFoldersBeneath("a/new/deeper").writeAtomicallyBeneath("made", std::string_view("m"));
    root.writeAtomicallyBeneath("a/b/file", std::string_view("rewritten"));
    EXPECT_EQ(contentsOf(folder / "root/a/b/file"), "rewritten");
    EXPECT_EQ(contentsOf(folder / "root/a/new/deeper/made"), "m");
    // Empty and "." components are skipped. The size 9 is the length of "rewritten".
    EXPECT_EQ(root.examineBeneath("a//b/./file"), (FileStatus{FileKind::file, 9, false}));
    // A missing folder on the way means absence, not an error.
    EXPECT_EQ(root.examineBeneath("a/missing/file"), std::nullopt);
    // A link as the last component can be examined; the refusals below are for links on the way.
    EXPECT_EQ(root.examineBeneath("linked"), (FileStatus{FileKind::symbolicLink, 0, false}));
    EXPECT_EQ(root.readCappedBeneath("a/b/file", 9).size(), 9u);
    EXPECT_EQ(failureCase([&] { root.readCappedBeneath("a/b/file", 8); }), FileError::Case::tooLarge);
    // ".." is refused although the file it leads to exists.
    EXPECT_EQ(failureCase([&] { root.examineBeneath("../outside/b/file"); }), FileError::Case::failed);

    // Every operation through the link is refused, and nothing outside changes.
    const std::vector<std::pair<const char*, std::function<void()>>> throughLink = {
        {"write", [&] { root.writeAtomicallyBeneath("linked/b/file", std::string_view("x")); }},
        {"make folders", [&] { root.makeFoldersBeneath("linked/c"); }},
        {"open folder", [&] { root.folderBeneath("linked/b"); }},
        {"examine", [&] { root.examineBeneath("linked/b/file"); }},
        {"remove tree", [&] { root.removeTreeBeneath("linked/b"); }},
        {"remove file", [&] { root.removeFileBeneath("linked/b/file"); }},
        {"remove leftovers", [&] { root.removeWriteLeftoversBeneath("linked/b/file"); }},
        {"move from", [&] { root.moveFolderBeneath("linked/empty", root, "a/moved"); }},
        {"move to", [&] { root.moveFolderBeneath("a/empty", root, "linked/moved"); }},
        {"copy into", [&] { root.folderBeneath("linked").copyTreeInto(folder / "source", "copy"); }},
    };
    for (const auto& [name, operation] : throughLink)
        EXPECT_EQ(failureCase(operation), FileError::Case::symbolicLink) << name;
    // Reads keep the text they always gave: the file could not be opened.
    EXPECT_EQ(failureCase([&] { root.readCappedBeneath("linked/b/file", 100); }), FileError::Case::failed);
    EXPECT_EQ(testing::itemsBelow(folder / "outside"), outside);

    // The link itself is an item of the folder: removed as a file, never followed.
    EXPECT_EQ(failureCase([&] { root.moveFolderBeneath("linked", root, "a/moved"); }),
              FileError::Case::symbolicLink);
    // The first call removes the link, the second finds nothing and gives false.
    EXPECT_TRUE(root.removeFileBeneath("linked"));
    EXPECT_FALSE(root.removeFileBeneath("linked"));
    EXPECT_EQ(testing::itemsBelow(folder / "outside"), outside);
}

TEST_F(HeldFolder, MovesCopiesAndRemovesTrees) {
    const Files::OpenFolder root(folder / "root");
    // The source is an ordinary path; the destination is a name below the held folder.
    root.copyTreeInto(folder / "source", "copy");
    EXPECT_EQ(testing::itemsBelow(folder / "root/copy"), testing::itemsBelow(folder / "source"));
    EXPECT_EQ(failureCase([&] { root.copyTreeInto(folder / "source", "copy"); }),
              FileError::Case::alreadyExists);

    const Files::OpenFolder a = root.folderBeneath("a");
    // Source and destination may be two different held folders.
    root.moveFolderBeneath("copy", a, "copied");
    EXPECT_EQ(contentsOf(folder / "root/a/copied/sub/one"), "1");
    // "a" is taken, by the very folder that holds the source.
    EXPECT_EQ(failureCase([&] { a.moveFolderBeneath("copied", root, "a"); }), FileError::Case::alreadyExists);
    // The source must be a folder; a plain file is refused.
    EXPECT_EQ(failureCase([&] { a.moveFolderBeneath("b/file", root, "file"); }), FileError::Case::failed);

    EXPECT_TRUE(root.removeTreeBeneath("a"));
    EXPECT_FALSE(root.removeTreeBeneath("a"));
    // The parents are gone as well, and that too counts as nothing to remove.
    EXPECT_FALSE(root.removeTreeBeneath("a/b/c"));
    // The link was not part of "a", so it remains, and its target is still complete.
    EXPECT_EQ(root.names(), std::vector<std::string>{"linked"});
    EXPECT_EQ(contentsOf(folder / "outside/b/file"), "outside");
}

// The races a path-based operation loses: a folder it has already examined is swapped for a
// link to a copy elsewhere between two of its system calls.
TEST_F(HeldFolder, AFolderSwappedForALinkMidwayNeverLeadsOutside) {
    testing::writeFile(folder / "root/tree/a", "a");
    testing::writeFile(folder / "root/tree/deep/er/file", "deep");
    testing::writeFile(folder / "root/tree/z", "z");
    testing::writeFile(folder / "root/staging/Packs/pack.json", "{}");
    const Files::OpenFolder root(folder / "root");
    // Swaps `swapped` once, before the first call of `when` that `at` accepts.
    const auto plant = [&](FileOperation when, std::function<bool(const fs::path&)> at,
                           const fs::path& swapped, const std::string& tag) {
        // The lambda is mutable and remembers in done that it has acted, because a second swap
        // would move the planted link. It returns 0, so the operation continues into the changed
        // folder.
        return [=, this, done = false](FileOperation operation, const fs::path& path) mutable {
            if (!done && operation == when && at(path)) {
                done = true;
                // Afterwards the real folder lies under "aside-", a copy of it under "elsewhere-",
                // and a link to the copy in its old place. The tag keeps the four stages apart.
                testing::swapFolderForLink(swapped, folder / ("aside-" + tag), folder / ("elsewhere-" + tag));
            }
            return 0;
        };
    };
    const auto is = [](const fs::path& expected) {
        return [expected](const fs::path& path) { return path == expected; };
    };

    // A removal that listed the tree first, then unlinked by path, would empty the copy.
    {
        // The swap comes as "z" is about to go, while "deep" still has its contents, so the
        // removal meets a link where a folder was.
        Files::FaultHookScope hook(
            plant(FileOperation::remove, is(folder / "root/tree/z"), folder / "root/tree/deep", "remove"));
        root.removeTreeBeneath("tree");
    }
    // The copy keeps everything, while the tree itself, including the planted link, is gone.
    EXPECT_EQ(testing::itemsBelow(folder / "elsewhere-remove"),
              (std::map<std::string, std::string>{{"er", "folder"}, {"er/file", "deep"}}));
    EXPECT_FALSE(fs::exists(folder / "root/tree"));

    // A write that opened its folder by path would land in the copy.
    {
        // Opened before the hook is set, so the swap of its parent happens while it is held.
        const Files::OpenFolder packs = root.folderBeneath("staging/Packs");
        // Triggers on the opening of the temporary file, recognised by its prefix because the
        // digits after it vary.
        Files::FaultHookScope hook(plant(
            FileOperation::open,
            [](const fs::path& path) { return path.filename().native().starts_with(".pack.json.tmp-"); },
            folder / "root/staging", "write"));
        packs.writeAtomicallyBeneath("pack.json", std::string_view("{\"id\":1}"));
    }
    // The held folder is still the real one, wherever it was moved, so the new contents arrive
    // under "aside-" and the copy keeps the old "{}".
    EXPECT_EQ(contentsOf(folder / "elsewhere-write/Packs/pack.json"), "{}");
    EXPECT_EQ(contentsOf(folder / "aside-write/Packs/pack.json"), "{\"id\":1}");
    // Removes just the link and puts the real folder back, because the next stage needs it in its
    // place.
    fs::remove(folder / "root/staging");
    fs::rename(folder / "aside-write", folder / "root/staging");

    // A move that checked its folder, then renamed by path, would carry the link in its place.
    {
        // The hook sees a rename under its destination path, so it waits for "root/Packs" and then
        // swaps the source.
        Files::FaultHookScope hook(
            plant(FileOperation::rename, is(folder / "root/Packs"), folder / "root/staging/Packs", "move"));
        // The item to be moved has turned into a link, and the move has to notice this although
        // the folder was real when it began.
        EXPECT_EQ(failureCase([&] { root.moveFolderBeneath("staging/Packs", root, "Packs"); }),
                  FileError::Case::symbolicLink);
    }
    // symlink_status does not follow links, so a link left at the destination would be found even
    // if its target were missing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "root/Packs")));
    EXPECT_TRUE(fs::is_symlink(folder / "root/staging/Packs"));
    EXPECT_EQ(testing::itemsBelow(folder / "elsewhere-move"),
              (std::map<std::string, std::string>{{"pack.json", "{\"id\":1}"}}));

    // A copy that created its folders by path would fill the copy.
    {
        // The swap comes when "copy" has been made but is still empty, just before its first
        // subfolder.
        Files::FaultHookScope hook(
            plant(FileOperation::makeFolder, is(folder / "root/copy/sub"), folder / "root/copy", "copy"));
        root.copyTreeInto(folder / "source", "copy");
    }
    // The copy was taken from an empty folder and stays empty; the files went into the held
    // folder, now under "aside-".
    EXPECT_TRUE(testing::itemsBelow(folder / "elsewhere-copy").empty());
    EXPECT_EQ(contentsOf(folder / "aside-copy/sub/one"), "1");
}

} // namespace
} // namespace tonemoor
