/*
 * Checks how preferences travel between a store and the map of texts a backup carries, using an
 * in-memory store. The first test fills a store with typed values and compares the whole map that
 * values() builds from it. The second goes the other way: save() is given texts, and values() or
 * the typed getters show which of them landed.
 */
#include "app/state/BackupPreferences.h"

#include "core/base/InMemoryPreferenceStore.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

TEST(BackupPreferences, ReadsTheFourteenKeysThatAreStoredAsTexts) {
    InMemoryPreferenceStore store;
    store.setText("keyboardLabelMode", "anchors");
    store.setText("timingCalibrationJSON", "{\"offset\":12}");
    store.setBoolean("keyboardEveryOctave", true);
    store.setBoolean("fallingLabelOctaves", false);
    store.setNumber("noteLookaheadSeconds", 3.5);
    // A whole number is read as "1", with no decimal part, while 3.5 above keeps its fraction.
    store.setNumber("metronomeGain", 1);
    store.setText("keyboardTransmitChannel", "3"); // stays with the computer
    // Comparing the whole map also proves absences: the transmit channel must not appear, nor any
    // key that was not set here.
    EXPECT_EQ(BackupPreferences::values(store), (PreferenceTexts{{"keyboardLabelMode", "anchors"},
                                                                 {"timingCalibrationJSON", "{\"offset\":12}"},
                                                                 {"keyboardEveryOctave", "1"},
                                                                 {"fallingLabelOctaves", "0"},
                                                                 {"noteLookaheadSeconds", "3.5"},
                                                                 {"metronomeGain", "1"}}));
}

TEST(BackupPreferences, WritesBackOnlyWhatEachKindAccepts) {
    const struct {
        const char* key;
        const char* text;
        // Whether values() reports the key after the save. Only presence is checked here, not the
        // value that was written.
        bool restored;
    } cases[] = {
        {"keyboardEveryOctave", "1", true},     {"keyboardEveryOctave", "true", true},
        {"showFallingNoteLabels", "0", true},   {"showFallingNoteLabels", "false", true},
        {"monochromeNoteRoles", "TRUE", false}, {"monochromeNoteRoles", "yes", false},
        {"staticPracticeNoteLane", "", false},  {"noteLookaheadSeconds", "6", true},
        {"noteLookaheadSeconds", "6.5", false}, {"noteLookaheadSeconds", "nan", false},
        {"metronomeGain", "0", true},           {"metronomeGain", "1", true},
        {"metronomeGain", "1.01", false},       {"accompanimentGain", "-0.1", false},
        {"appearanceMode", "anything", true},   {"keyboardLabelMode", "", true},
        {"timingCalibrationJSON", "{}", true},  {"hasSeenPracticeHelp", "1", false},
    };
    // Each case gets an empty store, so a key found afterwards can only have come from this save.
    for (const auto& c : cases) {
        InMemoryPreferenceStore store;
        BackupPreferences::save(store, {{c.key, c.text}});
        EXPECT_EQ(BackupPreferences::values(store).contains(c.key), c.restored) << c.key << " " << c.text;
    }

    // Switch values land as switches, on for "true" and "1".
    InMemoryPreferenceStore store;
    // Starts on, so that the "0" below has to overwrite a stored value; fallingLabelOctaves starts
    // unset and has to be created.
    store.setBoolean("keyboardEveryOctave", true);
    BackupPreferences::save(store, {{"keyboardEveryOctave", "0"}, {"fallingLabelOctaves", "true"}});
    EXPECT_EQ(store.boolean("keyboardEveryOctave"), false);
    EXPECT_EQ(store.boolean("fallingLabelOctaves"), true);
    // A key the backup lacks keeps its value.
    store.setNumber("previewGuideGain", 0.25);
    BackupPreferences::save(store, {});
    EXPECT_EQ(store.number("previewGuideGain"), 0.25);
}

} // namespace
} // namespace tonemoor
