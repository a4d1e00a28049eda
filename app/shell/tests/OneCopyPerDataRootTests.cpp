// Two copies of the real program on one data root, each with a temporary folder of its own, as
// two logins of one learner, a sandboxed launcher or a home folder shared by two computers start
// them. The first is held midway through a complete restore, a pack install or a retirement; the
// second, started then, touches nothing and says why (or raises the first, where it reaches it);
// and the first, killed there, leaves nothing that refuses the next start.

#include "app/platform/ShippedResources.h"
#include "app/shell/tests/ProgramStarts.h"
#include "app/state/RootLookups.h"
#include "core/backup/FullLearningBackup.h"
#include "core/content/BundledCurriculum.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"
#include "core/model/A50RuntimeCompatibility.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Sandbox;

constexpr const char* refusal = "is open in another copy of Tonemoor, so this copy does not start.";

std::string digestOf(const testing::SMFBytes& bytes) {
    return ContentHash::sha256Hex(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The learner's data (the shipped course and a piece of their own) and, in its data root, a
// restore of a backup from another computer that was cut short once journalled: the next start
// carries it forward.
void plantInterruptedRestore(const fs::path& root) {
    const std::optional<fs::path> resources = ShippedResources::folder();
    ASSERT_TRUE(resources.has_value());
    BundledCurriculum::install(*resources / "Packs", RootLookups::packLibrary(root));
    ImportedMIDILibrary(root / "ImportedMIDI").importFile(testing::twoHandPiece(0), "mine.mid", Instant{100});

    const fs::path other = root.parent_path() / "other";
    ImportedMIDILibrary(other / "ImportedMIDI")
        .importFile(testing::twoHandPiece(1), "theirs.mid", Instant{100});
    const FullLearningBackup backup =
        FullLearningBackup::build(other, testing::emptyProgress(), {}, Instant{5});
    struct CutShort {};
    EXPECT_THROW(backup.restore(
                     root, A50RuntimeCompatibility::appVersion(),
                     A50RuntimeCompatibility::supportedCapabilities(), {}, [] {},
                     [](const std::string& boundary) {
                         if (boundary == "journal-prepared")
                             throw CutShort{};
                     },
                     false),
                 CutShort);
}

struct MidWay {
    const char* name;
    std::string hold; // where the first copy is held: an operation and a path in the data root
    std::function<void(const fs::path& root)> arrange = {};
    std::map<std::string, std::string> variables = {};
    // What the next start, after the first copy was killed there, leaves in the data root.
    std::function<void(const fs::path& root)> afterTheNextStart = {};
    bool raiseFromTheSameTemporaryFolder = false;
};

TEST(OneCopyPerDataRoot, ASecondCopyStartedMidwayTouchesNothingAndAKilledFirstCopyRefusesNoStart) {
    const testing::VirtualDisplay display("1920x1080x24");
    const MidWay cases[] = {
        {"during a complete restore, between taking the packs out and putting the restored ones in",
         "rename Packs",
         plantInterruptedRestore,
         {},
         [](const fs::path& root) {
             const ImportedMIDILibrary library(root / "ImportedMIDI");
             EXPECT_NO_THROW(library.load(digestOf(testing::twoHandPiece(0)))) << "the learner's own piece";
             EXPECT_NO_THROW(library.load(digestOf(testing::twoHandPiece(1)))) << "the restored piece";
             for (const auto& entry : fs::directory_iterator(root))
                 EXPECT_FALSE(entry.path().filename().string().starts_with(".restore-")) << entry.path();
         }},
        {"during a pack install, as it makes its staging folder",
         "makeFolder Packs/.install-",
         {},
         {},
         [](const fs::path& root) {
             for (const auto& entry : fs::directory_iterator(root / "Packs"))
                 EXPECT_FALSE(entry.path().filename().string().starts_with(".install-")) << entry.path();
         },
         true},
        {"during a retirement, as it makes its archive",
         "makeFolder RetiredContent",
         {},
         {{"TONEMOOR_RETIRE_CONTENT", "1"}}},
    };
    for (const MidWay& c : cases) {
        SCOPED_TRACE(c.name);
        const Sandbox sandbox;
        const fs::path root = sandbox.path() / "root";
        if (c.arrange) {
            c.arrange(root);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        const fs::path firstTemporary = sandbox.path() / "tmp";
        const fs::path secondTemporary = sandbox.path() / "tmp-of-the-second";
        fs::create_directories(secondTemporary);
        const auto environment = [&](const fs::path& temporary, std::map<std::string, std::string> extra) {
            extra["TMPDIR"] = temporary.string();
            return testing::programEnvironment(display, sandbox, root, std::move(extra));
        };

        auto held = c.variables;
        held["TONEMOOR_TEST_HOLD"] = c.hold;
        ChildProcess first(TONEMOOR_EXECUTABLE, {}, environment(firstTemporary, held));
        ASSERT_TRUE(first.waitForErrorText("tonemoor: held at " + c.hold, 180s)) << first.errorsSoFar();
        const auto before = testing::timedSnapshot(root);

        {
            ChildProcess second(TONEMOOR_EXECUTABLE, {}, environment(secondTemporary, c.variables));
            const auto result = second.waitFor(60s);
            ASSERT_TRUE(result.has_value()) << "the second copy ran on";
            EXPECT_EQ(result->signal, 0);
            EXPECT_EQ(result->exitCode, 1) << result->errors;
            EXPECT_NE(
                result->errors.find("tonemoor: the learning data in \"" + root.string() + "\" " + refusal),
                std::string::npos)
                << result->errors;
            EXPECT_EQ(result->output, "");
        }
        EXPECT_EQ(testing::timedSnapshot(root), before) << "the second copy changed the data";
        EXPECT_EQ(testing::listTree(secondTemporary), std::vector<std::string>{});

        if (c.raiseFromTheSameTemporaryFolder) {
            // Where the second copy reaches the first, it asks it to raise its window instead.
            ChildProcess raising(TONEMOOR_EXECUTABLE, {}, environment(firstTemporary, c.variables));
            const auto result = raising.waitFor(60s);
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->exitCode, 0) << result->errors;
            EXPECT_EQ(result->errors.find(refusal), std::string::npos) << result->errors;
            EXPECT_EQ(testing::timedSnapshot(root), before) << "the raising copy changed the data";
        }

        // Killed where it was held: the system lets go of its lock, and the next start runs.
        first.signal(SIGKILL);
        ASSERT_TRUE(first.waitFor(60s).has_value());
        testing::startUntilReady(display, sandbox, root, {{"TMPDIR", secondTemporary.string()}});
        if (c.afterTheNextStart)
            c.afterTheNextStart(root);
    }
}

} // namespace
} // namespace tonemoor
