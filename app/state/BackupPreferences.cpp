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

// The keyboard's channel stays with the computer, and the timing calibration with its audio
// route, so neither is carried to another computer.
constexpr std::array<BackedUpKey, 14> backedUpKeys{{
    {"appearanceMode", Kind::text},
    {"keyboardLabelMode", Kind::text},
    {"noteSpellingPreference", Kind::text},
    {"keyboardEveryOctave", Kind::boolean},
    {"showFallingNoteLabels", Kind::boolean},
    {"fallingLabelOctaves", Kind::text},
    {"monochromeNoteRoles", Kind::boolean},
    {"staticPracticeNoteLane", Kind::boolean},
    {"noteLookaheadSeconds", Kind::number},
    {"showEngineeringContent", Kind::boolean},
    {"metronomeGain", Kind::number},
    {"accompanimentGain", Kind::number},
    {"previewGuideGain", Kind::number},
    {"hasSeenPracticeHelp", Kind::boolean},
}};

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
                texts[key] = *value ? "true" : "false";
            break;
        case Kind::number:
            if (const auto value = store.number(key))
                texts[key] = numberText(*value);
            break;
        }
    }
    return texts;
}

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
            if (text == "true" || text == "false")
                store.setBoolean(key, text == "true");
            break;
        case Kind::number:
            if (const auto value = BackupPreferenceValues::validatedNumber(text, key))
                store.setNumber(key, *value);
            break;
        }
    }
}

} // namespace tonemoor::BackupPreferences
