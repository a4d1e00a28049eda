/*
 * Searches a text for a fixed list of words and returns the first list entry that occurs as a
 * whole word. List order decides the answer, not position in the text. The returned view points at
 * a string literal, so it stays valid after the text is gone.
 */
#include "core/base/PlatformWords.h"

#include <array>

namespace tonemoor::PlatformWords {

namespace {

// Bytes of non-ASCII letters are not word characters here, so such a letter next to a word counts
// as a boundary.
bool isWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

std::optional<std::string_view> otherPlatformWord(std::string_view text) {
    static constexpr std::array<std::string_view, 10> words{"Mac",
                                                            "Macs",
                                                            "macOS",
                                                            "Finder",
                                                            "Core MIDI",
                                                            "CoreMIDI",
                                                            "Core Audio",
                                                            "System Settings",
                                                            "System Preferences",
                                                            "Audio MIDI Setup"};
    for (const std::string_view word : words)
        for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
            const std::size_t end = at + word.size();
            // In "Macs" the entry "Mac" is followed by a word character and is passed over; the
            // search goes on, and the later entry "Macs" matches.
            if ((at == 0 || !isWordCharacter(text[at - 1])) &&
                (end == text.size() || !isWordCharacter(text[end])))
                return word;
        }
    return std::nullopt;
}

} // namespace tonemoor::PlatformWords
