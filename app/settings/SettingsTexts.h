/*
 * Holds the wording as compile-time constants, and as small functions where the word for the
 * computer has to be put into a sentence. Those functions build a new std::string on each call, so
 * a caller that needs a C pointer must keep the string alive while it uses it. Some entries are
 * only parts of a sentence, with a space at the end that is joined to other text, and that space
 * must stay.
 */
#pragma once

// The fixed texts of the settings window, its timing calibration and the engineering checks.
// Texts that name the learner's computer take the word from PlatformWords.

#include "core/base/PlatformWords.h"

#include <string>
#include <string_view>

namespace tonemoor::SettingsTexts {

// Joins the parts with nothing added between them, so each caller writes the spaces itself: "Save
// for this " and " output" carry the ones on both sides of the word.
inline std::string withComputer(std::string_view before, std::string_view after) {
    return std::string(before) + std::string(PlatformWords::computer) + std::string(after);
}

// The window.
inline constexpr const char* windowTitle = "Settings";
inline constexpr const char* appHeader = "Tonemoor";
// The dots are outside ASCII. QString reads a const char* as UTF-8, so this file has to stay in
// that encoding.
inline constexpr const char* appMotto = "Learn · Play · Explore";
inline std::string appAbout() {
    // One call puts in one word, and this text needs two, so two results are joined. The second
    // call has an empty first part because the space before its word already ends "The A50 and ".
    return withComputer("MIDI practice, entirely on your ", ". The A50 and ") +
           withComputer("", " speakers play their respective sounds.");
}
inline constexpr const char* displayHeader = "Practice display";
inline constexpr const char* labelsPicker = "Keyboard labels";
inline constexpr const char* spellingPicker = "Accidental spelling";
inline constexpr const char* everyOctaveToggle = "Octave on every keyboard name";
inline constexpr const char* fallingLabelsToggle = "Names on falling notes";
inline constexpr const char* fallingOctavesToggle = "Octave on falling notes";
inline constexpr const char* monochromeToggle = "Monochrome role cues";
inline constexpr const char* staticLaneToggle = "Use static note lane";
inline std::string reduceMotionNote() {
    return withComputer("Also used automatically when Reduce Motion is enabled on the ", ".");
}
inline constexpr const char* lookaheadLabel = "Lookahead";
// A screen reader reads the slider's number alone, without the "s" shown after it.
inline constexpr const char* lookaheadAccessibleName = "Lookahead in seconds";
inline constexpr const char* soundHeader = "Sound and timing";
inline constexpr const char* metronomeVolume = "Metronome";
inline constexpr const char* accompanimentVolume = "Accompaniment";
inline constexpr const char* previewVolume = "Preview note";
// Starts with a space because it is added straight to a row's title: "Metronome" becomes
// "Metronome volume".
inline constexpr const char* volumeSuffix = " volume";
inline constexpr const char* soundNote =
    "Changes apply the next time playback starts. The A50 speaker has its own volume control.";
inline constexpr const char* calibrationHeader = "Optional timing calibration";
inline constexpr const char* connectionHeader = "A50 connection";
inline constexpr const char* channelPicker = "Keyboard MIDI channel";
inline constexpr const char* channelNote = "Match the A50's MIDI OUT CHANNEL setting. Its default is 01. Generated "
                                           "arpeggio and recorded parts use the following channels.";

// The timing calibration.
inline std::string calibrationIntro() {
    // Joined from two calls as in appAbout: the space before the second word is the one that ends
    // "for the current ".
    return withComputer("Listen to the ", " clicks, then tap any A50 key with each click. This estimates your "
                                          "combined listening and playing delay for the current ") +
           withComputer("", " output. It is optional and is never a lesson score.");
}
inline constexpr const char* playClicks = "Play calibration clicks";
inline constexpr const char* preparingClicks = "Preparing clicks…";
inline constexpr const char* clicksPlaying = "Clicks playing…";
inline constexpr const char* stop = "Stop";
// Follows a number, hence the leading space. The 8 is plain text tied to no constant, so it has to
// be kept equal to the count the calibration asks for.
inline constexpr const char* tapCountSuffix = " of at least 8 distinct clicks recorded";
inline constexpr const char* connectToTap = "Connect the A50 to record taps. Calibration is optional.";
inline std::string routeUnknown() {
    return withComputer("The current ", " audio output could not be identified, so an adjustment cannot be saved "
                                        "safely.");
}
inline std::string saveForOutput() { return withComputer("Save for this ", " output"); }
// Ends in a colon and a space so that a value can be put directly after it.
inline std::string savedForCurrent() { return withComputer("Saved adjustment for the current ", " output: "); }
inline std::string savedForOther() {
    return withComputer("A saved adjustment exists for a different ", " output and is not applied here.");
}
inline constexpr const char* resetSaved = "Reset saved adjustment";
// The space at the end leaves room for a reason in the same line; couldNotReset has it too.
inline constexpr const char* couldNotSave = "The adjustment could not be saved. ";
inline constexpr const char* couldNotReset = "The saved adjustment could not be reset. ";
inline std::string raiseVolume() { return withComputer("Raise the ", " metronome volume to hear calibration clicks."); }

} // namespace tonemoor::SettingsTexts
