/*
 * Drives the settings window through its real widgets, found by object name, and checks both what
 * they show and what reaches the preference stores. The fixture joins the view to a simulated A50,
 * in-memory stores, a manual clock, an offline output and a fixed route. A test changes a control,
 * lets queued events settle, then reads the store, the labels or the calibration's audio engine.
 * Profile preferences and the keyboard's channel live in separate stores, and several tests check
 * that a value lands in the right one.
 */
#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/settings/SettingsView.h"
#include "app/settings/TimingCalibrationController.h"
#include "app/settings/tests/SettingsFixtures.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "core/base/FilePreferenceStore.h"
#include "core/base/tests/FullFolder.h"
#include "core/base/tests/TemporaryFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tonemoor {
namespace {

// Member order matters here: `view` comes last and so is destroyed first, while the service,
// stores and clock it was given still exist.
class SettingsWindow : public ::testing::Test {
protected:
    SettingsWindow() {
        auto output = std::make_unique<OfflineOutput>(AudioFormat{});
        // Set before the output is moved into the view, so that its first frame falls at the
        // manual clock's current time.
        output->setFirstFrameHostTime(fixture.clock.hostTime());
        view = std::make_unique<SettingsView>(*fixture.midi, fixture.defaults, fixture.clock, std::move(output),
                                              route);
        view->show();
        settle();
    }
    // Handling one event can post another, so a single pass may leave work queued; three rounds
    // let such chains run out before a test looks at the result.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    // EXPECT is used because the ASSERT macros need a function returning void. A missing widget is
    // reported by name, but the null pointer is still returned to the caller.
    template <class T> T* find(const char* name) {
        auto* widget = view->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString text(const char* name) { return find<QLabel>(name)->text(); }
    // Setting the index from code doesn't emit `activated`, which Qt keeps for a user's choice, so
    // it is emitted by hand. It is emitted even when the index is unchanged, as when a user picks
    // the current entry again.
    void choose(const char* name, int index) {
        auto* box = find<QComboBox>(name);
        box->setCurrentIndex(index);
        emit box->activated(index);
        settle();
    }

    settingsfixtures::MidiFixture fixture;
    std::shared_ptr<FixedOutputRoute> route = std::make_shared<FixedOutputRoute>("speakers");
    std::unique_ptr<SettingsView> view;
};

TEST_F(SettingsWindow, AnEmptyStoreShowsTheDefaultsAndWritesNothing) {
    EXPECT_EQ(view->size(), SettingsView::fixedSize);
    EXPECT_EQ(find<QComboBox>("settings-keyboard-labels")->currentText(), "All notes");
    EXPECT_EQ(find<QComboBox>("settings-accidental-spelling")->currentText(), "Auto (authored, otherwise sharps)");
    for (const char* name : {"settings-every-octave", "settings-falling-octaves", "settings-monochrome-roles",
                             "settings-static-lane"})
        EXPECT_FALSE(find<QCheckBox>(name)->isChecked()) << name;
    EXPECT_TRUE(find<QCheckBox>("settings-falling-labels")->isChecked());
    EXPECT_EQ(text("settings-lookahead-value"), "3.0 s");
    for (const char* name : {"settings-volume-metronome-value", "settings-volume-accompaniment-value",
                             "settings-volume-preview-value"})
        EXPECT_EQ(text(name), "100%") << name;
    EXPECT_EQ(find<QComboBox>("settings-keyboard-channel")->currentText(), "1");
    EXPECT_EQ(find<QSlider>("settings-volume-metronome")->accessibleName(), "Metronome volume");
    EXPECT_EQ(text("settings-calibration-count"), "0 of at least 8 distinct clicks recorded");
    EXPECT_TRUE(find<QPushButton>("settings-calibration-play")->isEnabled());
    // Filling the controls with defaults must not count as a change: both stores stay empty after
    // the window has opened.
    EXPECT_TRUE(fixture.defaults.keys().empty());
    EXPECT_TRUE(fixture.standardDefaults.keys().empty());
}

TEST_F(SettingsWindow, EveryControlWritesItsKeyAndOtherViewsHearItAtOnce) {
    // A second DisplaySettings on the same store stands for another open view; it has to learn of
    // changes made through the window's controls.
    DisplaySettings elsewhere(fixture.defaults);
    QSignalSpy heard(&elsewhere, &DisplaySettings::changed);
    choose("settings-keyboard-labels", 2);
    EXPECT_EQ(fixture.defaults.text("keyboardLabelMode"), "anchors");
    EXPECT_EQ(elsewhere.labelMode(), KeyboardLabelMode::anchors);
    choose("settings-accidental-spelling", 2);
    EXPECT_EQ(fixture.defaults.text("noteSpellingPreference"), "flats");

    const std::pair<const char*, const char*> toggles[] = {
        {"settings-every-octave", "keyboardEveryOctave"}, {"settings-falling-labels", "showFallingNoteLabels"},
        {"settings-falling-octaves", "fallingLabelOctaves"}, {"settings-monochrome-roles", "monochromeNoteRoles"},
        {"settings-static-lane", "staticPracticeNoteLane"}};
    for (const auto& [name, key] : toggles) {
        auto* box = find<QCheckBox>(name);
        // The starting state is read first because the falling labels box starts checked and the
        // others start unchecked; the stored value must be the opposite of what was shown.
        const bool was = box->isChecked();
        box->click();
        settle();
        EXPECT_EQ(fixture.defaults.boolean(key), !was) << key;
    }

    auto* lookahead = find<QSlider>("settings-lookahead");
    lookahead->setValue(lookahead->minimum());
    settle();
    EXPECT_EQ(fixture.defaults.number("noteLookaheadSeconds"), 2.0);
    EXPECT_EQ(text("settings-lookahead-value"), "2.0 s");
    lookahead->setValue(lookahead->maximum());
    settle();
    EXPECT_EQ(fixture.defaults.number("noteLookaheadSeconds"), 6.0);
    EXPECT_EQ(text("settings-lookahead-value"), "6.0 s");
    // There is no settle() before the next check: the value has to be in the store when setValue
    // returns. Step 7 is 3.5 s.
    lookahead->setValue(7);
    EXPECT_EQ(fixture.defaults.number("noteLookaheadSeconds"), 3.5);

    const std::pair<const char*, const char*> volumes[] = {{"metronome", "metronomeGain"},
                                                           {"accompaniment", "accompanimentGain"},
                                                           {"preview", "previewGuideGain"}};
    for (const auto& [name, key] : volumes) {
        const std::string slider = std::string("settings-volume-") + name;
        // Step 13 of 20 is a gain of 0.65. The other value label names follow from the slider's
        // name plus "-value".
        find<QSlider>(slider.c_str())->setValue(13);
        settle();
        EXPECT_EQ(fixture.defaults.number(key), 0.65) << key;
        EXPECT_EQ(text((slider + "-value").c_str()), "65%");
    }
    EXPECT_GE(heard.count(), 12);
    EXPECT_FALSE(fixture.defaults.has("appearanceMode"));

    // A change made elsewhere shows here at once.
    elsewhere.setMonochrome(false);
    settle();
    // The loop over the check boxes left this one checked, so switching it off through the other
    // object is a change the window has to pick up.
    EXPECT_FALSE(find<QCheckBox>("settings-monochrome-roles")->isChecked());
}

// A settings folder that cannot be written (a full or read-only disk): each control shows the
// stored value again and its card says why the change did not take.
TEST_F(SettingsWindow, AChangeTheSettingsFileCannotKeepIsSaidInItsCard) {
    testing::TemporaryFolder folder;
    FilePreferenceStore file(folder / "config" / "tonemoor.json");
    // A second window on a file store, because the in-memory store of the fixture has no folder to
    // fill. No clicks are played in it, so its output needs no first frame time.
    SettingsView onFile(*fixture.midi, file, fixture.clock, std::make_unique<OfflineOutput>(AudioFormat{}), route);
    onFile.show();
    settle();
    const auto issue = [&](const char* name) { return onFile.findChild<QLabel*>(name); };
    const char* display = "settings-display-store-issue";
    const char* sound = "settings-sound-store-issue";
    ASSERT_TRUE(issue(display) && issue(sound));
    EXPECT_FALSE(issue(display)->isVisible());
    EXPECT_FALSE(issue(sound)->isVisible());

    // One row per control: the card expected to report the failure, the change to make, and a
    // check that the control is back at its stored value.
    struct Change {
        const char* control;
        const char* card;
        std::function<void()> make;
        std::function<bool()> showsStoredValue;
    };
    auto* monochrome = onFile.findChild<QCheckBox*>("settings-monochrome-roles");
    auto* labels = onFile.findChild<QComboBox*>("settings-keyboard-labels");
    auto* lookahead = onFile.findChild<QSlider*>("settings-lookahead");
    auto* metronome = onFile.findChild<QSlider*>("settings-volume-metronome");
    // The sliders' starting steps are noted now, since the checks below compare against them after
    // a refused change.
    const int lookaheadStep = lookahead->value();
    const int metronomeStep = metronome->value();
    const std::vector<Change> changes{
        {"settings-monochrome-roles", display, [&] { monochrome->click(); },
         [&] { return !monochrome->isChecked(); }},
        {"settings-keyboard-labels", display,
         [&] {
             // The same pair of calls as in choose(), which works on the fixture's own window and
             // not on this one.
             labels->setCurrentIndex(2);
             emit labels->activated(2);
         },
         [&] { return labels->currentIndex() == 0; }},
        {"settings-lookahead", display, [&] { lookahead->setValue(lookahead->minimum()); },
         [&] { return lookahead->value() == lookaheadStep; }},
        {"settings-volume-metronome", sound, [&] { metronome->setValue(4); },
         [&] { return metronome->value() == metronomeStep; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.control);
        {
            // The folder is full for the length of this block. Settling inside it makes sure that
            // work queued by the change also meets the full folder.
            const testing::FullFolder full(folder / "config");
            change.make();
            settle();
        }
        // The refused value must not linger in the store's memory either, or the control would
        // show something the file doesn't hold.
        EXPECT_TRUE(file.keys().empty());
        EXPECT_TRUE(change.showsStoredValue());
        ASSERT_TRUE(issue(change.card)->isVisible());
        EXPECT_TRUE(issue(change.card)->text().startsWith("This setting could not be saved. The "))
            << issue(change.card)->text().toStdString();
        EXPECT_TRUE(issue(change.card)->text().contains("tonemoor.json")) << issue(change.card)->text().toStdString();
        // Comparing pointers is enough, as the rows hold the very pointers `display` and `sound`.
        // The card without the changed control must stay quiet.
        const char* other = change.card == display ? sound : display;
        EXPECT_FALSE(issue(other)->isVisible());

        // Once the folder takes writes again, the next change is kept and the card is quiet.
        change.make();
        settle();
        EXPECT_FALSE(file.keys().empty());
        // The same change now holds, so the control has left its starting value and the check that
        // was true above turns false.
        EXPECT_FALSE(change.showsStoredValue());
        EXPECT_FALSE(issue(change.card)->isVisible());
        // Removing the keys brings the window back to its defaults; the next row expects an empty
        // store and controls at their starting values.
        for (const std::string& key : file.keys())
            file.remove(key);
        settle();
    }
}

TEST_F(SettingsWindow, TheChannelGoesThroughTheMIDIService) {
    QSignalSpy changed(fixture.midi.get(), &MIDIService::keyboardChannelChanged);
    // Picker indexes start at 0 and channels at 1, so index 15 is channel 16.
    choose("settings-keyboard-channel", 15);
    EXPECT_EQ(fixture.midi->keyboardChannel(), 16);
    EXPECT_EQ(fixture.standardDefaults.integer("keyboardTransmitChannel"), 16);
    // The channel belongs to the keyboard and not to the profile, so it must be absent from the
    // profile's store.
    EXPECT_FALSE(fixture.defaults.has("keyboardTransmitChannel"));
    // choose() emits `activated` again for the same entry, so the signal count shows that the
    // repeat was dropped.
    choose("settings-keyboard-channel", 15);
    EXPECT_EQ(changed.count(), 1) << "choosing the channel already set changes nothing";
    // Set elsewhere, the picker follows.
    fixture.midi->setKeyboardChannel(3);
    settle();
    EXPECT_EQ(find<QComboBox>("settings-keyboard-channel")->currentText(), "3");
}

TEST_F(SettingsWindow, ASilentMetronomeDisablesTheClicksAndClosingTheWindowStopsThem) {
    find<QSlider>("settings-volume-metronome")->setValue(0);
    settle();
    EXPECT_EQ(fixture.defaults.number("metronomeGain"), 0.0);
    EXPECT_EQ(text("settings-volume-metronome-value"), "0%");
    // With the metronome at 0% the clicks could not be heard, so the button is off and a label
    // about the volume appears; step 20, full volume, hides that label again.
    EXPECT_FALSE(find<QPushButton>("settings-calibration-play")->isEnabled());
    EXPECT_TRUE(find<QLabel>("settings-calibration-volume")->isVisible());
    find<QSlider>("settings-volume-metronome")->setValue(20);
    settle();
    EXPECT_FALSE(find<QLabel>("settings-calibration-volume")->isVisible());

    find<QPushButton>("settings-calibration-play")->click();
    // Starting is not immediate, so the test waits, with a limit of ten seconds; on failure the
    // engine's status is printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->calibrationAudio().isRunning(); }, 10'000))
        << view->calibrationAudio().status();
    EXPECT_EQ(find<QPushButton>("settings-calibration-play")->text(), "Clicks playing…");
    EXPECT_FALSE(find<QPushButton>("settings-calibration-play")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("settings-calibration-stop")->isVisible());
    view->close();
    // Checked without settling: the clicks must have stopped by the time close() returns.
    EXPECT_FALSE(view->calibrationAudio().isRunning());
}

TEST_F(SettingsWindow, EscapeAndTheCloseKeyCloseTheWindowFromAnyControlInIt) {
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // The first key has closed the window, so it is shown and activated again before the
        // second is tried.
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get())) << key.toString().toStdString();
        auto* slider = find<QSlider>("settings-volume-metronome");
        // The key goes to a slider and not to the window itself, which shows that a focused
        // control doesn't swallow it.
        slider->setFocus();
        QTest::keySequence(slider, key);
        settle();
        EXPECT_FALSE(view->isVisible()) << key.toString().toStdString();
    }
}

// One Escape closes one layer: a picker's open list, then the window. Real keys on the X server,
// where the list is a window of its own.
TEST_F(SettingsWindow, EscapeInAnOpenListClosesTheListAndLeavesTheWindowOpen) {
    // Without the virtual display the test returns early and counts as passed, not as skipped.
    if (!testing::onVirtualDisplay())
        return;
    namespace KeySym = testing::KeySym;
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* labels = find<QComboBox>("settings-keyboard-labels");
    labels->setFocus(Qt::TabFocusReason);
    testing::DesktopInput input;
    // Space on a focused picker opens its list, which Qt then reports as the active popup.
    input.key(KeySym::space);
    input.deliver(*view->windowHandle());
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 10'000));
    // A stroke of its own, not the rest of a quick gesture.
    const int apart = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;
    input.key(KeySym::escape, 0, apart);
    input.deliver(*view->windowHandle());
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 10'000));
    settle();
    EXPECT_TRUE(view->isVisible()) << "the Escape that closed the list closed the window too";
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Closing the list has to hand the focus back to the picker, so that the next Escape reaches
    // this window.
    EXPECT_EQ(QApplication::focusWidget(), labels);
    input.key(KeySym::escape, 0, apart);
    input.deliver(*view->windowHandle());
    settle();
    EXPECT_FALSE(view->isVisible()) << "the next Escape closes the window";
}

TEST_F(SettingsWindow, TapsFromTheA50ReachTheCalibrationAndItsResultCanBeSaved) {
    find<QPushButton>("settings-calibration-play")->click();
    // Read straight after the click, before events are processed, to catch the text shown while
    // the run is still being prepared.
    EXPECT_EQ(find<QPushButton>("settings-calibration-play")->text(), "Preparing clicks…");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->calibrationAudio().isRunning(); }, 10'000))
        << view->calibrationAudio().status();
    settle();
    const HostTime zero = *view->calibrationAudio().beatZeroHostTime();
    // Eight taps, the least the calibration asks for, stamped 40, 540 and so on up to 3,540 ms
    // after beat zero.
    for (int k = 0; k < 8; ++k)
        fixture.tap(60, zero + static_cast<HostTime>(k) * 500'000'000 + 40'000'000);
    // Another channel's notes are no taps.
    fixture.tap(60, zero + 4'500'000'000, 2);
    // The tap on channel 2 is stamped 4.5 s after beat zero, right on a later click, so it would
    // have raised the count to nine had its channel been accepted.
    EXPECT_EQ(text("settings-calibration-count"), "8 of at least 8 distinct clicks recorded");
    EXPECT_EQ(text("settings-calibration-estimate"), "Estimated offset 40 ms · variation 0 ms");
    find<QPushButton>("settings-calibration-save")->click();
    settle();
    EXPECT_EQ(text("settings-calibration-saved"), "Saved adjustment for the current computer output: 40 ms.");
    EXPECT_TRUE(find<QPushButton>("settings-calibration-reset")->isVisible());
    find<QPushButton>("settings-calibration-reset")->click();
    settle();
    EXPECT_FALSE(find<QLabel>("settings-calibration-saved")->isVisible());
    // Reset removes the key itself instead of storing a zero offset, so the store looks as it did
    // before the save.
    EXPECT_FALSE(fixture.defaults.has("timingCalibrationJSON"));
}

TEST_F(SettingsWindow, WithoutTheA50TheClicksWaitAndSaySo) {
    // Unplugging empties the backend's source list and notifies the service, which is how the
    // window learns of it.
    fixture.plug(false);
    settle();
    EXPECT_FALSE(find<QPushButton>("settings-calibration-play")->isEnabled());
    EXPECT_EQ(text("settings-calibration-connection"), "Connect the A50 to record taps. Calibration is optional.");
}

} // namespace
} // namespace tonemoor
