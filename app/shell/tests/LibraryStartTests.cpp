// The real program prepares its library under a test root: the first start installs the
// shipped course and shows the pages, the next start finds everything in place.

#include "app/platform/ShippedResources.h"
#include "app/shell/tests/ProgramStarts.h"
#include "core/content/BundledCurriculum.h"
#include "core/content/ContentPackLoader.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Sandbox;
using testing::startUntilReady;

// Every file's content and modification time below the root, but for the stores, which a
// start opens and writes.
std::map<std::string, std::string> libraryPicture(const fs::path& root) {
    auto items = testing::timedSnapshot(root);
    std::erase_if(items, [](const auto& item) { return item.first.find(".store") != std::string::npos; });
    return items;
}

TEST(LibraryStart, FirstStartInstallsTheCourseAndASecondStartChangesNothing) {
    const testing::VirtualDisplay display("1920x1080x24");
    const Sandbox sandbox;
    const fs::path root = sandbox.path() / "root";

    const QImage home = startUntilReady(display, sandbox, root);
    const fs::path output = fs::path(TONEMOOR_TEST_OUTPUT_DIR) / "LibraryStart";
    fs::create_directories(output);
    EXPECT_TRUE(home.save(QString::fromStdString((output / "library-ready.png").string())));
    for (const auto& entry : BundledCurriculum::includedPacks()) {
        const std::string version =
            ContentPackLoader::loadDirectory(*ShippedResources::folder() / "Packs" / entry.folder)
                .manifest.version;
        EXPECT_TRUE(fs::is_regular_file(root / "Packs" / entry.packID / version / "pack.json"))
            << entry.packID;
    }
    EXPECT_TRUE(fs::is_regular_file(root / "Packs" / "active.json"));

    const auto before = libraryPicture(root);
    startUntilReady(display, sandbox, root);
    EXPECT_EQ(libraryPicture(root), before);
}

} // namespace
} // namespace tonemoor
