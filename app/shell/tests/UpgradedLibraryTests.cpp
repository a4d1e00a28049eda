// A library that an earlier release of the program installed: the real program reaches the
// home page with the learner's records, whatever the earlier release's course holds.

#include "app/platform/ShippedResources.h"
#include "app/shell/tests/ProgramOnTheBus.h"
#include "app/shell/tests/ProgramStarts.h"
#include "app/state/RootLookups.h"
#include "app/stores/LocalLearningStore.h"
#include "app/testing/AccessibilityBus.h"
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/content/BundledCurriculum.h"
#include "core/content/ContentPackLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AccessibilityBus;
using testing::BusElement;
using testing::ChildProcess;
using testing::described;
using testing::named;
using testing::Read;
using testing::readAll;
using testing::Sandbox;

// Serves as the pack ID in the learner's records, the folder name under "Packs" and the key in the
// library's index, so the three have to agree.
const std::string beginning = "a50.curriculum.beginning";

// The first world's pack as an earlier release shipped it, at 1.0.0; the digest of its folder
// is the one content/released.yaml records for that release.
fs::path earlierFirstWorld() {
    const char* source = std::getenv("TONEMOOR_SOURCE_DIR");
    return fs::path(source != nullptr ? source : ".") / "app/shell/tests/earlier-course/World01";
}
constexpr const char* earlierFirstWorldDigest =
    "5001fd8bdb99550a3c1d97545bbeca7648aabb53c531f8b1fee292334d2aed06";

// Hashes each file as its path, a NUL, its size in decimal, a NUL and then its bytes. The framing
// keeps file boundaries in the digest: a file "a" of 3 bytes feeds "a", NUL, "3", NUL and the 3
// bytes, so moving bytes from one file to the next changes the result. The digest also depends on
// the order in which fileContents gives the files.
std::string folderDigest(const fs::path& folder) {
    ContentHash::Hasher hasher;
    for (const auto& [path, bytes] : Files::fileContents(folder)) {
        hasher.update(path + '\0' + std::to_string(bytes.size()) + '\0');
        hasher.update(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return ContentHash::hex(hasher.finish());
}

fs::path shippedPacks() {
    return *ShippedResources::folder() / "Packs";
}

std::string shippedVersion(const std::string& folder) {
    return ContentPackLoader::loadDirectory(shippedPacks() / folder).manifest.version;
}

// A data root as the earlier release left it: its course installed and active, the first
// world's pack as that release shipped it under `version`, and a learner's passes of the first
// lesson in the learning store. Returns the passes.
std::vector<LearningEvidence> earlierDataRoot(const fs::path& root, const fs::path& scratch,
                                              const std::string& version) {
    // The course is put together in the scratch folder, outside the data root, so that the root
    // receives its packs through the library's own install and not by a plain copy.
    const fs::path course = scratch / "course";
    fs::create_directories(course);
    // The other worlds come from the packs this release ships; the first world is left out here
    // because its folder is filled from the earlier copy below.
    for (const auto& entry : BundledCurriculum::includedPacks())
        if (std::string(entry.folder) != "World01")
            Files::copyTree(shippedPacks() / entry.folder, course / entry.folder);
    Files::copyTree(earlierFirstWorld(), course / "World01");
    // Only the version text in pack.json changes; the lessons and assets stay the earlier ones.
    // That gives a pack with a chosen version number but other contents than the shipped one. The
    // search text must match the file's spacing exactly: if it is not found, replace gets npos as
    // its position and throws std::out_of_range.
    if (version != "1.0.0") {
        std::stringstream text;
        text << std::ifstream(course / "World01/pack.json").rdbuf();
        std::string document = text.str();
        const std::string earlier = "\"version\" : \"1.0.0\"";
        document.replace(document.find(earlier), earlier.size(), "\"version\" : \"" + version + "\"");
        Files::writeAtomically(course / "World01/pack.json", document);
    }
    fs::create_directories(root);
    BundledCurriculum::install(course, RootLookups::packLibrary(root));

    // The lessons are read from the earlier pack, not the shipped one, so the records name the
    // steps and skills that release had.
    const ContentPack first = ContentPackLoader::loadDirectory(course / "World01");
    std::vector<LearningEvidence> passes;
    // Makes one passing record for each skill that each step of the lesson credits, so a step
    // crediting two skills yields two records with the same step ID and different skill IDs.
    for (const LessonDefinition& lesson : first.lessons)
        if (lesson.id == "w00_welcome")
            for (const StepDefinition& step : lesson.steps)
                for (const std::string& skill : step.creditedSkillIDs(lesson)) {
                    LearningEvidence e;
                    e.id = Uuid::generate();
                    e.packID = beginning;
                    e.packVersion = version;
                    e.skillID = skill;
                    e.lessonID = lesson.id;
                    e.stepID = step.id;
                    // Dated before now, so the records already lie in the past when the program
                    // starts.
                    e.recordedAt = Instant::now().advanced(-86400.0);
                    e.passed = true;
                    e.mode = AssessmentMode::perform;
                    e.kind = LearningEvidenceKind::selfConfirmed;
                    e.source = LearningEvidenceSource::manualConfirmation;
                    passes.push_back(e);
                }
    // Each record is waited for before the next is sent. The store goes out of scope on return,
    // before the test starts the program on the same file.
    LocalLearningStore store(root / "learning.store");
    for (const LearningEvidence& e : passes)
        store.recordOne(e).get();
    return passes;
}

// Puts records into one order by the text of their IDs, so that two lists compare equal whatever
// order the store returns them in.
std::vector<LearningEvidence> sorted(std::vector<LearningEvidence> evidence) {
    std::sort(evidence.begin(), evidence.end(),
              [](const LearningEvidence& a, const LearningEvidence& b) { return a.id.text() < b.id.text(); });
    return evidence;
}

// Each case builds a fresh data root, starts the real program on it, reads the first page over the
// accessibility bus, then checks the packs on disk, closes the window and finally compares the
// learning store with the passes recorded beforehand.
TEST(UpgradedLibrary, ALibraryAnEarlierReleaseInstalledOpensAtHomeWithTheLearnersRecords) {
    // Without a virtual display and accessibility bus the test returns here, before any of its own
    // checks.
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    // Guards the fixture: if a file under earlier-course changes, the test stops here, since the
    // folder would no longer be what the earlier release shipped.
    ASSERT_EQ(folderDigest(earlierFirstWorld()), earlierFirstWorldDigest);
    const std::string shipped = shippedVersion("World01");
    struct Case {
        const char* name;
        std::string version; // of the earlier copy of the first world
    };
    // As the earlier release left it; and as if that release had shipped other bytes under the
    // version this one ships.
    for (const Case& c :
         {Case{"the earlier release's version", "1.0.0"}, Case{"this release's version", shipped}}) {
        SCOPED_TRACE(c.name);
        const Sandbox sandbox;
        const fs::path root = sandbox.path() / "root";
        const std::vector<LearningEvidence> passes = earlierDataRoot(root, sandbox.path(), c.version);
        // Taken before the program runs, because the start may move this folder; the checks below
        // compare the kept copy with this state.
        const auto earlierCopy = testing::snapshot(root / "Packs" / beginning / c.version);
        ASSERT_FALSE(passes.empty());

        AccessibilityBus bus{AccessibilityBus::AnotherProgram{}};
        const std::string display = std::getenv("DISPLAY");
        auto environment = AccessibilityBus::programEnvironment();
        environment.insert({{"DISPLAY", display},
                            {"TONEMOOR_TEST_ROOT", root.string()},
                            {"TONEMOOR_TEST_WINDOW", "1100x700"}});
        testing::WindowWatcher watcher(display);
        ChildProcess program(TONEMOOR_EXECUTABLE, {}, sandbox.environment(environment));
        ASSERT_TRUE(bus.reach(program.pid())) << program.errorsSoFar();

        // The home page's way on, once the library is ready; never the recovery page.
        const std::string recovery = "Learning library needs recovery";
        std::vector<Read> read;
        // Reads the page at least once and then until the way on or the recovery page shows, or
        // the time is up. Running out of time does not fail by itself: the last reading stays in
        // read, and the expectations below judge it.
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        do
            read = readAll(bus);
        while (!named(read, "Continue", "push button") && !named(read, recovery) &&
               std::chrono::steady_clock::now() < deadline);
        const auto window = watcher.waitForWindow("Tonemoor", 60s);
        ASSERT_TRUE(window.has_value());
        const fs::path output = fs::path(TONEMOOR_TEST_OUTPUT_DIR) / "UpgradedLibrary";
        fs::create_directories(output);
        watcher.captureSettled(*window, 10s)
            .save(QString::fromStdString((output / (c.version + ".png")).string()));
        // A plain listing of what the last reading found, added to failure messages so that a
        // failed run tells which page was showing. Elements with neither name nor description are
        // left out.
        std::string shown;
        for (const Read& r : read)
            if (!r.name.empty() || !r.description.empty())
                shown +=
                    r.role + ": " + r.name + (r.description.empty() ? "" : " (" + r.description + ")") + "\n";
        EXPECT_TRUE(named(read, "Continue", "push button")) << shown << program.errorsSoFar();
        EXPECT_FALSE(named(read, recovery)) << shown;

        // When both copies carry the same version they compete for one folder,
        // Packs/<pack>/<version>, so the learner's copy has to move aside. With different versions
        // each has its own folder and nothing needs to move.
        if (c.version == shipped) {
            // The learner's copy is kept whole, and the page says where.
            SetAsidePacks setAside{root / RootLookups::setAsidePacksFolderName, {}};
            setAside.copies.push_back({beginning, c.version, setAside.folder / beginning / c.version});
            // The expected text is built by the lookup itself, from the one copy listed above, so
            // it takes the singular wording that names that copy's own folder.
            const std::string notice = *RootLookups::setAsidePacksNotice(setAside);
            EXPECT_TRUE(described(read, notice)) << notice;
            EXPECT_EQ(testing::snapshot(setAside.copies.front().folder), earlierCopy);
        } else {
            // The earlier version stays installed beside the one this release ships.
            EXPECT_EQ(testing::snapshot(root / "Packs" / beginning / c.version), earlierCopy);
        }
        // In both cases the shipped pack must be installed with identical files and be the version
        // the index marks as active.
        EXPECT_TRUE(
            Files::sameFileContents(root / "Packs" / beginning / shipped, shippedPacks() / "World01"));
        EXPECT_EQ(RootLookups::packLibrary(root).readIndex().at(beginning), shipped);

        // The program is asked to close and waited for before the test opens the learning store,
        // so the comparison reads what was left after a normal exit.
        watcher.requestClose(*window);
        const auto result = program.waitFor(60s);
        ASSERT_TRUE(result.has_value()) << "the program did not quit";
        EXPECT_EQ(result->exitCode, 0) << result->errors;
        LocalLearningStore store(root / "learning.store");
        EXPECT_EQ(sorted(store.fetchAll().get().evidence), sorted(passes));
    }
}

} // namespace
} // namespace tonemoor
