#include "app/platform/SingleInstance.h"

#include "app/testing/AnotherUser.h"
#include "app/testing/EventLoop.h"
#include "app/testing/ScopedVariable.h"
#include "core/backup/tests/CompleteBackupFixtures.h"
#include "core/base/DataRoot.h"
#include "core/base/tests/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <stdexcept>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;
using Claim = SingleInstance::Claim;
using testing::runEventsUntil;

// The program's temporary folder, where its socket lives, for the life of the scope.
testing::ScopedVariable temporaryFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    return testing::ScopedVariable("TMPDIR", folder.string());
}

TEST(SingleInstance, ASecondStartOnTheSameDataRootRaisesTheFirstAndEnds) {
    testing::TemporaryFolder folder;
    const auto root = folder / "Tonemoor";
    SingleInstance first(root);
    ASSERT_EQ(first.claim(), Claim::run);
    EXPECT_EQ(first.unguardedReason(), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_regular_file(root / DataRoot::lockName));
    int raised = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });

    // The same root, however it is written, is the same copy.
    SingleInstance second(folder / "." / "Tonemoor");
    EXPECT_EQ(second.claim(), Claim::raised);
    runEventsUntil([&] { return raised == 1; });
    EXPECT_EQ(raised, 1);

    // Another data root runs a copy of its own.
    SingleInstance elsewhere(folder / "Other");
    EXPECT_EQ(elsewhere.claim(), Claim::run);
    EXPECT_NE(SingleInstance::serverName(root), SingleInstance::serverName(folder / "Other"));
}

TEST(SingleInstance, ACopyOutOfReachOfTheRunningOnesSocketIsRefusedAndTouchesNothing) {
    testing::TemporaryFolder folder;
    const auto root = folder / "Tonemoor";
    std::optional<SingleInstance> first;
    {
        const auto temporary = temporaryFolder(folder / "first-tmp");
        first.emplace(root);
        ASSERT_EQ(first->claim(), Claim::run);
    }
    testing::writeFile(root / "learning.store", "the running copy's");
    const auto before = testing::snapshot(root);
    const auto times = std::filesystem::last_write_time(root / DataRoot::lockName);

    // Another temporary folder, as another login or a sandboxed launcher gives: the socket is
    // not found there, but the data root is held all the same.
    const auto temporary = temporaryFolder(folder / "second-tmp");
    SingleInstance second(root);
    EXPECT_EQ(second.claim(), Claim::refused);
    EXPECT_EQ(testing::snapshot(root), before);
    EXPECT_EQ(std::filesystem::last_write_time(root / DataRoot::lockName), times);
    EXPECT_TRUE(std::filesystem::is_empty(folder / "second-tmp")) << "no socket of its own either";

    // So is a copy that holds the data root and listens nowhere at all.
    first.reset();
    const auto held = Files::FileLock::tryExclusive(root / DataRoot::lockName);
    ASSERT_TRUE(held.has_value());
    SingleInstance third(root);
    EXPECT_EQ(third.claim(), Claim::refused);
}

// The lock file is an ordinary hidden file: a learner's tidying or a copying tool may take it
// away or put something else in its place, before a start or while a copy runs. The data root
// stays held all the same, and nothing planted there is followed to make or empty a file
// elsewhere.
TEST(SingleInstance, ALockFileTakenAwayOrReplacedStillKeepsASecondCopyOut) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        bool beforeTheStart;
        std::function<void(const fs::path& lock, const fs::path& elsewhere)> plant;
    };
    const Case cases[] = {
        {"deleted while the first runs", false, [](const fs::path& lock, const fs::path&) { fs::remove(lock); }},
        {"replaced by a folder while the first runs", false,
         [](const fs::path& lock, const fs::path&) {
             fs::remove(lock);
             fs::create_directory(lock);
         }},
        {"replaced by a link to a file elsewhere while the first runs", false,
         [](const fs::path& lock, const fs::path& elsewhere) {
             fs::remove(lock);
             fs::create_symlink(elsewhere / "notes.txt", lock);
         }},
        {"replaced by a link to nothing while the first runs", false,
         [](const fs::path& lock, const fs::path& elsewhere) {
             fs::remove(lock);
             fs::create_symlink(elsewhere / "made-through-the-link", lock);
         }},
        {"a folder before the start", true, [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
        {"a link to a file elsewhere before the start", true,
         [](const fs::path& lock, const fs::path& elsewhere) { fs::create_symlink(elsewhere / "notes.txt", lock); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder folder;
        const auto root = folder / "Tonemoor";
        const auto lock = root / std::string(DataRoot::lockName);
        const auto elsewhere = folder / "elsewhere";
        testing::writeFile(elsewhere / "notes.txt", "the learner's notes");
        fs::create_directories(root);
        const auto elsewhereBefore = testing::snapshot(elsewhere);
        if (c.beforeTheStart)
            c.plant(lock, elsewhere);
        std::optional<SingleInstance> first;
        {
            const auto temporary = temporaryFolder(folder / "first-tmp");
            first.emplace(root);
            ASSERT_EQ(first->claim(), Claim::run);
        }
        EXPECT_EQ(first->unguardedReason(), std::nullopt);
        if (!c.beforeTheStart)
            c.plant(lock, elsewhere);

        const auto rootBefore = testing::snapshot(root);
        const auto temporary = temporaryFolder(folder / "second-tmp");
        SingleInstance second(root);
        EXPECT_EQ(second.claim(), Claim::refused);
        EXPECT_EQ(testing::snapshot(root), rootBefore) << "no lock file of its own either";
        EXPECT_EQ(testing::snapshot(elsewhere), elsewhereBefore) << "something was made or changed through a link";

        // The refused copy kept nothing: once the first has ended, the next runs.
        first.reset();
        second.takeHold();
        SingleInstance next(root);
        EXPECT_EQ(next.claim(), Claim::run);
    }
}

TEST(SingleInstance, ADataRootAnotherStartMakesMeanwhileIsHeldAllTheSame) {
    testing::TemporaryFolder folder;
    const auto root = folder / "data" / "Tonemoor";
    // Two starts at the same moment on a first run: the other makes each folder between this
    // one's look and its make.
    const Files::FaultHookScope other([](FileOperation operation, const std::filesystem::path& path) {
        if (operation == FileOperation::makeFolder && !std::filesystem::exists(path))
            std::filesystem::create_directory(path);
        return 0;
    });
    SingleInstance first(root);
    ASSERT_EQ(first.claim(), Claim::run);
    EXPECT_EQ(first.unguardedReason(), std::nullopt) << *first.unguardedReason();
    SingleInstance second(root);
    EXPECT_EQ(second.claim(), Claim::raised);
}

TEST(SingleInstance, TheNextCopyRunsOnceTheFirstHasEnded) {
    testing::TemporaryFolder folder;
    {
        SingleInstance first(folder.path());
        ASSERT_EQ(first.claim(), Claim::run);
    }
    SingleInstance::Hold kept;
    {
        SingleInstance next(folder.path());
        EXPECT_EQ(next.claim(), Claim::run);
        kept = next.takeHold();
        ASSERT_TRUE(kept.file.has_value());
        ASSERT_TRUE(kept.folder.has_value());
    }
    // The data root stays held for as long as its locks are kept, socket or none.
    SingleInstance third(folder.path());
    EXPECT_EQ(third.claim(), Claim::refused);
    kept = {};
    SingleInstance fourth(folder.path());
    EXPECT_EQ(fourth.claim(), Claim::run);
}

TEST(SingleInstance, ADataRootWhereTheSystemOffersNoLocksLeavesTheSocketAsTheOnlyGuard) {
    testing::TemporaryFolder folder;
    const auto root = folder / "Tonemoor";
    // A share that keeps no locks at all: neither the data folder nor its lock file can be
    // locked, while both can be written. Nothing refuses the start.
    const Files::FaultHookScope unlockable([&](FileOperation operation, const std::filesystem::path& path) {
        return operation == FileOperation::open && (path == root || path == root / DataRoot::lockName)
                   ? ENOLCK
                   : 0;
    });
    SingleInstance first(folder / "Tonemoor");
    EXPECT_EQ(first.claim(), Claim::run);
    EXPECT_EQ(first.unusable(), std::nullopt);
    ASSERT_TRUE(first.unguardedReason().has_value());
    EXPECT_NE(first.unguardedReason()->find(DataRoot::lockName), std::string::npos)
        << *first.unguardedReason();
    SingleInstance second(folder / "Tonemoor");
    EXPECT_EQ(second.claim(), Claim::raised);
}

// What `work` answers in a child process of a learner who is not the system's administrator
// (the tests run as root, whom no permission stops), on the real file system.
std::string answerAsLearner(const std::function<std::string()>& work) {
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(testing::learnerGroup) != 0 ||
            ::setuid(testing::learnerUser) != 0)
            ::_exit(2);
        const std::string answer = work();
        [[maybe_unused]] const auto written = ::write(channel[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the learner's child process failed");
    return answer;
}

// An answer about what is unusable, as "<errno> <path>", or "" for nothing.
std::string told(const std::optional<SingleInstance::Unusable>& unusable) {
    return unusable ? std::to_string(unusable->systemCode) + " " + unusable->folder.string() : "";
}

// The claim made by a learner who is not the system's administrator.
struct ClaimAsLearner {
    Claim claim;
    int systemCode;
    std::string folder;
};
ClaimAsLearner claimAsLearner(const std::filesystem::path& root) {
    std::istringstream in(answerAsLearner([&] {
        SingleInstance instance(root);
        const Claim claim = instance.claim();
        return std::to_string(static_cast<int>(claim)) + " " + told(instance.unusable());
    }));
    int claim = 0;
    ClaimAsLearner result{Claim::run, 0, ""};
    in >> claim >> result.systemCode;
    std::getline(in >> std::ws, result.folder);
    result.claim = static_cast<Claim>(claim);
    return result;
}

TEST(SingleInstance, ADataRootTheLearnerCannotOpenOrWriteIsUnusableToEveryCopy) {
    TONEMOOR_SKIP_UNLESS_ABLE_TO_ACT_AS_LEARNER();
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        fs::perms mode;
        Claim claim;
    };
    const Case cases[] = {
        {"theirs, open to them", fs::perms::owner_all, Claim::run},
        {"unreadable (mode 000)", fs::perms::none, Claim::unusable},
        {"only searchable (mode 111)", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
         Claim::unusable},
        {"read-only (mode 555)",
         fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
             fs::perms::others_read | fs::perms::others_exec,
         Claim::unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder folder;
        fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const auto root = folder / "Tonemoor";
        fs::create_directory(root);
        ASSERT_EQ(::chown(root.c_str(), testing::learnerUser, testing::learnerGroup), 0);
        fs::permissions(root, c.mode);
        const auto before = testing::snapshot(root);
        // Twice, as two starts: neither runs where the first cannot.
        for (int start = 0; start < 2; ++start) {
            const ClaimAsLearner claimed = claimAsLearner(root);
            EXPECT_EQ(claimed.claim, c.claim);
            if (c.claim == Claim::unusable) {
                EXPECT_EQ(claimed.systemCode, EACCES);
                EXPECT_EQ(claimed.folder, root.string());
            }
        }
        if (c.claim == Claim::unusable) {
            EXPECT_EQ(testing::snapshot(root), before);
        }
    }
}

// Each store, its log and the folders the learner's work goes into are read and written from a
// start on: one the learner may not write, in a data folder they may, is found and named.
TEST(SingleInstance, AStoreOrFolderInTheDataRootTheLearnerCannotWriteIsNamed) {
    TONEMOOR_SKIP_UNLESS_ABLE_TO_ACT_AS_LEARNER();
    namespace fs = std::filesystem;
    constexpr fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    constexpr fs::perms readAndSearch =
        readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    struct Case {
        const char* name;
        std::function<void(const fs::path& root)> spoil;
        const char* named; // none when every item may be written
    };
    const auto toRoot = [](const fs::path& item) { ASSERT_EQ(::chown(item.c_str(), 0, 0), 0) << item; };
    const Case cases[] = {
        {"every item theirs", [](const fs::path&) {}, nullptr},
        {"no store yet", [](const fs::path& root) { fs::remove(root / "learning.store"); }, nullptr},
        {"the store read-only (mode 444)",
         [](const fs::path& root) { fs::permissions(root / "learning.store", readOnly); }, "learning.store"},
        {"the store owned by root", [&](const fs::path& root) { toRoot(root / "learning.store"); },
         "learning.store"},
        {"its log and index owned by root",
         [&](const fs::path& root) {
             testing::writeFile(root / "learning.store-wal", "");
             testing::writeFile(root / "learning.store-shm", "");
             toRoot(root / "learning.store-wal");
             toRoot(root / "learning.store-shm");
         },
         "learning.store-wal"},
        {"the packs folder read-only (mode 555)",
         [](const fs::path& root) { fs::permissions(root / "Packs", readAndSearch); }, "Packs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder folder;
        fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const fs::path root = folder / "Tonemoor";
        testing::writeFile(root / "learning.store", "the learner's history");
        fs::create_directory(root / "Packs");
        for (const fs::path& item : {root, root / "learning.store", root / "Packs"})
            ASSERT_EQ(::chown(item.c_str(), testing::learnerUser, testing::learnerGroup), 0);
        c.spoil(root);
        const std::vector<fs::path> items{root / "learning.store", root / "learning.store-wal",
                                          root / "learning.store-shm", root / "Packs", root / "ImportedMIDI"};
        const std::string answer =
            answerAsLearner([&] { return told(SingleInstance::firstUnwritable(items)); });
        EXPECT_EQ(answer, c.named ? std::to_string(EACCES) + " " + (root / c.named).string() : "");
    }
}

// A data folder reached through a link that leads nowhere (a disk not connected) or round in a
// loop is no folder to run in: no copy runs there, and nothing is made at the link's end.
TEST(SingleInstance, ADataRootBehindALinkThatLeadsToNoFolderIsUnusableToEveryCopy) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        int systemCode;
    };
    for (const Case& c : {Case{"a link to nothing", ENOENT}, Case{"a link to itself", ELOOP}}) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder folder;
        const auto root = folder / "Tonemoor";
        fs::create_symlink(c.systemCode == ENOENT ? folder / "unplugged" / "Tonemoor" : root, root);
        for (int start = 0; start < 2; ++start) {
            SingleInstance instance(root);
            EXPECT_EQ(instance.claim(), Claim::unusable);
            ASSERT_TRUE(instance.unusable().has_value());
            EXPECT_EQ(instance.unusable()->systemCode, c.systemCode);
        }
        EXPECT_FALSE(fs::exists(folder / "unplugged"));
        EXPECT_TRUE(fs::is_symlink(root));
    }
}

TEST(SingleInstance, ASecondStartBeforeTheWindowIsReadyRaisesItOnceItIs) {
    testing::TemporaryFolder folder;
    const auto root = folder / "Tonemoor";
    SingleInstance first(root);
    ASSERT_EQ(first.claim(), Claim::run);
    // A second start while the window is still being built, with the event loop turning.
    SingleInstance second(root);
    ASSERT_EQ(second.claim(), Claim::raised);
    QLocalSocket asking;
    asking.connectToServer(SingleInstance::serverName(root));
    ASSERT_TRUE(asking.waitForConnected(10'000));
    runEventsUntil([&] { return asking.state() == QLocalSocket::UnconnectedState; });
    QCoreApplication::processEvents();

    // The window is ready: the requests it missed raise it, once.
    int raised = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });
    runEventsUntil([&] { return raised > 0; });
    QCoreApplication::processEvents();
    EXPECT_EQ(raised, 1);
    QLocalSocket later;
    later.connectToServer(SingleInstance::serverName(root));
    ASSERT_TRUE(later.waitForConnected(10'000));
    runEventsUntil([&] { return raised == 2; });
    EXPECT_EQ(raised, 2);
}

} // namespace
} // namespace tonemoor
