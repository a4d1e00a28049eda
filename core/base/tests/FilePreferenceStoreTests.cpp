/*
 * Checks that preferences survive in a JSON file and that neither a bad file nor a failed write
 * loses data. Most tests change one store and then open a second one on the same path, so they see
 * what reached the disk and not what was held in memory. Fault hooks make renames fail, which
 * stands for a folder that cannot be written. readIssue tells whether opening found something it
 * could not read.
 */
#include "core/base/FilePreferenceStore.h"
#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <optional>
#include <fstream>
#include <sstream>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;
using testing::writeFile;

// Reads without going through Files, so fault hooks have no effect on it.
std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(FilePreferenceStore, KeepsEveryKindAcrossLaunches) {
    TemporaryFolder folder;
    const fs::path file = folder / "Tonemoor" / "local.tonemoor.Tonemoor.json";
    // Holds a real 1 beside an integer 1, so the comparison after reopening fails if nesting loses
    // the difference.
    const PreferenceDictionary nested{{"flag", {false}},
                                      {"list", {PreferenceArray{{1.0}, {std::int64_t{1}}}}}};
    {
        // This store is destroyed at the end of the block, before the file is opened again.
        FilePreferenceStore store(file);
        EXPECT_TRUE(store.keys().empty());
        EXPECT_FALSE(fs::exists(file)); // nothing is written before a change
        store.setBoolean("showEngineeringContent", true);
        store.setInteger("keyboardTransmitChannel", 16);
        store.setNumber("metronomeGain", 1.0);
        store.setText("appearanceMode", "system");
        store.setData("archive", Bytes{0, 255, 10});
        store.set("nested", {nested});
    }

    FilePreferenceStore reopened(file);
    EXPECT_EQ(reopened.readIssue(), std::nullopt);
    EXPECT_EQ(reopened.boolean("showEngineeringContent"), true);
    // A Boolean is not offered as a number; each getter answers for its own kind.
    EXPECT_EQ(reopened.integer("showEngineeringContent"), std::nullopt);
    EXPECT_EQ(reopened.integer("keyboardTransmitChannel"), 16);
    EXPECT_EQ(reopened.value("metronomeGain"), PreferenceValue{1.0}); // a whole real stays real
    EXPECT_EQ(reopened.integer("metronomeGain"), std::nullopt);
    EXPECT_EQ(reopened.text("appearanceMode"), "system");
    EXPECT_EQ(reopened.data("archive"), (Bytes{0, 255, 10}));
    EXPECT_EQ(reopened.dictionary("nested"), nested);
    // Keys come back sorted and not in the order they were set.
    EXPECT_EQ(reopened.keys(),
              (std::vector<std::string>{"appearanceMode", "archive", "keyboardTransmitChannel",
                                        "metronomeGain", "nested", "showEngineeringContent"}));

    // Each value is written under the name of its kind, which is how 1.0 and 1 stay apart in the
    // file.
    const std::string text = contentsOf(file);
    EXPECT_NE(text.find("\"boolean\" : true"), std::string::npos) << text;
    EXPECT_NE(text.find("\"integer\" : 16"), std::string::npos) << text;

    reopened.remove("archive");
    reopened.remove("nested");
    // A fresh store shows that the removals were saved and not just applied in memory.
    EXPECT_EQ(FilePreferenceStore(file).keys(),
              (std::vector<std::string>{"appearanceMode", "keyboardTransmitChannel", "metronomeGain",
                                        "showEngineeringContent"}));
}

// All cases share one outcome: the file is renamed with its bytes intact, the store starts empty,
// and the issue names the new place.
TEST(FilePreferenceStore, UnreadableFileIsKeptAsideAndTheDomainStartsEmpty) {
    // The cases go from the outside in: broken JSON, a wrong header, then values whose kind is
    // missing, unknown, doubled or at odds with the content. One bad value is enough to set the
    // whole file aside.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"not JSON", "{\"format\":"},
        {"another format", R"({"format":"other","version":1,"values":{}})"},
        {"a newer version", R"({"format":"tonemoor-preferences","version":2,"values":{}})"},
        {"a value without its kind", R"({"format":"tonemoor-preferences","version":1,"values":{"a":true}})"},
        {"an unknown kind", R"({"format":"tonemoor-preferences","version":1,"values":{"a":{"date":1}}})"},
        {"two kinds",
         R"({"format":"tonemoor-preferences","version":1,"values":{"a":{"integer":1,"real":1}}})"},
        {"a fraction as integer",
         R"({"format":"tonemoor-preferences","version":1,"values":{"a":{"integer":1.5}}})"},
        {"a number as Boolean",
         R"({"format":"tonemoor-preferences","version":1,"values":{"a":{"boolean":1}}})"},
        {"data that is not Base64",
         R"({"format":"tonemoor-preferences","version":1,"values":{"a":{"data":"*"}}})"},
    };
    for (const auto& [name, bytes] : cases) {
        TemporaryFolder folder;
        const fs::path file = folder / "domain.json";
        writeFile(file, bytes);
        // The first free name is already taken, so the store has to move on to "-2" and must not
        // overwrite the earlier file.
        writeFile(folder / "domain.json.unreadable", "an earlier one");

        FilePreferenceStore store(file);
        EXPECT_TRUE(store.keys().empty()) << name;
        // Stops before the issue is dereferenced.
        ASSERT_TRUE(store.readIssue().has_value()) << name;
        EXPECT_NE(store.readIssue()->find("domain.json.unreadable-2"), std::string::npos)
            << *store.readIssue();
        EXPECT_EQ(contentsOf(folder / "domain.json.unreadable-2"), bytes) << name;
        EXPECT_EQ(contentsOf(folder / "domain.json.unreadable"), "an earlier one") << name;

        store.setInteger("keyboardTransmitChannel", 2); // the first change no longer loses anything
        EXPECT_EQ(FilePreferenceStore(file).integer("keyboardTransmitChannel"), 2) << name;
    }
}

// When the bad file cannot be moved aside, the store still opens with defaults but refuses
// changes, because saving one would replace the file.
TEST(FilePreferenceStore, AnUnreadableFileThatCannotBeMovedIsKeptAndTheDomainStartsEmpty) {
    TemporaryFolder folder;
    const fs::path file = folder / "domain.json";
    writeFile(file, "{\"format\":");
    // A read-only configuration folder: the file cannot be renamed.
    Files::FaultHookScope readOnly([](FileOperation operation, const fs::path&) {
        return operation == FileOperation::rename ? EACCES : 0;
    });
    // An optional lets the construction itself stand inside ASSERT_NO_THROW while the store
    // remains usable afterwards.
    std::optional<FilePreferenceStore> store;
    ASSERT_NO_THROW(store.emplace(file));
    EXPECT_TRUE(store->keys().empty());
    ASSERT_TRUE(store->readIssue().has_value());
    EXPECT_NE(store->readIssue()->find("could not be read"), std::string::npos) << *store->readIssue();
    EXPECT_NE(store->readIssue()->find("default settings"), std::string::npos) << *store->readIssue();

    // Nothing replaces the file, however the folder changes later.
    EXPECT_THROW(store->setBoolean("b", true), FileError);
    // The refused value must not show up in memory either.
    EXPECT_FALSE(store->has("b"));
    EXPECT_EQ(contentsOf(file), "{\"format\":");
    EXPECT_FALSE(fs::exists(folder / "domain.json.unreadable"));
}

// The path may be occupied by something that is not a file. A folder is renamed whole, with its
// contents, and the path becomes free for the next save.
TEST(FilePreferenceStore, FolderInPlaceOfTheFileIsMovedAsideToo) {
    TemporaryFolder folder;
    fs::create_directories(folder / "domain.json" / "inside");
    FilePreferenceStore store(folder / "domain.json");
    EXPECT_TRUE(store.readIssue().has_value());
    EXPECT_TRUE(fs::is_directory(folder / "domain.json.unreadable" / "inside"));
    store.setBoolean("b", true);
    EXPECT_EQ(FilePreferenceStore(folder / "domain.json").boolean("b"), true);
}

// A change counts once it is on disk. If saving fails, memory, file and observers all stay as they
// were.
TEST(FilePreferenceStore, FailedWriteKeepsThePreviousValueEverywhere) {
    TemporaryFolder folder;
    const fs::path file = folder / "domain.json";
    FilePreferenceStore store(file);
    store.setInteger("keyboardTransmitChannel", 4);
    store.setText("appearanceMode", "system");
    const std::string before = contentsOf(file);
    int notifications = 0;
    // Registered after the first two settings, so the count covers just the failing changes.
    store.addObserver([&](const std::string&) { ++notifications; });

    {
        // Failing the rename stops the save at its last step, after the new contents have been
        // written to a temporary file.
        Files::FaultHookScope fault([](FileOperation operation, const fs::path&) {
            return operation == FileOperation::rename ? EIO : 0;
        });
        EXPECT_THROW(store.setInteger("keyboardTransmitChannel", 9), FileError);
        // Removing a key also saves the file, so it can fail and must then leave the key in place.
        EXPECT_THROW(store.remove("appearanceMode"), FileError);
    }
    // JSON has no form for NaN or infinity, so these are refused for their value and not by the
    // file system; the hook is already gone here.
    EXPECT_THROW(store.setNumber("metronomeGain", std::nan("")), Error); // never stored
    EXPECT_THROW(store.setNumber("metronomeGain", HUGE_VAL), Error);

    EXPECT_EQ(store.integer("keyboardTransmitChannel"), 4);
    EXPECT_EQ(store.text("appearanceMode"), "system");
    EXPECT_FALSE(store.has("metronomeGain"));
    EXPECT_EQ(contentsOf(file), before);
    EXPECT_EQ(notifications, 0);

    // A file standing where its folder belongs refuses the write the same way.
    TemporaryFolder other;
    // Opening works although the folder does not exist yet. The obstacle is put there afterwards,
    // so it is the write that meets it.
    FilePreferenceStore blocked(other / "blocked" / "domain.json");
    writeFile(other / "blocked", "a file where the folder belongs");
    EXPECT_THROW(blocked.setBoolean("b", true), FileError);
    EXPECT_FALSE(blocked.has("b"));
}

} // namespace
} // namespace tonemoor
