#pragma once

#include "core/base/Json.h"
#include "core/engine/a50/A50ControlGuide.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

// One of the keyboard's voices with the bank and program that select it over MIDI.
struct A50VoiceReference {
    int number = 0;
    std::string name;
    std::string category;
    int bankMSB = 0;
    int bankLSB = 0;
    // As the manual counts programs; the program byte sent is one less.
    int programOneBased = 0;
    int page = 0;
    bool operator==(const A50VoiceReference&) const = default;
};

// One arpeggio pattern.
struct A50PatternReference {
    int number = 0;
    std::string name;
    std::string category;
    int page = 0;
    bool operator==(const A50PatternReference&) const = default;
};

// One motion effect; its code ("A01") is text.
struct A50EffectReference {
    std::string number;
    std::string name;
    std::string category;
    int page = 0;
    bool operator==(const A50EffectReference&) const = default;
};

// The sounds of the two drum kits on one keyboard note.
struct A50DrumReference {
    // Numbered as the manual numbers keyboard notes, one octave above midiNote.
    int keyboardNote = 0;
    int midiNote = 0;
    std::string standard;
    std::optional<std::string> dance; // none where the manual's print leaves the name in doubt
    int page = 0;
    bool operator==(const A50DrumReference&) const = default;
};

// The offline summary of the A50's built-in content and further control guides. The
// library carries it compiled in; shared() decodes it once per process.
struct A50ReferenceCatalogue {
    std::string ownerManualURL;
    std::string midiReferenceURL;
    std::string verifiedOn;
    std::vector<A50VoiceReference> voices;
    std::vector<A50PatternReference> patterns;
    std::vector<A50EffectReference> effects;
    std::vector<A50DrumReference> drums;
    std::vector<A50ControlGuide> additionalControls;

    // The catalogue compiled into the library, or the fixture in place. A catalogue that
    // does not decode is a packaging fault: the program stops with a message.
    static const A50ReferenceCatalogue& shared();
    // The JSON bytes compiled into the library.
    static std::string_view resourceBytes();
    // Decodes resource bytes, stopping the program with a message naming the fault when
    // they are empty or do not decode: no part of the library runs on a partial catalogue.
    static A50ReferenceCatalogue decodeResource(std::string_view bytes);

    bool operator==(const A50ReferenceCatalogue&) const = default;
};

// For tests: while one is alive, A50ReferenceCatalogue::shared() and the control guide's
// lists come from its catalogue instead of the compiled-in one. Fixtures nest; each must
// end before the one made before it.
class A50ReferenceFixture {
public:
    explicit A50ReferenceFixture(A50ReferenceCatalogue catalogue);
    ~A50ReferenceFixture();
    A50ReferenceFixture(const A50ReferenceFixture&) = delete;
    A50ReferenceFixture& operator=(const A50ReferenceFixture&) = delete;

    // The fixture in place, or none.
    static const A50ReferenceFixture* active();

    const A50ReferenceCatalogue& catalogue() const { return catalogue_; }
    const std::vector<A50ControlGuide>& guides() const { return guides_; }
    const std::vector<A50ControlGuide::TopicGroup>& topicGroups() const { return topicGroups_; }

private:
    A50ReferenceCatalogue catalogue_;
    std::vector<A50ControlGuide> guides_;
    std::vector<A50ControlGuide::TopicGroup> topicGroups_;
    const A50ReferenceFixture* previous_;
};

template <> struct JsonCodec<A50VoiceReference> {
    static A50VoiceReference read(const JsonValue& v);
    static JsonNode write(const A50VoiceReference& r);
};
template <> struct JsonCodec<A50PatternReference> {
    static A50PatternReference read(const JsonValue& v);
    static JsonNode write(const A50PatternReference& r);
};
template <> struct JsonCodec<A50EffectReference> {
    static A50EffectReference read(const JsonValue& v);
    static JsonNode write(const A50EffectReference& r);
};
template <> struct JsonCodec<A50DrumReference> {
    static A50DrumReference read(const JsonValue& v);
    static JsonNode write(const A50DrumReference& r);
};
template <> struct JsonCodec<A50ReferenceCatalogue> {
    static A50ReferenceCatalogue read(const JsonValue& v);
    static JsonNode write(const A50ReferenceCatalogue& c);
};

} // namespace tonemoor
