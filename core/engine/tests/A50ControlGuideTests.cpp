/*
 * Checks the guides that explain the keyboard's controls, from the built-in table to the lists,
 * lookups, topic groups and JSON made from them. The expected built-in texts are held here as a
 * second copy and compared field by field. Results combine the built-in guides with the reference
 * catalogue in force, so a test that needs known extra entries sets up an A50ReferenceFixture
 * before it asks for a list or a lookup. The others read the compiled-in catalogue and assume only
 * what they can compare with it.
 */
#include "core/engine/a50/A50ControlGuide.h"
#include "core/engine/a50/A50ReferenceCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tonemoor {
namespace {

// One expected built-in guide. The two steps are separate here because the guide stores them as
// one text, and the test checks both the joined and the split form.
struct BuiltInRow {
    std::string id;
    std::string label;
    std::string printedLabel;
    int manualPage;
    // Counts white and black keys together from zero at the left: the third white key, used for
    // LOCAL CONTROL, has two white and two black keys before it and so is 4. Empty for controls
    // worked by panel buttons alone.
    std::optional<int> physicalKeyIndex;
    std::string purpose;
    std::string firstStep;
    std::string secondStep;
    // A plain string, since each built-in guide has a display text. In the guide itself the field
    // is optional, and a catalogue entry may lack it.
    std::string expectedDisplay;
    std::string locator;
};

// Every built-in guide, text for text: packs name controls by these IDs and learners read
// these sentences, so any drift is a fault.
const BuiltInRow builtInRows[] = {
    {"power", "Power", "Standby/On", 8, std::nullopt, "Switch the keyboard on or put it in standby.",
     "Press the round power button once to turn on.",
     "To put it in standby, hold that button for one second.", "The display lights when on.",
     "Top left, above the volume buttons."},
    {"volume_up", "Raise keyboard volume", "MASTER VOLUME +", 8, std::nullopt,
     "Make the A50 speaker easier to hear.", "Press the right button under MASTER VOLUME.",
     "Play one key; stop at a comfortable level.", "The volume value increases, within 00–15.",
     "Left panel, right button of the volume pair."},
    {"volume_down", "Lower keyboard volume", "MASTER VOLUME −", 8, std::nullopt,
     "Make the A50 speaker quieter.", "Press the left button under MASTER VOLUME.",
     "Play one key and check the sound.", "The volume value decreases. Computer volume is separate.",
     "Left panel, left button of the volume pair."},
    {"octave_up", "Play an octave higher", "OCTAVE ›", 8, std::nullopt, "Move the whole sounding range up.",
     "Press the right OCTAVE button once.", "Read the value; both OCTAVE buttons together return to 00.",
     "The value rises one step, within −04–04.", "Left panel, below volume, right button."},
    {"octave_down", "Play an octave lower", "OCTAVE ‹", 8, std::nullopt,
     "Move the whole sounding range down.", "Press the left OCTAVE button once.",
     "Read the value; both OCTAVE buttons together return to 00.", "The value falls one step.",
     "Left panel, below volume, left button."},
    {"octave_default", "Default playing range", "OCTAVE ‹  ›", 8, std::nullopt,
     "Return to the range used in these lessons.", "Press both OCTAVE buttons together.",
     "Check 00, then check transpose separately.", "00. This does not erase the saved phrase.",
     "Left panel, both buttons below volume."},
    {"transpose_plus", "Transpose higher", "SHIFT + TRANSPOSE +", 12, 11,
     "Move the sound up by one adjacent-key step.", "Hold SHIFT and press the white key under TRANSPOSE +.",
     "Read the value. Use the minus key to undo; Default returns to 00.",
     "The value increases, within −12–12.",
     "SHIFT: bottom left. Function key: see the highlighted key below."},
    {"transpose_minus", "Transpose lower", "SHIFT + TRANSPOSE −", 12, 9,
     "Move the sound down by one adjacent-key step.", "Hold SHIFT and press the white key under TRANSPOSE −.",
     "Read the value. Use the plus key to undo; Default returns to 00.", "The value decreases.",
     "SHIFT: bottom left. Function key: see the highlighted key below."},
    {"transpose_default", "Default note layout", "SHIFT + TRANSPOSE Default", 12, 10,
     "Keep the note names aligned with the physical keys.",
     "Hold SHIFT and press the black Default key between the TRANSPOSE − and + keys.",
     "Release both and check 00.", "00. Check octave is also 00; then confirm layout in the app.",
     "SHIFT: bottom left. Black key in the transpose group."},
    {"arpeggio", "Arpeggio on or off", "ARPEGGIO", 9, std::nullopt,
     "Let the keyboard generate a pattern from your keys.", "Press ARPEGGIO and read Aon or AoF.",
     "For ordinary beginner lessons, leave AoF. If Aon appears, press again.",
     "AoF: no generated pattern; Aon: pattern enabled.", "Round button on the bottom row, beside ARP.HOLD."},
    {"arp_hold", "Keep an arpeggio going", "ARP.HOLD", 9, std::nullopt,
     "Keep the generated pattern going after releasing keys.", "While an arpeggio plays, press ARP.HOLD.",
     "Press it again to release Hold.", "The pattern continues, then stops when released.",
     "Bottom row, rectangular button just left of ARPEGGIO."},
    {"sustain", "Longer note endings", "SUSTAIN", 11, std::nullopt,
     "Let sounds continue longer after releasing a key.", "Press SUSTAIN and check Son or SoF.",
     "For clear press-and-release practice, choose SoF; press again if Son appears.",
     "SoF: sustain off. Son: sustain on.", "Round button above the right end of the voice group."},
    {"portamento", "Smooth pitch movement", "SHIFT + SUSTAIN", 11, std::nullopt,
     "Slide between pitches on suitable sounds.", "Hold SHIFT and press SUSTAIN.",
     "Read Pon or PoF; repeat the combination to change it.", "Pon enables the slide; PoF disables it.",
     "SHIFT: bottom left. SUSTAIN: above the voice group."},
    {"motion_effect", "Change a sound while playing", "MOTION EFFECT", 10, std::nullopt,
     "Hear a changing sound effect while holding a button.", "Play a note while holding MOTION EFFECT.",
     "Release the button to end the effect.", "The sound changes while you hold the button.",
     "Round button above the left end of the voice group."},
    {"record", "Record a phrase", "REC", 10, std::nullopt,
     "Save one short performance on the A50. Recording replaces the previous phrase.",
     "Only proceed if you want to replace the saved phrase. Press REC for standby.",
     "Play a key to start recording; press REC to stop.",
     "rEC is recording standby. The dot flashes during recording.",
     "Right of the voice group, above the play/stop button."},
    {"play_stop", "Play or stop a phrase", "▶/■", 10, std::nullopt,
     "Listen to the phrase already saved on the A50.", "Press the play/stop button to start playback.",
     "Press it again to stop. Do not press REC to listen.", "You hear the saved phrase, then it stops.",
     "Right of the voice group, directly below REC."},
    {"touch_response", "Touch response", "SHIFT + TOUCH RESPONSE", 12, 24,
     "Choose how playing strength changes volume.",
     "Hold SHIFT and press the white key under TOUCH RESPONSE repeatedly until 2 appears.",
     "Release both. Try a gentle, then a firmer press without strain.",
     "2: standard response. oFF makes every press the same volume.",
     "SHIFT: bottom left. Function key: see highlighted key."},
    {"local_control", "Keyboard speaker", "SHIFT + LOCAL CONTROL", 12, 4,
     "Use the A50’s own sound while practising.",
     "Hold SHIFT and press the white key under LOCAL CONTROL; read Lon or LoF.",
     "If LoF appears, repeat the combination to select Lon. If Lon appears, leave it.",
     "Lon: keyboard sound enabled. LoF: keys send MIDI without the internal sound.",
     "SHIFT: bottom left. LOCAL CONTROL is over the third white key from the left."},
    {"voice_category", "Choose a sound", "PIANO · VOICE", 9, std::nullopt,
     "A voice is the instrument sound made by the keyboard.",
     "Press PIANO in the top left of the VOICE group.",
     "Press the same button again to cycle its sounds. For these lessons stop at 001.",
     "001: the first piano sound. Choosing a voice also chooses an arpeggio type.",
     "Middle panel, top left button of the voice group."},
    {"metronome", "Keyboard clicks", "SHIFT + METRONOME ON/OFF", 12, 16,
     "Turn the A50’s own steady clicks on or off.", "Hold SHIFT and press the white METRONOME ON/OFF key.",
     "Repeat the combination if needed. Listen after releasing both.",
     "Clicks on or off. The computer lesson has its own clicks.",
     "SHIFT: bottom left. Function key: see highlighted key."},
    {"tempo_up", "Faster keyboard tempo", "TEMPO/TAP · +", 11, std::nullopt,
     "Change the A50 pattern, phrase and click speed.", "Press TEMPO/TAP to show tEP or the current tempo.",
     "While it is displayed, press the adjacent + button.",
     "The tempo increases. Computer lesson speed is separate.",
     "Bottom right: round TAP button and + immediately to its left."},
    {"tempo_down", "Slower keyboard tempo", "TEMPO/TAP · −", 11, std::nullopt,
     "Slow the A50 pattern, phrase and clicks.", "Press TEMPO/TAP to show tEP or the current tempo.",
     "While it is displayed, press the − button beside +.",
     "The tempo decreases. Computer lesson speed is separate.",
     "Bottom right: TAP and the −/+ pair to its left."},
    {"tempo_tap", "Set tempo by tapping", "TEMPO/TAP", 11, std::nullopt,
     "Use your taps to choose the keyboard speed.",
     "While a phrase or the metronome plays, tap TEMPO/TAP twice at your chosen speed.",
     "To reset tempo, press the adjacent −/+ buttons together.", "The playing speed follows your taps.",
     "Round button at the bottom right."},
    {"repeat", "Repeat a saved phrase", "SHIFT + ▶/■", 11, std::nullopt,
     "Play the saved A50 phrase in a loop.", "Hold SHIFT and press play/stop to start repeating.",
     "Press play/stop to stop.", "The saved phrase repeats. Listening does not replace it.",
     "SHIFT: bottom left. Play/stop: below REC."},
    {"arpeggio_type", "Choose an arpeggio pattern", "ARPEGGIO · − / +", 8, std::nullopt,
     "Try a different pattern with the notes you play.",
     "Use the − and + buttons to choose a pattern number. If tempo is still displayed, wait for its display "
     "to clear first.",
     "Hold − or + to step through the numbers quickly.",
     "An arpeggio number from 001 to 138, with the Arpeggio dot lit.",
     "The −/+ pair at the lower right of the panel, beside Tempo/Tap."},
    {"motion_type", "Choose a motion effect", "SHIFT + MOTION EFFECT", 10, std::nullopt,
     "Explore filter, pitch and modulation variations.",
     "Hold Shift and press Motion Effect to move to the next effect. Release both.",
     "Play a note while holding Motion Effect to hear the selected variation.",
     "An effect type and number, such as A01. It is a selected effect, not a note name.",
     "Shift is at the lower left. Motion Effect is the round button above the left end of the voice group."},
};

// Builds a catalogue entry that differs from its siblings only in ID and label, so two calls with
// the same arguments give equal guides. The values are matched to members by position: no expected
// display, page 12 and key 3. A member inserted in the middle of A50ControlGuide would shift them.
A50ControlGuide extraGuide(std::string id, std::string label = "Extra") {
    return {
        std::move(id), std::move(label), "Purpose.", "First.\nSecond.", std::nullopt, "X", "Here.", 12, 3};
}

// The catalogue's other members keep their defaults, so the guides passed in are the only content
// a test has to reason about.
A50ReferenceCatalogue catalogueWith(std::vector<A50ControlGuide> additionalControls) {
    A50ReferenceCatalogue catalogue;
    catalogue.additionalControls = std::move(additionalControls);
    return catalogue;
}

// Keeps order and repeats, so comparing two of these lists also checks sequence and duplicates.
std::vector<std::string> idsOf(const std::vector<A50ControlGuide>& guides) {
    std::vector<std::string> ids;
    for (const auto& g : guides)
        ids.push_back(g.id);
    return ids;
}

// Guides and rows are paired by position, not looked up by ID, so a reordered table fails as
// surely as a changed sentence. A new built-in guide needs its row at the same place.
TEST(A50ControlGuide, BuiltInGuidesMatchTheirTableTextForText) {
    const auto& guides = A50ControlGuide::builtIn();
    // Stops the test on a count mismatch. The loop runs to the number of guides and would read
    // past the end of builtInRows if there were more guides than rows.
    ASSERT_EQ(guides.size(), std::size(builtInRows));
    for (std::size_t i = 0; i < guides.size(); ++i) {
        const BuiltInRow& row = builtInRows[i];
        const A50ControlGuide& g = guides[i];
        // Adds the control's ID to failures in this pass, which would otherwise show only two
        // differing texts.
        SCOPED_TRACE(row.id);
        EXPECT_EQ(g.id, row.id);
        EXPECT_EQ(g.label, row.label);
        EXPECT_EQ(g.printedLabel, row.printedLabel);
        EXPECT_EQ(g.manualPage, row.manualPage);
        EXPECT_EQ(g.physicalKeyIndex, row.physicalKeyIndex);
        EXPECT_EQ(g.purpose, row.purpose);
        EXPECT_EQ(g.action, row.firstStep + "\n" + row.secondStep);
        // Checks the split as well as the stored text. A line break that slipped into one of the
        // sentences would give three steps and fail here, even if both copies of the table had it.
        EXPECT_EQ(g.actionSteps(), (std::vector<std::string>{row.firstStep, row.secondStep}));
        // An optional without a value is unequal to any string, so a missing display fails too,
        // even against an empty text.
        EXPECT_EQ(g.expectedDisplay, row.expectedDisplay);
        EXPECT_EQ(g.locator, row.locator);
    }
}

// The combined list is the built-in guides followed by the catalogue's, each in its own order. The
// tests below lean on that to find the first catalogue entry by index.
TEST(A50ControlGuide, AllListsTheBuiltInGuidesFirstThenTheCatalogueInOrder) {
    const auto& all = A50ControlGuide::all();
    const auto& builtIn = A50ControlGuide::builtIn();
    const auto& extra = A50ReferenceCatalogue::shared().additionalControls;
    // Has to hold before the comparisons: std::equal with three iterators reads as many elements
    // from the combined list as its source range has, without checking that they exist.
    ASSERT_EQ(all.size(), builtIn.size() + extra.size());
    EXPECT_TRUE(std::equal(builtIn.begin(), builtIn.end(), all.begin()));
    // Starts right after the built-in part. The cast is there because iterator offsets are signed
    // while size() is unsigned.
    EXPECT_TRUE(
        std::equal(extra.begin(), extra.end(), all.begin() + static_cast<std::ptrdiff_t>(builtIn.size())));
    // Compares addresses, not contents: a second call hands back the same list and not an equal
    // copy.
    EXPECT_EQ(&A50ControlGuide::all(), &all);
}

TEST(A50ControlGuide, LookupTakesTheFirstExactMatch) {
    // A catalogue entry reusing a built-in ID stays listed but the built-in answers; of two
    // catalogue entries sharing an ID the earlier answers.
    const A50ReferenceFixture fixture(catalogueWith(
        {extraGuide("power", "Shadowed"), extraGuide("twice", "First"), extraGuide("twice", "Second")}));
    const auto& all = A50ControlGuide::all();
    // The three added guides all count, including the one that reuses a built-in ID and the pair
    // that shares one. Listing does not remove duplicates; only lookup chooses between them.
    EXPECT_EQ(all.size(), A50ControlGuide::builtIn().size() + 3);
    EXPECT_EQ(all[A50ControlGuide::builtIn().size()].label, "Shadowed");

    // Each row gives an ID and the label expected for it, or no label when nothing may be found. A
    // capital letter or a trailing blank is enough to miss, since the ID is compared as it stands,
    // without trimming or folding case.
    const struct {
        std::string id;
        std::optional<std::string> label;
    } cases[] = {
        {"power", "Power"},
        {"motion_type", "Choose a motion effect"},
        {"twice", "First"},
        {"Power", std::nullopt},
        {"", std::nullopt},
        {"power ", std::nullopt},
        {"factory_reset", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto found = A50ControlGuide::guide(c.id);
        // Turns a missing guide into a missing label, so one comparison covers rows that expect a
        // guide and rows that expect none.
        EXPECT_EQ(found ? std::optional<std::string>(found->label) : std::nullopt, c.label);
    }
    // Compares the whole guide, where the loop above looked only at labels. The power guide is
    // first in the table, so front() is the one that must answer in place of the shadowing entry.
    EXPECT_EQ(A50ControlGuide::guide("power"), A50ControlGuide::builtIn().front());
}

TEST(A50ControlGuide, LookupReachesTheCompiledInCatalogue) {
    const auto& extra = A50ReferenceCatalogue::shared().additionalControls;
    // back() is undefined on an empty list, so the test stops here if there are no compiled-in
    // entries.
    ASSERT_FALSE(extra.empty());
    // The last entry is the farthest from the built-in guides, so finding it shows that the search
    // runs to the end. This counts on its ID being used nowhere earlier, as an earlier match would
    // answer instead.
    EXPECT_EQ(A50ControlGuide::guide(extra.back().id), extra.back());
}

// The topics for built-in guides are a fixed arrangement with an order of their own, while the
// closing group is filled from the catalogue. Adding a built-in control therefore means naming it
// in a topic too, or the comparison at the end of this test fails.
TEST(A50ControlGuide, TopicGroupsNameEveryBuiltInOnceThenTheCatalogueGuides) {
    const A50ReferenceFixture fixture(
        catalogueWith({extraGuide("zeta"), extraGuide("alpha"), extraGuide("zeta")}));
    const auto& groups = A50ControlGuide::topicGroups();
    // The last group shows zeta, alpha, zeta just as the fixture lists them, neither sorted nor
    // stripped of repeats. In the fixed topics the order is part of the expectation as well:
    // volume_down comes before volume_up, although the table has them the other way round.
    const std::vector<A50ControlGuide::TopicGroup> expected = {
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
        {"More instrument functions", {"zeta", "alpha", "zeta"}},
    };
    EXPECT_EQ(groups, expected);

    std::vector<std::string> named;
    // Leaves out the last group, which holds catalogue IDs. Written as i + 1 < size because size()
    // - 1 would wrap to a huge number if there were no groups.
    for (std::size_t i = 0; i + 1 < groups.size(); ++i)
        named.insert(named.end(), groups[i].controlIDs.begin(), groups[i].controlIDs.end());
    std::vector<std::string> builtInIDs = idsOf(A50ControlGuide::builtIn());
    // Both lists are sorted because the topics and the table order the controls differently.
    // Repeats survive sorting, so a control named twice or left out still makes the lists unequal.
    std::sort(named.begin(), named.end());
    std::sort(builtInIDs.begin(), builtInIDs.end());
    EXPECT_EQ(named, builtInIDs);
}

TEST(A50ControlGuide, TopicGroupsWithoutFixtureShowTheCompiledInGuides) {
    const auto& groups = A50ControlGuide::topicGroups();
    // Eight fixed topics and the catalogue group. Stopping here on a mismatch also keeps back()
    // away from an empty list.
    ASSERT_EQ(groups.size(), 9u);
    // With the compiled-in catalogue, the last group has to name its guides in the same order as
    // the catalogue itself.
    EXPECT_EQ(groups.back().controlIDs, idsOf(A50ReferenceCatalogue::shared().additionalControls));
}

// The number of steps is the number of line breaks plus one. A break at the end is not dropped:
// "One.\n" gives two steps, the second of them empty, and a lone break gives two empty ones. Text
// for a guide should therefore not end in a line break unless a blank step is wanted.
TEST(A50ControlGuide, ActionStepsSplitAtEveryLineBreak) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"One.", {"One."}},
        {"One.\nTwo.\nThree.", {"One.", "Two.", "Three."}},
        {"One.\n", {"One.", ""}},
        {"\n", {"", ""}},
        {"", {""}},
    };
    for (const auto& [action, steps] : cases) {
        // A new guide for each row, so no action text carries over from the row before.
        A50ControlGuide g = extraGuide("x");
        g.action = action;
        EXPECT_EQ(g.actionSteps(), steps) << action;
    }
}

// Absent and empty are different states of an optional field and must not compare equal. The JSON
// form depends on the difference, as it writes an empty display and leaves an absent one out.
TEST(A50ControlGuide, EqualityTellsAnAbsentDisplayFromAnEmptyOne) {
    A50ControlGuide absent = extraGuide("x");
    A50ControlGuide empty = absent;
    empty.expectedDisplay = "";
    EXPECT_NE(absent, empty);
    // extraGuide sets key 3, so the reset makes this copy differ from the original in that one
    // field.
    A50ControlGuide noKey = absent;
    noKey.physicalKeyIndex.reset();
    EXPECT_NE(absent, noKey);
    // Two guides built separately are equal when their fields are, so equality does not depend on
    // identity.
    EXPECT_EQ(absent, extraGuide("x"));
}

// Goes through the JSON form in both directions. Only the expected display and the key index may
// be missing; the failing texts at the end show what happens without an ID or a page.
TEST(A50ControlGuide, JsonLeavesAbsentFieldsOutAndRequiresTheRest) {
    // The two raw literals join into one text. It holds every required member and neither optional
    // one, and its \n is a JSON escape, not a line break in the source.
    const std::string minimal = R"({"id":"x","label":"L","purpose":"P","action":"A\nB","printedLabel":"X",)"
                                R"("locator":"Here.","manualPage":12})";
    const auto g = decodeJson<A50ControlGuide>(minimal);
    EXPECT_EQ(g.expectedDisplay, std::nullopt);
    EXPECT_EQ(g.physicalKeyIndex, std::nullopt);
    EXPECT_EQ(g.actionSteps(), (std::vector<std::string>{"A", "B"}));
    // Our writer escapes the line break as \u000a; readers take either form.
    EXPECT_EQ(encodeJson(g), R"({"id":"x","label":"L","purpose":"P","action":"A\u000aB","printedLabel":"X",)"
                             R"("locator":"Here.","manualPage":12})");
    // Reading back what was written must give the same guide, the line break in its action
    // included.
    EXPECT_EQ(decodeJson<A50ControlGuide>(encodeJson(g)), g);

    A50ControlGuide full = g;
    // An empty text and, below, key 0 are real values that a careless test for emptiness or zero
    // would take for absent. Both have to be written out.
    full.expectedDisplay = "";
    full.physicalKeyIndex = 0;
    // Compared as text, so the order of members counts: the display goes between the action and
    // the printed label, and the key index comes last.
    EXPECT_EQ(encodeJson(full),
              R"({"id":"x","label":"L","purpose":"P","action":"A\u000aB","expectedDisplay":"",)"
              R"("printedLabel":"X","locator":"Here.","manualPage":12,"physicalKeyIndex":0})");
    EXPECT_EQ(decodeJson<A50ControlGuide>(encodeJson(full)), full);
    // A null in an optional field reads as absent, and an unknown member is passed over, so this
    // text decodes to the same guide as the minimal one.
    EXPECT_EQ(decodeJson<A50ControlGuide>(
                  R"({"id":"x","label":"L","purpose":"P","action":"A\nB","printedLabel":"X",)"
                  R"("locator":"Here.","manualPage":12,"expectedDisplay":null,"extra":1})"),
              g);

    // Each text has one fault, and the whole message is compared, so the member at fault has to be
    // named. The fractional page shows that 12.5 is refused and not cut down to 12.
    const std::pair<std::string, std::string> failures[] = {
        {R"({"id":"x","label":"L","purpose":"P","action":"A","printedLabel":"X","locator":"Here."})",
         R"(The data could not be read: the document is missing "manualPage".)"},
        {R"({"id":"x","label":"L","purpose":"P","action":"A","printedLabel":"X","locator":"Here.","manualPage":12.5})",
         "The data could not be read: manualPage is not a whole number within the 64-bit range."},
        {R"({"label":"L","purpose":"P","action":"A","printedLabel":"X","locator":"Here.","manualPage":1})",
         R"(The data could not be read: the document is missing "id".)"},
    };
    for (const auto& [text, message] : failures) {
        try {
            decodeJson<A50ControlGuide>(text);
            // Reached only when decoding did not throw. Without it, a faulty text that decoded
            // would pass the test unnoticed.
            ADD_FAILURE() << "decoded " << text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.description(), message);
        }
    }
}

} // namespace
} // namespace tonemoor
