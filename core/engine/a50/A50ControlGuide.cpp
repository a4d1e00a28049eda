/*
 * Holds the texts that explain the keyboard's panel controls and serves them by id and by topic.
 * The built-in guides come from a fixed table; a reference catalogue adds its own controls after
 * them and one more topic group. all() and topicGroups() without arguments share one scheme: an
 * active fixture answers first, otherwise a list built from the shared catalogue on first use and
 * kept. Groups refer to guides by id alone, so the table and the groups must be changed together.
 * The JSON codec carries a single guide in and out under matching key names.
 */
#include "core/engine/a50/A50ControlGuide.h"

#include "core/base/PlatformWords.h"
#include "core/engine/a50/A50ReferenceCatalogue.h"

#include <algorithm>

namespace tonemoor {

namespace {

// The entries are filled by position, in the order that read() below also uses: id, label,
// purpose, action, expected display, printed label, locator, manual page, key index. Most
// neighbours are strings, so two swapped texts would still compile and show up in the wrong place.
std::vector<A50ControlGuide> makeBuiltIn() {
    // Each action here is two steps parted by one newline, which actionSteps() splits. The last
    // value is set only where SHIFT is combined with a piano key, and is nullopt for plain buttons
    // and for SHIFT with a button. The three transpose keys show the numbering: 9 for minus, 10
    // for the black Default key between, 11 for plus, so black and white keys are counted
    // together.
    return {
        {"power", "Power", "Switch the keyboard on or put it in standby.",
         "Press the round power button once to turn on.\n"
         "To put it in standby, hold that button for one second.",
         "The display lights when on.", "Standby/On", "Top left, above the volume buttons.", 8, std::nullopt},
        {"volume_up", "Raise keyboard volume", "Make the A50 speaker easier to hear.",
         "Press the right button under MASTER VOLUME.\n"
         "Play one key; stop at a comfortable level.",
         "The volume value increases, within 00–15.", "MASTER VOLUME +",
         "Left panel, right button of the volume pair.", 8, std::nullopt},
        {"volume_down", "Lower keyboard volume", "Make the A50 speaker quieter.",
         "Press the left button under MASTER VOLUME.\n"
         "Play one key and check the sound.",
         "The volume value decreases. " + std::string(PlatformWords::computerCapitalised) +
             " volume is separate.",
         "MASTER VOLUME −", "Left panel, left button of the volume pair.", 8, std::nullopt},
        {"octave_up", "Play an octave higher", "Move the whole sounding range up.",
         "Press the right OCTAVE button once.\n"
         "Read the value; both OCTAVE buttons together return to 00.",
         "The value rises one step, within −04–04.", "OCTAVE ›", "Left panel, below volume, right button.", 8,
         std::nullopt},
        {"octave_down", "Play an octave lower", "Move the whole sounding range down.",
         "Press the left OCTAVE button once.\n"
         "Read the value; both OCTAVE buttons together return to 00.",
         "The value falls one step.", "OCTAVE ‹", "Left panel, below volume, left button.", 8, std::nullopt},
        {"octave_default", "Default playing range", "Return to the range used in these lessons.",
         "Press both OCTAVE buttons together.\n"
         "Check 00, then check transpose separately.",
         "00. This does not erase the saved phrase.", "OCTAVE ‹  ›", "Left panel, both buttons below volume.",
         8, std::nullopt},
        {"transpose_plus", "Transpose higher", "Move the sound up by one adjacent-key step.",
         "Hold SHIFT and press the white key under TRANSPOSE +.\n"
         "Read the value. Use the minus key to undo; Default returns to 00.",
         "The value increases, within −12–12.", "SHIFT + TRANSPOSE +",
         "SHIFT: bottom left. Function key: see the highlighted key below.", 12, 11},
        {"transpose_minus", "Transpose lower", "Move the sound down by one adjacent-key step.",
         "Hold SHIFT and press the white key under TRANSPOSE −.\n"
         "Read the value. Use the plus key to undo; Default returns to 00.",
         "The value decreases.", "SHIFT + TRANSPOSE −",
         "SHIFT: bottom left. Function key: see the highlighted key below.", 12, 9},
        {"transpose_default", "Default note layout", "Keep the note names aligned with the physical keys.",
         "Hold SHIFT and press the black Default key between the TRANSPOSE − and + keys.\n"
         "Release both and check 00.",
         "00. Check octave is also 00; then confirm layout in the app.", "SHIFT + TRANSPOSE Default",
         "SHIFT: bottom left. Black key in the transpose group.", 12, 10},
        {"arpeggio", "Arpeggio on or off", "Let the keyboard generate a pattern from your keys.",
         "Press ARPEGGIO and read Aon or AoF.\n"
         "For ordinary beginner lessons, leave AoF. If Aon appears, press again.",
         "AoF: no generated pattern; Aon: pattern enabled.", "ARPEGGIO",
         "Round button on the bottom row, beside ARP.HOLD.", 9, std::nullopt},
        {"arp_hold", "Keep an arpeggio going", "Keep the generated pattern going after releasing keys.",
         "While an arpeggio plays, press ARP.HOLD.\n"
         "Press it again to release Hold.",
         "The pattern continues, then stops when released.", "ARP.HOLD",
         "Bottom row, rectangular button just left of ARPEGGIO.", 9, std::nullopt},
        {"sustain", "Longer note endings", "Let sounds continue longer after releasing a key.",
         "Press SUSTAIN and check Son or SoF.\n"
         "For clear press-and-release practice, choose SoF; press again if Son appears.",
         "SoF: sustain off. Son: sustain on.", "SUSTAIN",
         "Round button above the right end of the voice group.", 11, std::nullopt},
        {"portamento", "Smooth pitch movement", "Slide between pitches on suitable sounds.",
         "Hold SHIFT and press SUSTAIN.\n"
         "Read Pon or PoF; repeat the combination to change it.",
         "Pon enables the slide; PoF disables it.", "SHIFT + SUSTAIN",
         "SHIFT: bottom left. SUSTAIN: above the voice group.", 11, std::nullopt},
        {"motion_effect", "Change a sound while playing",
         "Hear a changing sound effect while holding a button.",
         "Play a note while holding MOTION EFFECT.\n"
         "Release the button to end the effect.",
         "The sound changes while you hold the button.", "MOTION EFFECT",
         "Round button above the left end of the voice group.", 10, std::nullopt},
        {"record", "Record a phrase",
         "Save one short performance on the A50. Recording replaces the previous phrase.",
         "Only proceed if you want to replace the saved phrase. Press REC for standby.\n"
         "Play a key to start recording; press REC to stop.",
         "rEC is recording standby. The dot flashes during recording.", "REC",
         "Right of the voice group, above the play/stop button.", 10, std::nullopt},
        {"play_stop", "Play or stop a phrase", "Listen to the phrase already saved on the A50.",
         "Press the play/stop button to start playback.\n"
         "Press it again to stop. Do not press REC to listen.",
         "You hear the saved phrase, then it stops.", "▶/■", "Right of the voice group, directly below REC.",
         10, std::nullopt},
        {"touch_response", "Touch response", "Choose how playing strength changes volume.",
         "Hold SHIFT and press the white key under TOUCH RESPONSE repeatedly until 2 appears.\n"
         "Release both. Try a gentle, then a firmer press without strain.",
         "2: standard response. oFF makes every press the same volume.", "SHIFT + TOUCH RESPONSE",
         "SHIFT: bottom left. Function key: see highlighted key.", 12, 24},
        {"local_control", "Keyboard speaker", "Use the A50’s own sound while practising.",
         "Hold SHIFT and press the white key under LOCAL CONTROL; read Lon or LoF.\n"
         "If LoF appears, repeat the combination to select Lon. If Lon appears, leave it.",
         "Lon: keyboard sound enabled. LoF: keys send MIDI without the internal sound.",
         "SHIFT + LOCAL CONTROL",
         "SHIFT: bottom left. LOCAL CONTROL is over the third white key from the left.", 12, 4},
        {"voice_category", "Choose a sound", "A voice is the instrument sound made by the keyboard.",
         "Press PIANO in the top left of the VOICE group.\n"
         "Press the same button again to cycle its sounds. For these lessons stop at 001.",
         "001: the first piano sound. Choosing a voice also chooses an arpeggio type.", "PIANO · VOICE",
         "Middle panel, top left button of the voice group.", 9, std::nullopt},
        {"metronome", "Keyboard clicks", "Turn the A50’s own steady clicks on or off.",
         "Hold SHIFT and press the white METRONOME ON/OFF key.\n"
         "Repeat the combination if needed. Listen after releasing both.",
         "Clicks on or off. The " + std::string(PlatformWords::computer) + " lesson has its own clicks.",
         "SHIFT + METRONOME ON/OFF", "SHIFT: bottom left. Function key: see highlighted key.", 12, 16},
        {"tempo_up", "Faster keyboard tempo", "Change the A50 pattern, phrase and click speed.",
         "Press TEMPO/TAP to show tEP or the current tempo.\n"
         "While it is displayed, press the adjacent + button.",
         "The tempo increases. " + std::string(PlatformWords::computerCapitalised) +
             " lesson speed is separate.",
         "TEMPO/TAP · +", "Bottom right: round TAP button and + immediately to its left.", 11, std::nullopt},
        {"tempo_down", "Slower keyboard tempo", "Slow the A50 pattern, phrase and clicks.",
         "Press TEMPO/TAP to show tEP or the current tempo.\n"
         "While it is displayed, press the − button beside +.",
         "The tempo decreases. " + std::string(PlatformWords::computerCapitalised) +
             " lesson speed is separate.",
         "TEMPO/TAP · −", "Bottom right: TAP and the −/+ pair to its left.", 11, std::nullopt},
        {"tempo_tap", "Set tempo by tapping", "Use your taps to choose the keyboard speed.",
         "While a phrase or the metronome plays, tap TEMPO/TAP twice at your chosen speed.\n"
         "To reset tempo, press the adjacent −/+ buttons together.",
         "The playing speed follows your taps.", "TEMPO/TAP", "Round button at the bottom right.", 11,
         std::nullopt},
        {"repeat", "Repeat a saved phrase", "Play the saved A50 phrase in a loop.",
         "Hold SHIFT and press play/stop to start repeating.\n"
         "Press play/stop to stop.",
         "The saved phrase repeats. Listening does not replace it.", "SHIFT + ▶/■",
         "SHIFT: bottom left. Play/stop: below REC.", 11, std::nullopt},
        {"arpeggio_type", "Choose an arpeggio pattern", "Try a different pattern with the notes you play.",
         "Use the − and + buttons to choose a pattern number. If tempo is still displayed, wait for its "
         "display to clear first.\n"
         "Hold − or + to step through the numbers quickly.",
         "An arpeggio number from 001 to 138, with the Arpeggio dot lit.", "ARPEGGIO · − / +",
         "The −/+ pair at the lower right of the panel, beside Tempo/Tap.", 8, std::nullopt},
        {"motion_type", "Choose a motion effect", "Explore filter, pitch and modulation variations.",
         "Hold Shift and press Motion Effect to move to the next effect. Release both.\n"
         "Play a note while holding Motion Effect to hear the selected variation.",
         "An effect type and number, such as A01. It is a selected effect, not a note name.",
         "SHIFT + MOTION EFFECT",
         "Shift is at the lower left. Motion Effect is the round button above the left end of the voice "
         "group.",
         10, std::nullopt},
    };
}

// Every id here must match an id in makeBuiltIn(), and nothing in this function checks that. At
// present each built-in guide appears in exactly one group; a new guide left out of these lists
// can still be found by id but belongs to no topic.
std::vector<A50ControlGuide::TopicGroup> builtInTopicGroups() {
    // Groups and the ids inside them keep the order written here, which differs from the table's:
    // volume_down comes before volume_up, for example.
    return {
        {"Power and volume", {"power", "volume_down", "volume_up"}},
        {"Choose a sound", {"voice_category"}},
        {"Octave and transpose",
         {"octave_default", "octave_down", "octave_up", "transpose_default", "transpose_minus",
          "transpose_plus"}},
        {"Arpeggio and hold", {"arpeggio", "arpeggio_type", "arp_hold"}},
        {"Sustain and motion", {"sustain", "portamento", "motion_effect", "motion_type"}},
        {"Record and play a phrase", {"record", "play_stop", "repeat"}},
        {"Tempo and metronome", {"tempo_down", "tempo_up", "tempo_tap", "metronome"}},
        {"Touch and sound settings", {"touch_response", "local_control"}},
    };
}

} // namespace

// Splits action at its newlines and copies each piece, so the steps stay valid after the guide is
// gone. There is always at least one step: an empty action gives one empty string, and a trailing
// newline gives an empty last step.
std::vector<std::string> A50ControlGuide::actionSteps() const {
    std::vector<std::string> steps;
    // A view that shrinks from the front, so the text itself is copied only once, into the steps.
    std::string_view rest = action;
    for (;;) {
        const std::size_t end = rest.find('\n');
        // When no newline is left, end is npos and substr takes all that remains, so the last step
        // needs no case of its own. For "ab\ncd" the first pass finds 2 and stores "ab"; the
        // second finds nothing and stores "cd".
        steps.emplace_back(rest.substr(0, end));
        // This test must follow the line above, or the last step would be lost.
        if (end == std::string_view::npos)
            return steps;
        // The extra 1 skips the newline. The sum is at most the length of rest, because end is the
        // position of a character in it.
        rest.remove_prefix(end + 1);
    }
}

// The table is built on the first call and lives until the program ends, so callers may hold on to
// the reference. C++ makes the first call's initialisation happen once even when threads race for
// it.
const std::vector<A50ControlGuide>& A50ControlGuide::builtIn() {
    static const std::vector<A50ControlGuide> guides = makeBuiltIn();
    return guides;
}

// Builds a new list at each call and does not look at the fixture, so the result depends on the
// given catalogue and the built-in table alone.
std::vector<A50ControlGuide> A50ControlGuide::all(const A50ReferenceCatalogue& catalogue) {
    std::vector<A50ControlGuide> guides = builtIn();
    // Built-in guides stay in front. As guide() returns the first match, a catalogue control that
    // reuses a built-in id would appear in this list but not be found by its id.
    guides.insert(guides.end(), catalogue.additionalControls.begin(), catalogue.additionalControls.end());
    return guides;
}

const std::vector<A50ControlGuide>& A50ControlGuide::all() {
    // Asked on every call and ahead of the static, so a fixture that becomes active later still
    // takes over, and the shared list comes back once there is none. While a fixture is active,
    // the shared catalogue is not touched here.
    if (const A50ReferenceFixture* fixture = A50ReferenceFixture::active())
        return fixture->guides();
    // Set once, on the first call without a fixture; later changes to the shared catalogue would
    // not reach this list. The argument selects the overload above, so this is no recursion.
    static const std::vector<A50ControlGuide> guides = all(A50ReferenceCatalogue::shared());
    return guides;
}

// A linear search with an exact, case-sensitive match on id. The result is a copy, so it does not
// depend on how long guides lives.
std::optional<A50ControlGuide> A50ControlGuide::guide(std::string_view id,
                                                      const std::vector<A50ControlGuide>& guides) {
    const auto found =
        std::find_if(guides.begin(), guides.end(), [&](const A50ControlGuide& g) { return g.id == id; });
    // An unknown id is an ordinary outcome, reported as nullopt, and callers must test for it
    // before using the guide.
    if (found == guides.end())
        return std::nullopt;
    return *found;
}

// Searches the list all() gives at the time of the call, so the same id can yield another guide
// while a fixture is active.
std::optional<A50ControlGuide> A50ControlGuide::guide(std::string_view id) {
    return guide(id, all());
}

// The counterpart of all(catalogue): given the same catalogue, the ids in the last group are those
// of the controls that call appends, so they can be looked up in its list.
std::vector<A50ControlGuide::TopicGroup>
A50ControlGuide::topicGroups(const A50ReferenceCatalogue& catalogue) {
    std::vector<TopicGroup> groups = builtInTopicGroups();
    // Added even when the catalogue has no additional controls, in which case the group has a
    // title and no ids. Code that shows the groups has to cope with that.
    TopicGroup more{"More instrument functions", {}};
    // Only ids are copied, in catalogue order; the texts stay with the guides.
    for (const auto& g : catalogue.additionalControls)
        more.controlIDs.push_back(g.id);
    groups.push_back(std::move(more));
    return groups;
}

const std::vector<A50ControlGuide::TopicGroup>& A50ControlGuide::topicGroups() {
    // The same choice as in all(), and the two must stay alike: if one followed the fixture and
    // the other did not, groups could name ids that the guide list lacks.
    if (const A50ReferenceFixture* fixture = A50ReferenceFixture::active())
        return fixture->topicGroups();
    // Kept from the first call without a fixture, like the list in all(), so both hold what the
    // shared catalogue had when each was first asked for.
    static const std::vector<TopicGroup> groups = topicGroups(A50ReferenceCatalogue::shared());
    return groups;
}

// The values go into the struct by position, so this order must follow the fields' declaration and
// not the order of keys in the JSON, which plays no part.
A50ControlGuide JsonCodec<A50ControlGuide>::read(const JsonValue& v) {
    // Only expectedDisplay and physicalKeyIndex may be absent. Ids are not compared with other
    // guides here, so a repeated one is not noticed at this point.
    return {v.required<std::string>("id"),
            v.required<std::string>("label"),
            v.required<std::string>("purpose"),
            v.required<std::string>("action"),
            v.optional<std::string>("expectedDisplay"),
            v.required<std::string>("printedLabel"),
            v.required<std::string>("locator"),
            v.required<int>("manualPage"),
            v.optional<int>("physicalKeyIndex")};
}

// The key names must stay equal to those in read(), or a written guide could not be read back. A
// new field needs a line in both, and its place in read() matters.
JsonNode JsonCodec<A50ControlGuide>::write(const A50ControlGuide& g) {
    JsonNode node = JsonNode::object();
    // The two optional fields go through setOptional to match their optional reads; the other
    // seven are written for every guide, even when their text is empty.
    node.set("id", g.id)
        .set("label", g.label)
        .set("purpose", g.purpose)
        .set("action", g.action)
        .setOptional("expectedDisplay", g.expectedDisplay)
        .set("printedLabel", g.printedLabel)
        .set("locator", g.locator)
        .set("manualPage", g.manualPage)
        .setOptional("physicalKeyIndex", g.physicalKeyIndex);
    return node;
}

} // namespace tonemoor
