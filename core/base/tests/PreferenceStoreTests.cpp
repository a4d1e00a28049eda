/*
 * Drives the in-memory preference store through its typed setters and getters, its key list and
 * its observers. Each test builds its own store, so nothing carries over between them. A getter
 * answers nullopt both for a missing key and for a value of a kind it cannot give, so one
 * comparison checks presence and kind together. Observers receive the key and not the value, so a
 * callback that needs the value reads it back from the store.
 */
#include "core/base/InMemoryPreferenceStore.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

TEST(InMemoryPreferenceStore, KeepsEachKindApart) {
    InMemoryPreferenceStore store;
    store.setBoolean("showNoteNames", true);
    store.setInteger("midiChannel", 3);
    store.setNumber("audioGain", 0.75);
    store.setText("noteSpellingPreference", "flats");
    store.setData("archive", Bytes{0, 255});

    EXPECT_EQ(store.boolean("showNoteNames"), true);
    EXPECT_EQ(store.integer("showNoteNames"), std::nullopt); // a Boolean is not a number
    EXPECT_EQ(store.boolean("midiChannel"), std::nullopt);
    EXPECT_EQ(store.integer("midiChannel"), 3);
    // Reading across kinds goes one way: the integer 3 can be read as the number 3.0, but the
    // number 0.75 gives no integer.
    EXPECT_EQ(store.number("midiChannel"), 3.0);
    EXPECT_EQ(store.number("audioGain"), 0.75);
    EXPECT_EQ(store.integer("audioGain"), std::nullopt);
    EXPECT_EQ(store.text("noteSpellingPreference"), "flats");
    EXPECT_EQ(store.data("noteSpellingPreference"), std::nullopt);
    EXPECT_EQ(store.data("archive"), (Bytes{0, 255}));
    EXPECT_EQ(store.text("missing"), std::nullopt);
    EXPECT_FALSE(store.has("missing"));
    // The keys come back in sorted order, not in the order of the calls: "archive" was set last
    // and is listed first.
    EXPECT_EQ(store.keys(), (std::vector<std::string>{"archive", "audioGain", "midiChannel",
                                                      "noteSpellingPreference", "showNoteNames"}));
}

TEST(InMemoryPreferenceStore, HoldsNestedArraysAndDictionaries) {
    const PreferenceDictionary domain{
        {"calibration", {PreferenceArray{{std::int64_t{12}}, {0.5}, {std::string("ms")}}}},
        {"nested", {PreferenceDictionary{{"flag", {false}}, {"list", {PreferenceArray{}}}}}},
    };
    InMemoryPreferenceStore store(domain);
    EXPECT_EQ(store.dictionary("nested"), std::get<PreferenceDictionary>(domain.at("nested").value));
    EXPECT_EQ(store.array("calibration")->size(), 3u);
    EXPECT_EQ(store.array("calibration")->at(0), PreferenceValue{std::int64_t{12}});
    // Equality takes in the kind as well as the amount, so the integer 12 differs from the number
    // 12.0.
    EXPECT_NE(store.array("calibration")->at(0), PreferenceValue{12.0});

    store.remove("nested");
    EXPECT_FALSE(store.has("nested"));
    EXPECT_EQ(store.keys(), std::vector<std::string>{"calibration"});
}

TEST(InMemoryPreferenceStore, ReportsRealChangesToObservers) {
    InMemoryPreferenceStore store;
    std::vector<std::string> changes;
    const auto id = store.addObserver([&](const std::string& key) { changes.push_back(key); });

    store.setInteger("midiChannel", 1);
    store.setInteger("midiChannel", 1);  // unchanged
    store.setNumber("midiChannel", 1.0); // another kind is a change
    store.remove("midiChannel");
    store.remove("midiChannel"); // nothing to remove
    // Five calls leave three reports: the first set, the change from integer 1 to number 1.0, and
    // the first removal.
    EXPECT_EQ(changes, (std::vector<std::string>{"midiChannel", "midiChannel", "midiChannel"}));

    store.removeObserver(id);
    store.setBoolean("other", true);
    EXPECT_EQ(changes.size(), 3u);
}

TEST(InMemoryPreferenceStore, ObserverMayWriteTheStore) {
    InMemoryPreferenceStore store;
    store.addObserver([&](const std::string& key) {
        // Writing "lastChanged" reports to this same observer again. The key test ends that second
        // round; without it each write would set off another.
        if (key == "audioGain")
            store.setNumber("lastChanged", *store.number("audioGain"));
    });
    store.setNumber("audioGain", 0.5);
    EXPECT_EQ(store.number("lastChanged"), 0.5);
}

} // namespace
} // namespace tonemoor
