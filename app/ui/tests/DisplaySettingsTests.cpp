/*
 * Checks the settings object that reads and writes typed values in a preference store which
 * several such objects can share. A value of the wrong kind, an unknown text or a number that is
 * not finite reads as the default. A write to the store by one holder reaches the others through
 * the changed signal, which carries the key. In each test the store is declared before the
 * settings over it and so outlives them.
 */
#include "app/ui/toolkit/DisplaySettings.h"

#include "core/base/InMemoryPreferenceStore.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace tonemoor {
namespace {

using Settings = DisplaySettings;

TEST(DisplaySettings, AnEmptyStoreReadsTheDefaultsAndWritesNothing) {
    InMemoryPreferenceStore store;
    const Settings settings(store);
    EXPECT_FALSE(settings.staticLane());
    EXPECT_EQ(settings.labelMode(), KeyboardLabelMode::all);
    EXPECT_EQ(settings.spelling(), NoteSpellingPreference::automatic);
    EXPECT_FALSE(settings.everyOctave());
    EXPECT_TRUE(settings.labels());
    EXPECT_FALSE(settings.octaves());
    EXPECT_FALSE(settings.monochrome());
    EXPECT_EQ(settings.lookaheadSeconds(), 3.0);
    EXPECT_EQ(settings.metronomeVolume(), 1.0);
    EXPECT_EQ(settings.backingVolume(), 1.0);
    EXPECT_EQ(settings.guideVolume(), 1.0);
    // A default is supplied on reading and not saved, so an absent key stays absent.
    EXPECT_TRUE(store.keys().empty());
}

TEST(DisplaySettings, StoredValuesReadByKindAndUnknownTextsReadAsTheFirstCase) {
    struct Case {
        const char* key;
        PreferenceValue stored;
        std::function<bool(const Settings&)> reads;
    };
    // Each accepted value differs from its setting's default, such as 0.25 against 1.0, so a value
    // that was ignored cannot pass as one that was read. The rejected ones expect the default
    // itself.
    const std::vector<Case> cases{
        {Settings::labelModeKey, {std::string("anchors")},
         [](const Settings& s) { return s.labelMode() == KeyboardLabelMode::anchors; }},
        {Settings::labelModeKey, {std::string("Anchors")},
         [](const Settings& s) { return s.labelMode() == KeyboardLabelMode::all; }},
        {Settings::labelModeKey, {std::int64_t{2}},
         [](const Settings& s) { return s.labelMode() == KeyboardLabelMode::all; }},
        {Settings::spellingKey, {std::string("flats")},
         [](const Settings& s) { return s.spelling() == NoteSpellingPreference::flats; }},
        {Settings::spellingKey, {std::string("")},
         [](const Settings& s) { return s.spelling() == NoteSpellingPreference::automatic; }},
        {Settings::labelsKey, {false}, [](const Settings& s) { return !s.labels(); }},
        // A number is not a switch: the default stands.
        {Settings::labelsKey, {std::int64_t{0}}, [](const Settings& s) { return s.labels(); }},
        {Settings::staticLaneKey, {std::string("true")}, [](const Settings& s) { return !s.staticLane(); }},
        {Settings::lookaheadKey, {4.5}, [](const Settings& s) { return s.lookaheadSeconds() == 4.5; }},
        // Whole numbers written as integers read as numbers.
        {Settings::lookaheadKey, {std::int64_t{5}}, [](const Settings& s) { return s.lookaheadSeconds() == 5; }},
        {Settings::lookaheadKey, {std::numeric_limits<double>::quiet_NaN()},
         [](const Settings& s) { return s.lookaheadSeconds() == 3.0; }},
        {Settings::guideVolumeKey, {-std::numeric_limits<double>::infinity()},
         [](const Settings& s) { return s.guideVolume() == 1.0; }},
        {Settings::backingVolumeKey, {0.25}, [](const Settings& s) { return s.backingVolume() == 0.25; }},
        {Settings::metronomeVolumeKey, {std::string("0.5")},
         [](const Settings& s) { return s.metronomeVolume() == 1.0; }},
    };
    for (const auto& c : cases) {
        InMemoryPreferenceStore store;
        store.set(c.key, c.stored);
        // Several cases share a key, so the message adds the index, worked out from the element's
        // address; this needs the loop variable to be a reference into the vector.
        EXPECT_TRUE(c.reads(Settings(store))) << c.key << " case " << (&c - cases.data());
    }
}

TEST(DisplaySettings, WritesKeepTheRawTextsAndKinds) {
    InMemoryPreferenceStore store;
    Settings settings(store);
    settings.setLabelMode(KeyboardLabelMode::exercise);
    settings.setSpelling(NoteSpellingPreference::sharps);
    settings.setStaticLane(true);
    settings.setLookaheadSeconds(2.5);
    settings.setGuideVolume(0.35);
    // The keys are written out instead of using the constants, so renaming a key, which would lose
    // values already stored under it, fails here.
    EXPECT_EQ(store.text("keyboardLabelMode"), "exercise");
    EXPECT_EQ(store.text("noteSpellingPreference"), "sharps");
    EXPECT_EQ(store.boolean("staticPracticeNoteLane"), true);
    EXPECT_EQ(store.value("noteLookaheadSeconds"), PreferenceValue{2.5});
    EXPECT_EQ(store.value("previewGuideGain"), PreferenceValue{0.35});
}

TEST(DisplaySettings, ASettingWrittenAnywhereIsHeardOnceByEverySettingsOverTheStore) {
    InMemoryPreferenceStore store;
    Settings first(store);
    Settings second(store);
    QSignalSpy firstHeard(&first, &Settings::changed);
    QSignalSpy secondHeard(&second, &Settings::changed);

    first.setMonochrome(true);
    ASSERT_EQ(firstHeard.count(), 1);
    ASSERT_EQ(secondHeard.count(), 1);
    // The signal's argument is the store's key for the setting, not its new value; a listener
    // reads the value back from the settings.
    EXPECT_EQ(secondHeard.front().front().toString(), "monochromeNoteRoles");
    EXPECT_TRUE(second.monochrome());

    // The same value again, and keys that are not display settings, are not news.
    first.setMonochrome(true);
    store.setText("timingCalibrationJSON", "{}");
    store.setInteger("keyboardTransmitChannel", 3);
    EXPECT_EQ(firstHeard.count(), 1);
    EXPECT_EQ(secondHeard.count(), 1);

    // A removed setting reads as its default again.
    store.remove("monochromeNoteRoles");
    EXPECT_EQ(secondHeard.count(), 2);
    EXPECT_FALSE(second.monochrome());
}

TEST(DisplaySettings, AWriteOnAnotherThreadIsHeardOnTheSettingsThread) {
    InMemoryPreferenceStore store;
    Settings settings(store);
    std::vector<bool> onOwnThread;
    // Connected without a receiver, the lambda runs directly on whichever thread emits the signal,
    // so it records where changed was really emitted.
    QObject::connect(&settings, &Settings::changed,
                     [&] { onOwnThread.push_back(QThread::currentThread() == settings.thread()); });
    // Once join() returns the write is finished, so an empty list below means that the news is
    // waiting for this thread's event loop and was not lost.
    std::thread([&] { store.setBoolean(Settings::octavesKey, true); }).join();
    EXPECT_TRUE(onOwnThread.empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(onOwnThread, std::vector<bool>{true});

    // Settings gone before the call arrives are simply not told.
    auto gone = std::make_unique<Settings>(store);
    std::thread([&] { store.setBoolean(Settings::octavesKey, false); }).join();
    gone.reset();
    QCoreApplication::sendPostedEvents();
    // The second entry comes from settings, which is still alive and heard the same write. Nothing
    // listens to the other object; its part is to be gone when the posted events are delivered.
    EXPECT_EQ(onOwnThread.size(), 2u);
}

// A view of one setting, as two windows would each show it: it writes what the learner
// ticks and shows what the store holds.
class LabelsSwitch final : public QCheckBox {
public:
    explicit LabelsSwitch(PreferenceStore& store) : settings_(store) {
        setObjectName("labels-switch");
        setAccessibleName("Note names");
        // Set before toggled is connected, so showing the stored value for the first time does not
        // write it to the store.
        setChecked(settings_.labels());
        connect(this, &QCheckBox::toggled, this, [this](bool on) { settings_.setLabels(on); });
        connect(&settings_, &Settings::changed, this, [this] {
            // Blocks toggled while the box follows the store, as the change would otherwise be
            // written straight back. The box still redraws itself.
            const QSignalBlocker quiet(this);
            setChecked(settings_.labels());
        });
    }

private:
    Settings settings_;
};

TEST(DisplaySettings, ASwitchTickedInOneWindowShowsInTheOtherAtOnce) {
    InMemoryPreferenceStore store;
    LabelsSwitch first(store);
    LabelsSwitch second(store);
    ASSERT_TRUE(second.isChecked());
    first.click();
    // No events are processed in between: on a single thread the news travels within click(), from
    // the first switch through the store to the second.
    EXPECT_FALSE(second.isChecked());
    EXPECT_EQ(store.boolean("showFallingNoteLabels"), false);
    second.click();
    EXPECT_TRUE(first.isChecked());
    EXPECT_EQ(store.boolean("showFallingNoteLabels"), true);
}

} // namespace
} // namespace tonemoor
