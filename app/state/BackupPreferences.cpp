/*
 * Copies a fixed set of preferences between the typed preference store and a map of texts. One
 * table gives each key its kind, and both directions walk that table and choose the store's
 * accessor by the kind, so a key is read and restored as the same type. A preference joins the
 * backup by getting a row there, with the array's size raised to match.
 */
#include "app/state/BackupPreferences.h"

#include <array>
#include <charconv>
#include <string_view>

namespace tonemoor::BackupPreferences {

namespace {

enum class Kind { text, boolean, number };

struct BackedUpKey {
    const char* key;
    Kind kind;
};

// Read and written in this order: the texts, then the switches, then the numbers. The
// keyboard's channel stays with the computer.
constexpr std::array<BackedUpKey, 14> backedUpKeys{{
    {"keyboardLabelMode", Kind::text},
    {"noteSpellingPreference", Kind::text},
    {"appearanceMode", Kind::text},
    {"timingCalibrationJSON", Kind::text},
    {"keyboardEveryOctave", Kind::boolean},
    {"showFallingNoteLabels", Kind::boolean},
    {"fallingLabelOctaves", Kind::boolean},
    {"monochromeNoteRoles", Kind::boolean},
    {"staticPracticeNoteLane", Kind::boolean},
    {"showEngineeringContent", Kind::boolean},
    {"noteLookaheadSeconds", Kind::number},
    {"metronomeGain", Kind::number},
    {"accompanimentGain", Kind::number},
    {"previewGuideGain", Kind::number},
}};

// Without a format or precision, to_chars writes the shortest text that reads back as the same
// double, whatever the locale: 0.1 gives "0.1". It adds no terminating NUL, hence the end pointer;
// the longest result has 24 characters, so 32 are enough.
std::string numberText(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

} // namespace

PreferenceTexts values(const PreferenceStore& store) {
    PreferenceTexts texts;
    for (const auto& [key, kind] : backedUpKeys) {
        switch (kind) {
        case Kind::text:
            if (const auto value = store.text(key))
                texts[key] = *value;
            break;
        case Kind::boolean:
            if (const auto value = store.boolean(key))
                texts[key] = std::string(1, *value ? '1' : '0');
            break;
        case Kind::number:
            if (const auto value = store.number(key))
                texts[key] = numberText(*value);
            break;
        }
    }
    return texts;
}

// Walks the table and not the given texts, so an unknown key never reaches the store, and a
// preference missing from the texts keeps its present value.
void save(PreferenceStore& store, const PreferenceTexts& texts) {
    for (const auto& [key, kind] : backedUpKeys) {
        const auto found = texts.find(key);
        if (found == texts.end())
            continue;
        const std::string& text = found->second;
        switch (kind) {
        case Kind::text:
            store.setText(key, text);
            break;
        case Kind::boolean:
            // Exactly these spellings; "TRUE", "yes" or an empty text leave the switch alone.
            if (text == "true" || text == "1" || text == "false" || text == "0")
                store.setBoolean(key, text == "true" || text == "1");
            break;
        case Kind::number:
            // The key goes along with the text so that the check can depend on the preference; a
            // rejected text leaves the stored number as it was.
            if (const auto value = BackupPreferenceValues::validatedNumber(text, key))
                store.setNumber(key, *value);
            break;
        }
    }
}

} // namespace tonemoor::BackupPreferences
