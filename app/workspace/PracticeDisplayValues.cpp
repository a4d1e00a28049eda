#include "app/workspace/PracticeDisplayValues.h"

namespace tonemoor {

KeyboardLabelMode PracticeDisplayValues::parseLabelMode(const std::string& text) {
    return fromRaw<KeyboardLabelMode>(text).value_or(KeyboardLabelMode::all);
}

NoteSpellingPreference PracticeDisplayValues::parseSpelling(const std::string& text) {
    if (text == "sharps")
        return NoteSpellingPreference::sharps;
    if (text == "flats")
        return NoteSpellingPreference::flats;
    return NoteSpellingPreference::automatic;
}

PracticeDisplayValues PracticeDisplayValues::read(const PreferenceStore& store) {
    PracticeDisplayValues values;
    values.staticLane = store.boolean("staticPracticeNoteLane").value_or(false);
    values.labelMode = parseLabelMode(store.text("keyboardLabelMode").value_or("all"));
    values.spelling = parseSpelling(store.text("noteSpellingPreference").value_or("automatic"));
    values.everyOctave = store.boolean("keyboardEveryOctave").value_or(false);
    values.showFallingLabels = store.boolean("showFallingNoteLabels").value_or(true);
    values.labelOctaves = store.boolean("fallingLabelOctaves").value_or(false);
    values.monochrome = store.boolean("monochromeNoteRoles").value_or(false);
    values.lookaheadSeconds = store.number("noteLookaheadSeconds").value_or(3.0);
    return values;
}

} // namespace tonemoor
