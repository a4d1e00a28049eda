/*
 * Holds the catalogue as a table built on the first call and derives the set of IDs from it.
 * Because allFunctionIDs() walks categories(), an ID added to the table appears in both. Both
 * functions return references to static data that callers may keep while the program runs.
 */
#include "core/model/A50RequiredFunctions.h"

namespace tonemoor {

// The order of the entries is the route order that callers see, so moving a category changes the
// result.
const std::vector<A50FunctionCategory>& A50RequiredFunctions::categories() {
    static const std::vector<A50FunctionCategory> table{
        {"Playing and sound",
         {"keys", "releases", "touch_dynamics", "speaker_output", "master_volume", "voice_select",
          "voice_reference", "drum_reference", "drum_keys", "polyphony"}},
        {"Register and feel",
         {"octave", "octave_default", "transpose", "tuning", "touch_modes", "sustain", "portamento"}},
        {"Pulse and pattern",
         {"metronome", "meter", "phrase_volume", "tempo_set", "tempo_tap", "tempo_start", "tempo_default",
          "arp_select", "arp_category", "arp_start_stop", "arp_hold", "arp_hold_change", "arp_live",
          "arp_drums"}},
        {"Expression", {"motion_press", "motion_select", "motion_category", "motion_reference"}},
        {"Recording",
         {"record_arm", "record_start_stop", "record_play", "record_repeat", "record_delete",
          "record_replace", "record_meter", "record_capacity"}},
        {"MIDI and connection",
         {"local_control", "midi_channel", "midi_control", "midi_program", "midi_streams", "midi_receive"}},
        {"Power and recovery",
         {"power", "usb_power", "battery_power", "battery_type", "auto_off", "persistence", "initialization",
          "recovery", "display"}},
    };
    return table;
}

const std::set<std::string>& A50RequiredFunctions::allFunctionIDs() {
    // The lambda runs once, on the first call. The set sorts the IDs by text and would merge one
    // listed in two categories, so table order is lost here.
    static const std::set<std::string> ids = [] {
        std::set<std::string> all;
        for (const auto& category : categories())
            all.insert(category.functionIDs.begin(), category.functionIDs.end());
        return all;
    }();
    return ids;
}

} // namespace tonemoor
