/*
 * Holds the explorer's wording in one place, as compile-time constants where the text is fixed and
 * as functions where a word has to be filled in. The functions build a new std::string on each
 * call, from the caller's search or from PlatformWords::computer. Some constants are fragments
 * that carry their own joining spaces, so they are to be joined without adding more.
 */
#pragma once

// The fixed interface texts of the A50 explorer, its topic sheet and the preset reference.
// Texts that name the learner's computer take the word from PlatformWords.

#include "core/base/PlatformWords.h"

#include <string>

namespace tonemoor::ExplorerTexts {

// The page.
inline constexpr const char* pageTitle = "Your A50";
inline constexpr const char* pageSubtitle = "Explore your Yamaha PSS-A50. Choose a control to learn more.";
// The model tests compare chipText() with this wording and the next one literally, so keep them in
// step.
inline constexpr const char* chipConnected = "A50 connected";
inline constexpr const char* chipDisconnected = "Connect your A50";
inline constexpr const char* tabPickerLabel = "Explore your A50";
inline constexpr const char* noteNames = "Note names";
// The layout button reads this until a mapping is confirmed and layoutChecked afterwards; losing
// the connection brings this one back, as the model tests check.
inline constexpr const char* checkLayout = "Check keyboard layout";
inline constexpr const char* layoutChecked = "Layout checked by you";
inline constexpr const char* layoutTitle = "Match the screen to your keyboard";
// The model keeps this promise: without a confirmed mapping its heldKeys() is empty, even while
// keys are down.
inline constexpr const char* layoutText = "Until you check octave and transpose, the illustration shows the default "
                                          "layout. Confirm your settings to see live keys light up.";
inline constexpr const char* confirmLayout = "Confirm displayed settings";
inline constexpr const char* settingsChanged = "Settings changed";
inline constexpr const char* controlsGrid = "Controls";
inline constexpr const char* hint = "Click a label or control to see what it does and how to use it on your A50.";
inline constexpr const char* searchPlaceholder = "Find a control or printed label";
inline constexpr const char* noResultsTitle = "No Results";
inline std::string noResultsText(const std::string& search) {
    return "Check the spelling or try a new search for \u201c" + search + "\u201d.";
}
inline constexpr const char* soundsTitle = "Make the keyboard your own";
inline constexpr const char* soundsText = "Start with a sound, then explore patterns and expression. These guides "
                                          "explain the physical controls; your lesson progress stays where you left it.";
inline constexpr const char* soundGrid = "Sound and performance";
inline constexpr const char* settingsGrid = "Useful settings";
// Ends in a space because a name is meant to follow it directly.
inline constexpr const char* explorePrefix = "Explore ";
inline constexpr const char* learnTitle = "New to the keyboard?";
inline constexpr const char* learnText = "Your first lessons guide you one step at a time.";
inline constexpr const char* openLearn = "Open Learn";

// The interactive picture.
inline constexpr const char* captionPrompt = "Choose a label to explore a control. Choose a key to see its name.";
// Starts with a space and a middle dot, so it can follow a caption directly.
inline constexpr const char* captionSuffix = " \u00b7 Play it on your A50 to hear its sound.";
inline constexpr const char* outsideRange = "Outside the selected range";
inline constexpr const char* identifyKey = "Identify this key";

// The topic sheet.
inline constexpr const char* done = "Done";
inline constexpr const char* pickerLabel = "What would you like to do?";
inline constexpr const char* displayTitle = "A small display with several jobs";
inline constexpr const char* displayText = "The numbers change with the control you are using. Read the display on "
                                           "your keyboard; the illustration does not show a live value.";
inline constexpr const char* connectedTitle = "Your A50 is connected";
inline constexpr const char* disconnectedTitle = "Connect and turn on your A50";
// The explicit std::string is needed for + to join text; a literal plus a plain character pointer
// or view does not compile. With "computer" as the word, this gives the title the detail model's
// tests expect when the MIDI system is off.
inline std::string midiSystemOffTitle() {
    return "The " + std::string(PlatformWords::computer) + "'s MIDI system is off";
}
// The word is needed twice, so it is converted once. Joining runs from left to right, and each
// step after the first adds to a std::string.
inline std::string connectionText() {
    const std::string computer(PlatformWords::computer);
    return "USB carries your key presses to the " + computer + ". The A50 plays its own sound; the " + computer +
           " plays examples and accompaniment. Each has its own volume.";
}
inline std::string playTone() {
    return "Play " + std::string(PlatformWords::computer) + " tone";
}
inline constexpr const char* refreshConnection = "Refresh connection";
inline constexpr const char* silentHint = "If the A50 is silent, check its volume and PHONES/OUTPUT connection, then "
                                          "use the speaker setting below.";

// The preset reference.
inline constexpr const char* referenceTitle = "A50 preset reference";
// Neighbouring literals merge before any + is applied, so the first + already has the whole
// opening text on its left and a std::string on its right. The word lands in the middle of the
// sentence and has to read well before "emulations".
inline std::string referenceClaim() {
    return "Verified Yamaha reference facts \u00b7 available offline. These are display names and assignments, not "
           "sensed panel settings or " +
           std::string(PlatformWords::computer) + " emulations.";
}
inline constexpr const char* referencePickerLabel = "Reference";
inline constexpr const char* referenceSearch = "Find a name, number or family";
inline constexpr const char* launcher = "Browse all voices, drum keys, patterns and effects";

} // namespace tonemoor::ExplorerTexts
