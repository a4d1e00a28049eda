// The programme is built on route steps: for each A50 function, the steps of worlds 0–8 that
// introduce it, guide it and apply it. The table below is what the programme will name, so the
// shipped packs must mark exactly these steps with their function, and each must record the
// function's kind of evidence for a skill of its own pack.

#include "content/tests/ShippedPacks.h"
#include "core/model/A50RequiredFunctions.h"
#include "core/model/LearningEvidence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace tonemoor {
namespace {

// Short names for the three kinds, so that each row of the table stays readable. recordedKind()
// returns the same three.
constexpr auto L = LearningEvidenceKind::liveNote;
constexpr auto H = LearningEvidenceKind::hardwareConfirmed;
constexpr auto S = LearningEvidenceKind::selfConfirmed;

// One row of the table. The tests match function against the ID marked on pack steps and against
// the programme's own list, and kind against both the step type and the skill that takes the
// evidence. A wrong entry here therefore fails in several tests at once.
struct FunctionRoute {
    std::string function;
    LearningEvidenceKind kind;
    // Each string must equal lesson.id + "." + step.id, which is how the tests rebuild it from the
    // packs. The order matters to the programme test, which compares vectors, but not to the
    // marking test, which puts the steps into sets.
    std::vector<std::string> steps; // "lesson.step", introduction before guided before application
};

// Every required function in the programme's order.
const std::vector<FunctionRoute>& expectedRoutes() {
    // Built once on the first call and then shared, so references into it stay valid and separate
    // calls see the same rows. Row order is significant: the programme test pairs row i with the
    // programme's function i. A new function needs its row at the place the required categories
    // give it, three steps marked with its ID in the packs, an entry at the same place in the
    // programme, and a higher count wherever 58 is expected.
    static const std::vector<FunctionRoute> routes{
        {"keys",
         L,
         {"w01_find_middle_c.all_cs", "w01_five_fingers.updown_play", "w01_first_melody.morning_perform"}},
        {"releases",
         L,
         {"w02_rests.hold_release", "w02_long_short.long_short_guided", "w05_afterglow.afterglow_perform"}},
        {"touch_dynamics", L, {"w04_touch.soft_loud", "w04_touch.echo_phrase", "w07_dynamics.swell"}},
        {"speaker_output",
         S,
         {"w00_hear_both.speaker_paths", "w04_recover_setup.no_sound", "w08_balance.speaker_or_phones"}},
        {"master_volume",
         H,
         {"w00_power_volume.volume_up", "w00_hear_both.balance", "w08_balance.overall_level"}},
        {"voice_select",
         H,
         {"w00_layout_check.piano_001", "w04_voices.piano_steps", "w07_portamento.choose_035"}},
        {"voice_reference",
         S,
         {"w04_voices.voice_list", "w07_portamento.lead_voices", "w07_colour_choice.pick_voice"}},
        {"drum_reference",
         S,
         {"w04_voices.drum_map", "w06_drum_patterns.find_clap", "w09_pulse_glass.pg_groove_idea"}},
        {"drum_keys",
         H,
         {"w04_voices.drum_kit", "w06_drum_patterns.kit_groove", "w08_tap_start.kit_groove_loop"}},
        {"polyphony",
         S,
         {"w03_three_chords.how_many", "w07_sustain_space.voices_in_use", "w08_balance.shared_voices"}},
        {"octave", H, {"w04_octave.octave_up", "w04_octave.octave_down", "w08_loop_phrase.bass_register"}},
        {"octave_default",
         H,
         {"w00_layout_check.octave_00", "w04_octave.octave_back", "w08_loop_phrase.octave_home"}},
        {"transpose",
         H,
         {"w00_layout_check.transpose_00", "w04_transpose.up_two", "w05_bass_and_melody.sing_key"}},
        {"tuning", H, {"w04_tuning.tune_up", "w04_tuning.tune_default", "w09_window_light.wl_tuning"}},
        {"touch_modes", H, {"w04_touch.touch_read", "w04_touch.touch_off", "w07_dynamics.light_touch"}},
        {"sustain",
         H,
         {"w00_layout_check.sustain_off", "w07_sustain_space.sustain_on", "w07_free_hand.ring_ending"}},
        {"portamento", H, {"w07_portamento.porta_on", "w07_portamento.porta_off", "w07_free_hand.slide_in"}},
        {"metronome",
         H,
         {"w02_metronome.metro_on", "w02_metronome.metro_off", "w06_tempo_pattern.metro_with_pattern"}},
        {"meter",
         H,
         {"w02_metronome.beats_three", "w02_three_four.three_on_a50", "w06_tempo_pattern.waltz_pattern"}},
        {"phrase_volume",
         H,
         {"w08_balance.phrase_quieter", "w08_balance.phrase_default", "w08_live_over_loop.loop_balance"}},
        {"tempo_set",
         H,
         {"w02_metronome.tempo_faster", "w02_metronome.tempo_slower", "w06_tempo_pattern.pattern_speed"}},
        {"tempo_tap",
         H,
         {"w02_tap_tempo.tap_walk", "w02_tap_tempo.tap_slower", "w06_tempo_pattern.tap_pattern"}},
        {"tempo_start",
         H,
         {"w08_tap_start.tap_four", "w08_tap_start.tap_three", "w08_live_over_loop.loop_tap_go"}},
        {"tempo_default",
         H,
         {"w02_metronome.tempo_reset", "w06_tempo_pattern.reset_tempo", "w08_tap_start.tempo_back"}},
        {"arp_select",
         H,
         {"w06_arp_on.pattern_number", "w06_arp_types.choose_029", "w06_pattern_partner.a50_pattern"}},
        {"arp_category",
         H,
         {"w06_arp_types.jump_forward", "w06_arp_types.jump_back", "w06_drum_patterns.drum_jump"}},
        {"arp_start_stop",
         H,
         {"w00_layout_check.arpeggio_off", "w06_arp_on.arp_on_off", "w06_chord_partner.arp_off_again"}},
        {"arp_hold", H, {"w06_arp_hold.hold_on", "w06_arp_hold.hold_off", "w06_pattern_partner.a50_hold"}},
        {"arp_hold_change",
         H,
         {"w06_arp_hold.hold_change", "w06_arp_hold.hold_change_three", "w06_pattern_partner.a50_change"}},
        {"arp_live",
         H,
         {"w06_chord_partner.steer_pattern", "w06_arp_hold.steer_bars", "w06_pattern_partner.a50_steer"}},
        {"arp_drums",
         H,
         {"w06_drum_patterns.drum_pattern", "w06_drum_patterns.drum_choose", "w08_tap_start.drum_loop"}},
        {"motion_press",
         H,
         {"w07_motion.motion_hold", "w07_motion.motion_let_go", "w07_free_hand.free_hand_effect"}},
        {"motion_select",
         H,
         {"w07_motion.next_type", "w07_motion_groups.to_b01", "w07_colour_choice.set_effect"}},
        {"motion_category",
         H,
         {"w07_motion.group_letter", "w07_motion_groups.to_c_group", "w07_colour_choice.confirm_group"}},
        {"motion_reference",
         S,
         {"w07_motion_groups.effect_list", "w07_motion_groups.effect_for_pad",
          "w07_colour_choice.pick_effect"}},
        {"record_arm",
         H,
         {"w08_protect.standby_only", "w08_first_recording.arm", "w08_loop_phrase.arm_loop"}},
        {"record_start_stop",
         H,
         {"w08_first_recording.record_phrase", "w08_first_recording.stop_recording",
          "w08_loop_phrase.record_loop"}},
        {"record_play",
         H,
         {"w08_protect.listen_first", "w08_first_recording.play_it", "w08_live_over_loop.loop_end"}},
        {"record_repeat",
         H,
         {"w08_loop_phrase.repeat_on", "w08_loop_phrase.repeat_stop", "w08_live_over_loop.loop_repeat_live"}},
        {"record_delete",
         H,
         {"w08_replace_delete.delete_scratch", "w08_replace_delete.delete_again",
          "w08_tap_start.clear_scratch"}},
        {"record_replace",
         H,
         {"w08_replace_delete.replace_decide", "w08_replace_delete.replace_scratch",
          "w08_live_over_loop.loop_record"}},
        {"record_meter",
         H,
         {"w08_loop_phrase.loop_beats", "w08_tap_start.three_four_loop", "w08_live_over_loop.loop_meter"}},
        {"record_capacity",
         S,
         {"w08_protect.how_long", "w08_replace_delete.memory_full", "w08_tap_start.pattern_memory"}},
        {"local_control",
         H,
         {"w00_usb_connection.local_on", "w04_recover_setup.local_back",
          "w09_connection_settings.local_off_test"}},
        {"midi_channel",
         H,
         {"w04_recover_setup.channel_01", "w09_connection_settings.channel_two",
          "w09_before_you_perform.channel_final"}},
        {"midi_control",
         H,
         {"w09_connection_settings.cc_read", "w09_connection_settings.cc_off_on",
          "w09_before_you_perform.cc_final"}},
        {"midi_program",
         H,
         {"w09_connection_settings.pc_read", "w09_connection_settings.pc_off_on",
          "w09_before_you_perform.pc_final"}},
        {"midi_streams",
         S,
         {"w06_arp_on.two_streams", "w08_balance.phrase_stream", "w09_before_you_perform.streams_final"}},
        {"midi_receive",
         S,
         {"w08_live_over_loop.why_tap", "w09_connection_settings.receive_rules",
          "w09_before_you_perform.receive_final"}},
        {"power",
         H,
         {"w00_power_volume.power_on", "w00_power_volume.standby_and_on", "w04_power_care.power_cycle"}},
        {"usb_power",
         H,
         {"w00_usb_connection.connect_usb", "w04_power_care.cable_check", "w04_recover_setup.badge_check"}},
        {"battery_power",
         S,
         {"w04_power_care.power_sources", "w08_protect.battery_safety",
          "w09_before_you_perform.battery_plan"}},
        {"battery_type",
         H,
         {"w04_power_care.battery_type_read", "w04_power_care.battery_type_match",
          "w09_before_you_perform.battery_match"}},
        {"auto_off",
         H,
         {"w04_power_care.auto_off_read", "w04_power_care.auto_off_set", "w08_protect.session_timer"}},
        {"persistence",
         S,
         {"w04_power_care.what_is_kept", "w08_protect.kept_phrase", "w09_before_you_perform.kept_list"}},
        {"initialization",
         S,
         {"w04_recover_setup.factory_reset", "w08_replace_delete.reset_or_delete",
          "w09_before_you_perform.reset_scenario"}},
        {"recovery",
         H,
         {"w00_layout_check.whole_setup", "w04_recover_setup.mess_and_recover",
          "w06_pattern_partner.recover"}},
        {"display", H, {"w00_power_volume.read_display", "w04_voices.voice_dot", "w06_arp_on.which_dot"}},
    };
    return routes;
}

// The pack that carries the programme and its world-9 route steps.
const std::string programmePack = "a50.curriculum.independence";

// Hardware actions give H and reflections give S; every other step type falls through to L. A step
// of some third type marked with a hardware function thus yields L and fails the kind check, and a
// new step type would count as live notes until it gets a case here.
LearningEvidenceKind recordedKind(StepType type) {
    return type == StepType::hardwareAction ? H : type == StepType::reflectionConfirmation ? S : L;
}

// Flattens the required categories in their own order and compares the result with the table's
// first column. Because both are vectors, a missing, repeated, unknown or misplaced function each
// makes them differ.
TEST(ShippedRoutes, TheTableNamesEveryRequiredFunctionOnceInTheProgrammesOrder) {
    std::vector<std::string> required;
    for (const auto& category : A50RequiredFunctions::categories())
        required.insert(required.end(), category.functionIDs.begin(), category.functionIDs.end());
    std::vector<std::string> listed;
    for (const auto& route : expectedRoutes())
        listed.push_back(route.function);
    EXPECT_EQ(listed, required);
    // Pins the number itself, which the comparison above would not notice if the table and the
    // required list grew or shrank together.
    EXPECT_EQ(listed.size(), 58u);
}

TEST(ShippedRoutes, EveryWorldMarksExactlyTheTablesStepsWithTheirFunction) {
    // Function ID to its steps, held in sets because packs are walked by lesson and not in route
    // order. For "keys" the entry holds w01_find_middle_c.all_cs, w01_five_fingers.updown_play and
    // w01_first_melody.morning_perform.
    std::map<std::string, std::set<std::string>> expected;
    for (const auto& route : expectedRoutes())
        expected[route.function].insert(route.steps.begin(), route.steps.end());

    // Collected from every shipped step that carries a function ID, including IDs the table
    // doesn't know, so that a misspelt mark shows up as an extra key instead of being dropped.
    std::map<std::string, std::set<std::string>> shipped;
    // The range-for keeps the returned vector alive until the loop ends, and only strings are
    // copied out of it, so no named variable is needed here.
    for (const auto& pack : testing::loadShipped()) {
        for (const auto& lesson : pack.lessons)
            for (const auto& step : lesson.steps)
                if (step.programmeFunctionID)
                    shipped[*step.programmeFunctionID].insert(lesson.id + "." + step.id);
    }
    // Equality works in both directions: a table step left unmarked, a marked step the table
    // doesn't list, and a step marked with the wrong function all fail.
    EXPECT_EQ(shipped, expected);
}

// The programme names the same steps, in route order, each under the pack that holds it.
TEST(ShippedRoutes, TheProgrammeFollowsTheTableThroughThePacksThatHoldItsSteps) {
    // Kept in a variable because the carrier iterator and the functions reference below both point
    // into this vector.
    const auto packs = testing::loadShipped();
    // Tells which pack holds each lesson, so the pack IDs in the programme's references can be
    // checked against where the lessons really are. With emplace, the first pack to hold a lesson
    // ID keeps it.
    std::map<std::string, std::string> packOfLesson;
    for (const auto& pack : packs)
        for (const auto& lesson : pack.lessons)
            packOfLesson.emplace(lesson.id, pack.manifest.id);
    const auto carrier = std::find_if(packs.begin(), packs.end(), [](const ContentPack& pack) {
        return pack.manifest.id == programmePack;
    });
    // These two checks must come before the programme is dereferenced: the first rules out the end
    // iterator, the second an empty optional.
    ASSERT_NE(carrier, packs.end());
    ASSERT_TRUE(carrier->programme.has_value());
    const auto& functions = carrier->programme->functions;
    // Must stop the test on a mismatch, since the loop uses one index for both lists and would
    // read past the end of a shorter table.
    ASSERT_EQ(functions.size(), expectedRoutes().size());
    for (std::size_t i = 0; i < functions.size(); ++i) {
        const auto& route = expectedRoutes()[i];
        SCOPED_TRACE(route.function);
        EXPECT_EQ(functions[i].id, route.function);
        EXPECT_EQ(functions[i].evidenceKind, route.kind);
        // The three references are walked through pointers, which avoids copying them, in the
        // fixed order introduction, guided, application, the same order as a table row.
        std::vector<std::string> named;
        for (const auto* reference :
             {&functions[i].introduction, &functions[i].guided, &functions[i].application}) {
            named.push_back(reference->lessonID + "." + reference->stepID);
            // For a lesson that no pack holds, operator[] adds a blank ID instead of throwing as
            // at() would, so the loop goes on and reports the remaining steps too.
            EXPECT_EQ(reference->packID, packOfLesson[reference->lessonID]);
            EXPECT_EQ(reference->evidenceKind, route.kind);
        }
        // Here order counts. For "tuning" the list must read w04_tuning.tune_up,
        // w04_tuning.tune_default, w09_window_light.wl_tuning; swapping the first two fails,
        // although the marking test would still pass.
        EXPECT_EQ(named, route.steps);
    }
}

TEST(ShippedRoutes, EachRouteStepRecordsItsFunctionsKindForASkillOfItsOwnPack) {
    // The expected kind for each function, taken from the table, so the packs are judged against
    // it and not against what the programme says.
    std::map<std::string, LearningEvidenceKind> kinds;
    for (const auto& route : expectedRoutes())
        kinds.emplace(route.function, route.kind);
    std::size_t checked = 0;
    for (const auto& pack : testing::loadShipped())
        for (const auto& lesson : pack.lessons)
            for (const auto& step : lesson.steps) {
                // Steps without a function are no route steps. Those with an ID outside the table
                // are skipped as well, which keeps at() below from throwing; the marking test is
                // the one that reports them.
                if (!step.programmeFunctionID || !kinds.contains(*step.programmeFunctionID))
                    continue;
                SCOPED_TRACE(pack.manifest.id + " " + lesson.id + "/" + step.id);
                ++checked;
                const auto kind = kinds.at(*step.programmeFunctionID);
                EXPECT_EQ(recordedKind(step.type), kind) << "the step records another kind of evidence";
                // The step is given its lesson to work out which skills it credits. If it credits
                // none, any_of over the empty list is false and the check fails.
                const auto credited = step.creditedSkillIDs(lesson);
                // One fitting skill is enough, even if the step credits several. It fits when it
                // is found among this pack's own skills and its evidence requirements contain the
                // raw form of the kind; a credited skill that lives in another pack doesn't count.
                EXPECT_TRUE(std::any_of(credited.begin(), credited.end(), [&](const std::string& id) {
                    const auto skill = std::find_if(pack.skills.begin(), pack.skills.end(),
                                                    [&](const SkillDefinition& s) { return s.id == id; });
                    return skill != pack.skills.end() &&
                           std::ranges::count(skill->evidenceRequirements, toRaw(kind)) > 0;
                })) << "no skill of this pack takes the step's evidence";
            }
    // Without this the test would pass on packs that mark no step at all, since each check above
    // sits behind the filter.
    EXPECT_GT(checked, 0u);
}

} // namespace
} // namespace tonemoor
