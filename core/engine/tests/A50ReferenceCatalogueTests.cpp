/*
 * Checks the compiled-in reference data and the way it is decoded, combined with the built-in
 * control guides and replaced for a test. shared() hands out one decoded catalogue, whose
 * additional controls join the built-in guides in A50ControlGuide::all(). List tests hold
 * numbering, ranges and chosen entries to fixed values, so an edit to the resource has to be
 * matched here. Decoding from a string reports bad data as a DecodingError, while decodeResource()
 * ends the process. A50ReferenceFixture swaps what shared() returns for as long as the fixture
 * lives, so the order of scopes in the last test matters.
 */
#include "core/engine/a50/A50KeyMap.h"
#include "core/engine/a50/A50ReferenceCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tonemoor {
namespace {

// Lessons and the programme name these guides, so the compiled-in catalogue must keep them
// all, in this order.
const std::vector<std::string> additionalControlIDs = {
    "led_display",
    "keyboard_keys",
    "phones_output",
    "usb_to_host",
    "battery_compartment",
    "battery_type",
    "auto_power_off",
    "tuning_minus",
    "tuning_default",
    "tuning_plus",
    "metronome_beats_minus",
    "metronome_beats_default",
    "metronome_beats_plus",
    "phrase_volume_minus",
    "phrase_volume_default",
    "phrase_volume_plus",
    "midi_channel_minus",
    "midi_channel_default",
    "midi_channel_plus",
    "midi_control_change",
    "midi_program_change",
    "drum_perc",
    "delete_phrase",
    "tempo_reset",
    "tap_start",
    "factory_reset",
};

TEST(A50ReferenceCatalogue, SharedIsTheDecodedResourceLoadedOnce) {
    const A50ReferenceCatalogue& shared = A50ReferenceCatalogue::shared();
    // Comparing addresses shows that a second call returns the same object, not an equal copy.
    EXPECT_EQ(&A50ReferenceCatalogue::shared(), &shared);
    // A fresh decode of the same bytes must match, so shared() adds or changes nothing after
    // decoding.
    EXPECT_EQ(shared, decodeJson<A50ReferenceCatalogue>(A50ReferenceCatalogue::resourceBytes()));
    EXPECT_FALSE(shared.ownerManualURL.empty());
    EXPECT_FALSE(shared.midiReferenceURL.empty());
    EXPECT_FALSE(shared.verifiedOn.empty());
}

TEST(A50ReferenceCatalogue, AdditionalControlsKeepTheirIDsAndFitBesideTheBuiltIns) {
    const auto& controls = A50ReferenceCatalogue::shared().additionalControls;
    std::vector<std::string> ids;
    std::set<std::string> builtInIDs;
    for (const auto& g : A50ControlGuide::builtIn())
        builtInIDs.insert(g.id);
    for (const auto& g : controls) {
        SCOPED_TRACE(g.id);
        ids.push_back(g.id);
        // Both sets of guides are looked up by ID through guide(), so an ID may not occur in both.
        EXPECT_EQ(builtInIDs.count(g.id), 0u) << "shadowed by a built-in guide";
        // The key index is optional; when present it must be usable as an index into the 37 keys.
        if (g.physicalKeyIndex) {
            EXPECT_GE(*g.physicalKeyIndex, 0);
            EXPECT_LT(*g.physicalKeyIndex, static_cast<int>(A50KeyMap::keys().size()));
        }
        EXPECT_GE(g.manualPage, 1);
        EXPECT_EQ(g.actionSteps().size(), 2u);
        for (const std::string* text : {&g.label, &g.purpose, &g.action, &g.printedLabel, &g.locator}) {
            EXPECT_FALSE(text->empty());
            EXPECT_EQ(text->find("Mac"), std::string::npos) << *text;
        }
        // A guide may have no expected display, so this text is checked only when there is one.
        if (g.expectedDisplay) {
            EXPECT_EQ(g.expectedDisplay->find("Mac"), std::string::npos);
        }
    }
    // Vector equality covers the order and the number of guides as well as their IDs.
    EXPECT_EQ(ids, additionalControlIDs);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

TEST(A50ReferenceCatalogue, EveryGuideKeyHasTheColourItsActionNames) {
    // SHIFT functions sit on white keys, their Default recall on the black key between them.
    for (const auto& g : A50ControlGuide::all()) {
        if (!g.physicalKeyIndex)
            continue;
        SCOPED_TRACE(g.id);
        const auto& keys = A50KeyMap::keys();
        // This has to stop the test, since the index is used to read keys on the next line.
        ASSERT_TRUE(*g.physicalKeyIndex >= 0 && *g.physicalKeyIndex < static_cast<int>(keys.size()));
        const bool black = keys[static_cast<std::size_t>(*g.physicalKeyIndex)].isBlack;
        const bool saysBlack = g.action.find("black Default key") != std::string::npos;
        const bool saysWhite = g.action.find("white") != std::string::npos;
        // Exactly one colour must be named. An action that mentions neither, or that says both
        // "black Default key" and "white", fails here even if the key itself is right.
        EXPECT_NE(saysBlack, saysWhite);
        EXPECT_EQ(black, saysBlack);
    }
}

TEST(A50ReferenceCatalogue, ListsAreNumberedWithoutGapsOrRepeats) {
    const A50ReferenceCatalogue& c = A50ReferenceCatalogue::shared();
    ASSERT_EQ(c.voices.size(), 42u);
    for (std::size_t i = 0; i < c.voices.size(); ++i) {
        const auto& v = c.voices[i];
        EXPECT_EQ(v.number, static_cast<int>(i) + 1);
        // Bank bytes count from 0 to 127, but the program number is stored from 1 to 128, as its
        // field name says.
        EXPECT_TRUE(v.bankMSB >= 0 && v.bankMSB <= 127 && v.bankLSB >= 0 && v.bankLSB <= 127) << v.name;
        EXPECT_TRUE(v.programOneBased >= 1 && v.programOneBased <= 128) << v.name;
    }
    ASSERT_EQ(c.patterns.size(), 138u);
    for (std::size_t i = 0; i < c.patterns.size(); ++i)
        EXPECT_EQ(c.patterns[i].number, static_cast<int>(i) + 1);

    // Effect numbers are text such as "A01", so they cannot be compared with a position. A set of
    // 34 codes from a list of 34 entries proves that none repeats.
    std::set<std::string> codes;
    for (const auto& e : c.effects)
        codes.insert(e.number);
    EXPECT_EQ(codes.size(), 34u);
    EXPECT_EQ(c.effects.size(), 34u);

    // Each keyboard note must exceed the one before, which rules out duplicates as well as wrong
    // order.
    int previous = 0;
    for (const auto& d : c.drums) {
        EXPECT_GT(d.keyboardNote, previous);
        EXPECT_EQ(d.midiNote, d.keyboardNote - 12) << d.standard;
        previous = d.keyboardNote;
    }
}

TEST(A50ReferenceCatalogue, AnchorEntriesMatchTheManual) {
    const A50ReferenceCatalogue& c = A50ReferenceCatalogue::shared();
    // List positions start at 0 and numbers at 1, so voices[32] is number 33.
    EXPECT_EQ(c.voices[0], (A50VoiceReference{1, "Grand Piano", "PIANO", 0, 0, 1, 14}));
    EXPECT_EQ(c.voices[32], (A50VoiceReference{33, "Punchy Chordz", "SYNTH LEAD", 0, 0, 85, 14}));
    EXPECT_EQ(c.voices[38], (A50VoiceReference{39, "Standard Kit", "DRUM KIT/PERCUSSION", 127, 0, 1, 14}));
    EXPECT_EQ(c.voices[39], (A50VoiceReference{40, "Dance Kit", "DRUM KIT/PERCUSSION", 127, 0, 28, 14}));
    EXPECT_EQ(c.patterns[116], (A50PatternReference{117, "Funk1", "DRUMS", 16}));
    EXPECT_EQ(c.patterns[137], (A50PatternReference{138, "African", "DRUMS", 16}));
    EXPECT_EQ(c.effects.front(), (A50EffectReference{"A01", "Filter 1", "Filter", 17}));
    EXPECT_EQ(c.effects.back(),
              (A50EffectReference{"C12", "Pitch Up + Expression Slice 4", "Modulation", 17}));
    // The row is found by its keyboard note, so this check does not depend on where the table
    // starts.
    const auto snare =
        std::find_if(c.drums.begin(), c.drums.end(), [](const auto& d) { return d.keyboardNote == 52; });
    // Stops the test before the end iterator could be dereferenced.
    ASSERT_NE(snare, c.drums.end());
    EXPECT_EQ(*snare, (A50DrumReference{52, 40, "Snare Tight", "Snare Dry", 15}));
    EXPECT_EQ(c.drums.back(), (A50DrumReference{96, 84, "Bell Tree", "Bell Tree", 15}));
}

// The manual's drum table: keyboard notes 25 to 96, each sounding MIDI note key - 12, with
// both kits' names for every key.
TEST(A50ReferenceCatalogue, DrumRowsAreTheManualsSeventyTwoKeys) {
    const auto& drums = A50ReferenceCatalogue::shared().drums;
    // 25 to 96 inclusive is 96 - 25 + 1 = 72 keys. The size is asserted first because the loop and
    // the checks after it index into the list.
    ASSERT_EQ(drums.size(), 72u);
    for (std::size_t i = 0; i < drums.size(); ++i) {
        EXPECT_EQ(drums[i].keyboardNote, 25 + static_cast<int>(i));
        EXPECT_EQ(drums[i].midiNote, drums[i].keyboardNote - 12);
        // The dance kit name is an optional field, so its presence is checked for every row.
        EXPECT_TRUE(drums[i].dance.has_value()) << drums[i].keyboardNote;
    }
    EXPECT_EQ(drums.front(), (A50DrumReference{25, 13, "Surdo Mute", "Surdo Mute", 15}));
    EXPECT_EQ(drums[1], (A50DrumReference{26, 14, "Surdo Open", "Surdo Open", 15}));
}

TEST(A50ReferenceCatalogue, JsonRequiresEveryKeyIgnoresUnknownOnesAndRoundTrips) {
    // The extra "note" key has no matching field and must be ignored by the decoder.
    const std::string voice =
        R"({"number":1,"name":"Grand Piano","category":"PIANO","bankMSB":0,"bankLSB":0,)"
        R"("programOneBased":1,"page":14,"note":"ignored"})";
    // Wraps the given voice entries in an otherwise complete document, so a case can damage the
    // voices alone. The control guide leaves out its expected display and key index, which shows
    // that optional fields may be absent.
    const auto document = [&](const std::string& voices) {
        return R"({"ownerManualURL":"u","midiReferenceURL":"m","verifiedOn":"d","voices":[)" + voices +
               R"(],"patterns":[{"number":1,"name":"PfArp1","category":"ACOUSTIC PIANO","page":16}],)"
               R"("effects":[{"number":"A01","name":"Filter 1","category":"Filter","page":17}],)"
               R"("drums":[{"keyboardNote":52,"midiNote":40,"standard":"Snare Tight","dance":"Snare Dry","page":15}],)"
               R"("additionalControls":[{"id":"x","label":"L","purpose":"P","action":"A","printedLabel":"X",)"
               R"("locator":"Here.","manualPage":12}]})";
    };
    const auto catalogue = decodeJson<A50ReferenceCatalogue>(document(voice));
    EXPECT_EQ(catalogue.voices, (std::vector<A50VoiceReference>{{1, "Grand Piano", "PIANO", 0, 0, 1, 14}}));
    EXPECT_EQ(catalogue.effects.front().number, "A01");
    EXPECT_EQ(decodeJson<A50ReferenceCatalogue>(encodeJson(catalogue)), catalogue);
    // The small document cannot cover every value, so the full catalogue makes the round trip too.
    EXPECT_EQ(decodeJson<A50ReferenceCatalogue>(encodeJson(A50ReferenceCatalogue::shared())),
              A50ReferenceCatalogue::shared());

    // The second voice lacks bankLSB. The error must name the list, the zero-based position and
    // the key, hence voices[1].
    try {
        decodeJson<A50ReferenceCatalogue>(
            document(voice + R"(,{"number":2,"name":"E","category":"PIANO","bankMSB":0,)"
                             R"("programOneBased":5,"page":14})"));
        // Reached only when decoding does not throw; without it a decoder that accepted the entry
        // would pass unnoticed.
        ADD_FAILURE() << "decoded a voice without bankLSB";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.description(), R"(The data could not be read: voices[1] is missing "bankLSB".)");
    }
}

// EXPECT_DEATH runs each statement in a child process and matches its error output against the
// pattern. The inputs are empty, cut off in the middle of the JSON, and well formed but short of a
// required key; the last must be named in the message.
TEST(A50ReferenceCatalogueDeathTest, APackagingFaultStopsWithAMessage) {
    EXPECT_DEATH(A50ReferenceCatalogue::decodeResource(""), "A50 reference catalogue .*damaged.*empty");
    EXPECT_DEATH(A50ReferenceCatalogue::decodeResource("{\"voices\":"), "A50 reference catalogue .*damaged");
    EXPECT_DEATH(A50ReferenceCatalogue::decodeResource(R"({"ownerManualURL":"u"})"),
                 "A50 reference catalogue .*damaged.*missing \"midiReferenceURL\"");
}

TEST(A50ReferenceCatalogue, AFixtureStandsInForTheCompiledInCatalogueWhileItLives) {
    // Taken before any fixture exists, so the address can be compared once both are gone.
    const A50ReferenceCatalogue& embedded = A50ReferenceCatalogue::shared();
    const std::size_t builtInCount = A50ControlGuide::builtIn().size();
    {
        A50ReferenceCatalogue outerCatalogue;
        outerCatalogue.verifiedOn = "outer";
        outerCatalogue.additionalControls = {
            {"outer_guide", "L", "P", "A\nB", std::nullopt, "X", "Here.", 12, 36}};
        // The fixture needs a name: an unnamed temporary would be destroyed at the end of this
        // statement and the checks below would see the embedded catalogue.
        const A50ReferenceFixture outer(outerCatalogue);
        EXPECT_EQ(A50ReferenceCatalogue::shared().verifiedOn, "outer");
        // The fixture replaces the additional controls instead of adding to them. The total is the
        // built-in guides plus one, and factory_reset, which comes from the embedded catalogue,
        // can no longer be found.
        EXPECT_EQ(A50ControlGuide::all().size(), builtInCount + 1);
        EXPECT_TRUE(A50ControlGuide::guide("outer_guide"));
        EXPECT_FALSE(A50ControlGuide::guide("factory_reset"));
        {
            // Fixtures nest. An empty catalogue hides the outer one completely, leaving only the
            // built-in guides, until this scope ends.
            const A50ReferenceFixture inner(A50ReferenceCatalogue{});
            EXPECT_EQ(A50ControlGuide::all().size(), builtInCount);
            EXPECT_FALSE(A50ControlGuide::guide("outer_guide"));
            // The last topic group takes its IDs from the additional controls, so it is empty
            // here.
            EXPECT_TRUE(A50ControlGuide::topicGroups().back().controlIDs.empty());
        }
        // Ending the inner scope brings back the outer catalogue, not the embedded one.
        EXPECT_TRUE(A50ControlGuide::guide("outer_guide"));
    }
    // With both fixtures gone, shared() must return the very object it returned at the start, so
    // references taken earlier still refer to the current catalogue.
    EXPECT_EQ(&A50ReferenceCatalogue::shared(), &embedded);
    EXPECT_FALSE(A50ControlGuide::guide("outer_guide"));
    EXPECT_TRUE(A50ControlGuide::guide("factory_reset"));
}

} // namespace
} // namespace tonemoor
