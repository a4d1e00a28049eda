/*
 * Answers what each explorer topic shows, which controls it covers and in which chip row it
 * stands. The topic's enum value indexes one text table, which title, symbol, labelAnchor and, for
 * all but one topic, summary read. guideIDs joins a fixed list with the catalogue's additional
 * controls, and forControl searches those same lists backwards, from a control to its topic. The
 * two directions can differ only where an ID stands under more than one topic.
 */
#include "app/ui/a50/A50ExplorerTopic.h"

#include "core/base/PlatformWords.h"
#include "core/engine/a50/A50ReferenceCatalogue.h"

namespace tonemoor {

namespace {

// The views point at string literals, so what title() and symbol() hand out stays valid for the
// whole run.
struct TopicTexts {
    std::string_view title;
    std::string_view symbol;
    std::string_view summary;
    A50DesignPoint anchor;
};

const TopicTexts& texts(A50ExplorerTopic topic) {
    // Rows must stand in the enum's declaration order, since the lookup casts the topic to an
    // index: tempo has the value 8 and so reads the ninth row. A missing row would still compile
    // and leave the last one blank.
    static const std::array<TopicTexts, 12> table{{
        {"Power", "power", "Switch your keyboard on or put it in standby.", {346, 61}},
        {"Master volume", "speaker.wave.2", "Find a comfortable level for the keyboard speaker.", {371, 97}},
        {"Octave", "arrow.left.and.right", "Move the whole playing range higher or lower.", {371, 123}},
        {"Voices", "music.note", "Choose the instrument sound you want to play.", {498, 108}},
        {"Arpeggio & hold", "waveform", "Turn your notes into a repeating musical pattern.", {435, 157}},
        {"Motion effect", "waveform.path", "Change the sound while you hold a button.", {435, 61}},
        {"Sustain", "pianokeys", "Let notes linger, or slide smoothly between them.", {560, 61}},
        {"Phrase recorder", "record.circle", "Record a short idea, then listen or loop it.", {595, 108}},
        {"Tempo", "metronome", "Set the speed of the A50’s patterns and clicks.", {696, 157}},
        {"Shift functions",
         "slider.horizontal.3",
         "Use Shift with a key to reach extra settings.",
         {346, 157}},
        {"Display",
         "digitalcrown.horizontal.press",
         "Understand the numbers and messages on the A50.",
         {671, 81}},
        {"Sound & connection", "cable.connector", "", {838, 111}},
    }};
    return table[static_cast<std::size_t>(topic)];
}

// The IDs that do not depend on the catalogue. An ID may stand under two topics: metronome is in
// tempo and shift, local_control in shift and speaker. Display has none here and gets its IDs from
// the catalogue alone.
std::vector<std::string> fixedGuideIDs(A50ExplorerTopic topic) {
    switch (topic) {
    case A50ExplorerTopic::power:
        return {"power"};
    case A50ExplorerTopic::volume:
        return {"volume_down", "volume_up"};
    case A50ExplorerTopic::octave:
        return {"octave_default", "octave_down", "octave_up"};
    case A50ExplorerTopic::voice:
        return {"voice_category"};
    case A50ExplorerTopic::arpeggio:
        return {"arpeggio", "arpeggio_type", "arp_hold"};
    case A50ExplorerTopic::motion:
        return {"motion_effect", "motion_type"};
    case A50ExplorerTopic::sustain:
        return {"sustain", "portamento"};
    case A50ExplorerTopic::phrase:
        return {"play_stop", "record", "repeat"};
    case A50ExplorerTopic::tempo:
        return {"tempo_tap", "tempo_down", "tempo_up", "metronome"};
    case A50ExplorerTopic::shift:
        return {"transpose_default", "transpose_minus", "transpose_plus",
                "metronome",         "touch_response",  "local_control"};
    case A50ExplorerTopic::display:
        return {};
    case A50ExplorerTopic::speaker:
        return {"local_control"};
    }
    // Reached only by a value outside the enum. With no default label above, compilers can warn
    // when a new topic has no case.
    return {};
}

// The catalogue's additional controls that are not reached with SHIFT and a key, each with the
// topic it is part of. Any other additional control is a SHIFT function.
std::optional<A50ExplorerTopic> homeOfAdditional(std::string_view id) {
    using T = A50ExplorerTopic;
    // Each ID stands here once, so the order of the rows does not affect the result.
    static constexpr std::array<std::pair<std::string_view, T>, 10> homes{{
        {"led_display", T::display},
        {"keyboard_keys", T::octave},
        {"phones_output", T::speaker},
        {"usb_to_host", T::speaker},
        {"battery_compartment", T::power},
        {"drum_perc", T::voice},
        {"delete_phrase", T::phrase},
        {"tempo_reset", T::tempo},
        {"tap_start", T::tempo},
        {"factory_reset", T::power},
    }};
    for (const auto& [control, topic] : homes)
        if (control == id)
            return topic;
    // Not an error: guideIDs turns an unknown ID into a shift function.
    return std::nullopt;
}

} // namespace

namespace A50ExplorerTopics {

std::string_view title(A50ExplorerTopic topic) {
    return texts(topic).title;
}

std::string_view symbol(A50ExplorerTopic topic) {
    return texts(topic).symbol;
}

std::string summary(A50ExplorerTopic topic) {
    // This sentence names the computer in the platform's own word, so it is put together at the
    // call. That is why summary returns a string and not a view.
    if (topic == A50ExplorerTopic::speaker)
        return "Hear your keyboard and the " + std::string(PlatformWords::computer) + " together.";
    return std::string(texts(topic).summary);
}

std::vector<std::string> guideIDs(A50ExplorerTopic topic) {
    return guideIDs(topic, A50ReferenceCatalogue::shared());
}

// Catalogue controls follow the fixed IDs in catalogue order. Nothing removes duplicates, so an
// additional control that repeats a fixed ID of its topic appears twice.
std::vector<std::string> guideIDs(A50ExplorerTopic topic, const A50ReferenceCatalogue& catalogue) {
    std::vector<std::string> ids = fixedGuideIDs(topic);
    for (const auto& control : catalogue.additionalControls) {
        // A control with a physical key index skips the table, so it goes to shift even if its ID
        // is listed there.
        const std::optional<A50ExplorerTopic> home =
            control.physicalKeyIndex ? std::nullopt : homeOfAdditional(control.id);
        if (home.value_or(A50ExplorerTopic::shift) == topic)
            ids.push_back(control.id);
    }
    return ids;
}

A50DesignPoint labelAnchor(A50ExplorerTopic topic) {
    return texts(topic).anchor;
}

std::optional<A50ExplorerTopic> forControl(std::string_view controlID) {
    return forControl(controlID, A50ReferenceCatalogue::shared());
}

std::optional<A50ExplorerTopic> forControl(std::string_view controlID,
                                           const A50ReferenceCatalogue& catalogue) {
    // The order of topics decides shared IDs: metronome gives tempo, which is declared before
    // shift, and local_control gives shift, declared before speaker. Each topic tried builds its
    // list anew and walks the whole catalogue.
    for (const A50ExplorerTopic topic : allCases<A50ExplorerTopic>())
        for (const auto& id : guideIDs(topic, catalogue))
            if (id == controlID)
                return topic;
    return std::nullopt;
}

// A new topic must be added to one of the two rows by hand, as nothing here derives them from the
// enum.
const std::array<A50ExplorerTopic, 6>& upperRow() {
    static constexpr std::array<A50ExplorerTopic, 6> row{
        A50ExplorerTopic::power, A50ExplorerTopic::volume,  A50ExplorerTopic::motion,
        A50ExplorerTopic::voice, A50ExplorerTopic::sustain, A50ExplorerTopic::display};
    return row;
}

const std::array<A50ExplorerTopic, 6>& lowerRow() {
    static constexpr std::array<A50ExplorerTopic, 6> row{
        A50ExplorerTopic::octave, A50ExplorerTopic::shift, A50ExplorerTopic::arpeggio,
        A50ExplorerTopic::phrase, A50ExplorerTopic::tempo, A50ExplorerTopic::speaker};
    return row;
}

} // namespace A50ExplorerTopics

// For volume with the control volume_up this gives "volumevolume_up"; without a control it is just
// "volume".
std::string A50GuideSelection::id() const {
    std::string result(toRaw(topic));
    if (controlID)
        result += *controlID;
    return result;
}

} // namespace tonemoor
