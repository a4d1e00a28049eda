// The real program started on a learning store it must not open as it is: another database's
// log beside it, or damage. The home page says so and what the learner can do, the program runs
// on without the store, and not a byte of the store or the files beside it changes.

#include "app/shell/tests/ProgramStarts.h"
#include "app/stores/LocalLearningStore.h"
#include "app/stores/tests/ForeignDatabase.h"
#include "app/testing/TestOutput.h"
#include "core/model/tests/LearnerEvidence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Sandbox;

// The store and what may lie beside it, by content and modification time; absent ones as such.
std::map<std::string, std::string> storeFiles(const fs::path& root) {
    std::map<std::string, std::string> files;
    const auto all = testing::timedSnapshot(root);
    for (const char* name : {"learning.store", "learning.store-wal", "learning.store-shm"}) {
        const auto found = all.find(name);
        files[name] = found == all.end() ? "absent" : found->second;
    }
    return files;
}

TEST(SavedDataStart, AStoreThatCannotBeOpenedAsItIsIsToldWithWhatToDoAndKeptByteForByte) {
    const testing::VirtualDisplay display("1920x1080x24");
    struct Case {
        const char* name;
        std::function<void(const Sandbox& sandbox, const fs::path& store)> spoil;
        std::vector<std::string> says;
        const char* picture;
    };
    const Case cases[] = {
        {"another database's log beside it",
         [](const Sandbox& sandbox, const fs::path& store) {
             testing::copyForeignLog(sandbox.path(), store.string() + "-wal");
         },
         {"beside it is not its own journal", "Quit Tonemoor, move",
          "learning.store-wal\u201d out of its folder"},
         "saved-data-foreign-log.png"},
        {"cut in half",
         [](const Sandbox&, const fs::path& store) { fs::resize_file(store, fs::file_size(store) / 2); },
         {"could not be opened.", "learning.store\u201d out of its folder", "Restore progress\u2026"},
         "saved-data-cut-in-half.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sandbox sandbox;
        const fs::path root = sandbox.path() / "root";
        const fs::path store = root / "learning.store";
        fs::create_directories(root);
        {
            LocalLearningStore history(store);
            for (unsigned n = 1; n <= 40; ++n)
                history.recordOne(testing::learnerEvidence(n)).get();
        }
        c.spoil(sandbox, store);
        const auto before = storeFiles(root);

        testing::WindowWatcher watcher(display.name());
        ChildProcess program(TONEMOOR_EXECUTABLE, {}, testing::programEnvironment(display, sandbox, root));
        const auto window = watcher.waitForWindow("Tonemoor", 60s, program.pid());
        ASSERT_TRUE(window.has_value()) << program.errorsSoFar();
        ASSERT_TRUE(program.waitForErrorText("tonemoor: Scored learning history is unavailable", 60s))
            << program.errorsSoFar();
        for (const std::string& part : c.says)
            EXPECT_TRUE(program.waitForErrorText(part, 10s)) << program.errorsSoFar();
        QImage picture;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        do
            picture = watcher.captureSettled(*window, 10s);
        while (!testing::showsNavigationTitle(picture) && std::chrono::steady_clock::now() < deadline);
        EXPECT_TRUE(picture.save(QString::fromStdString((testing::outputFolder() / c.picture).string())));
        watcher.requestClose(*window);
        const auto result = program.waitFor(60s);
        ASSERT_TRUE(result.has_value()) << "the program did not quit";
        EXPECT_EQ(result->exitCode, 0) << result->errors;
        EXPECT_EQ(storeFiles(root), before) << "the store or a file beside it changed";
    }
}

} // namespace
} // namespace tonemoor
