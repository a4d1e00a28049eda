/*
 * Supplies the A50 reference data as one decoded catalogue and converts its records to and from
 * JSON. A call to shared() first looks for a fixture in place; without one it takes the built-in
 * bytes through decodeResource() and the codecs below, and keeps the result for later calls.
 * Fixtures form a stack: activeFixture points to the newest, and each remembers the one it
 * displaced.
 */
#include "core/engine/a50/A50ReferenceCatalogue.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tonemoor {

// Generated at build time from core/resources/A50Reference.json.
namespace resources {
std::string_view a50ReferenceJson();
}

namespace {

// Null means that no fixture is in place. The pointer does not own the fixture, which clears or
// replaces it in its destructor.
std::atomic<const A50ReferenceFixture*> activeFixture{nullptr};

// Being [[noreturn]], it lets decodeResource() end its catch branch without a value to return.
[[noreturn]] void stopForPackagingFault(const std::string& reason) {
    std::fprintf(stderr,
                 "Tonemoor must stop: the A50 reference catalogue built into the library is damaged. %s\n",
                 reason.c_str());
    // abort() need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

} // namespace

std::string_view A50ReferenceCatalogue::resourceBytes() {
    return resources::a50ReferenceJson();
}

A50ReferenceCatalogue A50ReferenceCatalogue::decodeResource(std::string_view bytes) {
    if (bytes.empty())
        stopForPackagingFault("The resource is empty.");
    try {
        return decodeJson<A50ReferenceCatalogue>(bytes);
    } catch (const DecodingError& error) {
        stopForPackagingFault(error.about("catalogue").description());
    }
}

const A50ReferenceCatalogue& A50ReferenceCatalogue::shared() {
    // Checked on each call and before the static below, so a fixture's catalogue is never kept
    // past its life. A reference obtained here is valid only as long as that fixture.
    if (const A50ReferenceFixture* fixture = A50ReferenceFixture::active())
        return fixture->catalogue();
    // Initialised once, on the first call that finds no fixture, even when threads arrive
    // together.
    static const A50ReferenceCatalogue catalogue = decodeResource(resourceBytes());
    return catalogue;
}

// Members initialise in their declared order, so the guides and topic groups are built from
// catalogue_, already filled, and not from the moved-from parameter. The exchange comes last: the
// fixture becomes visible only when complete, and if building a list throws, activeFixture is
// unchanged.
A50ReferenceFixture::A50ReferenceFixture(A50ReferenceCatalogue catalogue)
    : catalogue_(std::move(catalogue)), guides_(A50ControlGuide::all(catalogue_)),
      topicGroups_(A50ControlGuide::topicGroups(catalogue_)), previous_(activeFixture.exchange(this)) {}

// Puts back the fixture that was in place at construction. With A made before B, ending B restores
// A, and ending A then restores null; the reverse order would leave a pointer to the dead A.
A50ReferenceFixture::~A50ReferenceFixture() {
    activeFixture.store(previous_);
}

const A50ReferenceFixture* A50ReferenceFixture::active() {
    return activeFixture.load();
}

// The values fill the struct by position, so their order must follow the field declarations; two
// swapped ints would still compile.
A50VoiceReference JsonCodec<A50VoiceReference>::read(const JsonValue& v) {
    return {v.required<int>("number"),  v.required<std::string>("name"), v.required<std::string>("category"),
            v.required<int>("bankMSB"), v.required<int>("bankLSB"),      v.required<int>("programOneBased"),
            v.required<int>("page")};
}

JsonNode JsonCodec<A50VoiceReference>::write(const A50VoiceReference& r) {
    JsonNode node = JsonNode::object();
    node.set("number", r.number)
        .set("name", r.name)
        .set("category", r.category)
        .set("bankMSB", r.bankMSB)
        .set("bankLSB", r.bankLSB)
        .set("programOneBased", r.programOneBased)
        .set("page", r.page);
    return node;
}

A50PatternReference JsonCodec<A50PatternReference>::read(const JsonValue& v) {
    return {v.required<int>("number"), v.required<std::string>("name"), v.required<std::string>("category"),
            v.required<int>("page")};
}

JsonNode JsonCodec<A50PatternReference>::write(const A50PatternReference& r) {
    JsonNode node = JsonNode::object();
    node.set("number", r.number).set("name", r.name).set("category", r.category).set("page", r.page);
    return node;
}

A50EffectReference JsonCodec<A50EffectReference>::read(const JsonValue& v) {
    return {v.required<std::string>("number"), v.required<std::string>("name"),
            v.required<std::string>("category"), v.required<int>("page")};
}

JsonNode JsonCodec<A50EffectReference>::write(const A50EffectReference& r) {
    JsonNode node = JsonNode::object();
    node.set("number", r.number).set("name", r.name).set("category", r.category).set("page", r.page);
    return node;
}

// Only "dance" may be absent; the other keys are required.
A50DrumReference JsonCodec<A50DrumReference>::read(const JsonValue& v) {
    return {v.required<int>("keyboardNote"), v.required<int>("midiNote"), v.required<std::string>("standard"),
            v.optional<std::string>("dance"), v.required<int>("page")};
}

JsonNode JsonCodec<A50DrumReference>::write(const A50DrumReference& r) {
    JsonNode node = JsonNode::object();
    node.set("keyboardNote", r.keyboardNote)
        .set("midiNote", r.midiNote)
        .set("standard", r.standard)
        .setOptional("dance", r.dance)
        .set("page", r.page);
    return node;
}

A50ReferenceCatalogue JsonCodec<A50ReferenceCatalogue>::read(const JsonValue& v) {
    return {v.required<std::string>("ownerManualURL"),
            v.required<std::string>("midiReferenceURL"),
            v.required<std::string>("verifiedOn"),
            v.required<std::vector<A50VoiceReference>>("voices"),
            v.required<std::vector<A50PatternReference>>("patterns"),
            v.required<std::vector<A50EffectReference>>("effects"),
            v.required<std::vector<A50DrumReference>>("drums"),
            v.required<std::vector<A50ControlGuide>>("additionalControls")};
}

// The key names must stay the same as those in read(), or a written catalogue would not decode
// again.
JsonNode JsonCodec<A50ReferenceCatalogue>::write(const A50ReferenceCatalogue& c) {
    JsonNode node = JsonNode::object();
    node.set("ownerManualURL", c.ownerManualURL)
        .set("midiReferenceURL", c.midiReferenceURL)
        .set("verifiedOn", c.verifiedOn)
        .set("voices", c.voices)
        .set("patterns", c.patterns)
        .set("effects", c.effects)
        .set("drums", c.drums)
        .set("additionalControls", c.additionalControls);
    return node;
}

} // namespace tonemoor
