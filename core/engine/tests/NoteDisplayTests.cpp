/*
 * Checks how notes are named and labelled and how a track is split by hand. A written spelling is
 * validated first; pitchName uses it only under the automatic preference, alternateName gives the
 * opposite choice, and noteLabel combines the name with a hand badge. The part selector works on
 * whole tracks: it decides whether single hands can be offered, then returns a changed copy in
 * which the other hand is backing. All of it is tested through plain values, with no state shared
 * between tests.
 */
#include "core/engine/notation/NoteDisplayFormatter.h"
#include "core/engine/notation/TrackPartSelector.h"

#include <gtest/gtest.h>

#include <limits>

namespace tonemoor {
namespace {

using NoteDisplayFormatter::alternateName;
using NoteDisplayFormatter::pitchName;
using NoteDisplayFormatter::validatedSpelling;
using enum NoteSpellingPreference;
using Spelling = std::optional<std::string>;

TEST(NoteDisplayFormatter, ValidatesWrittenSpellingsAgainstThePitchClass) {
    // A valid spelling is a plain letter or one of the sharps and flats of a black key, and it
    // comes back with the typographic sign. E# does sound as pitch class 5 and Cb as 11, yet both
    // are refused because those are white keys. Pitch classes outside 0 to 11 are refused, not
    // wrapped: 12 is not read as C.
    const struct {
        Spelling spelling;
        std::int64_t pitchClass;
        Spelling expected;
    } cases[] = {
        {"Db", 1, "D♭"}, {"D♭", 1, "D♭"}, {"C♯", 1, "C♯"},       {"C#", 1, "C♯"}, {"db", 1, {}},
        {"Cs", 1, {}},   {"E#", 5, {}},   {"F", 5, "F"},         {"Ebb", 2, {}},  {"Bb", 10, "B♭"},
        {"C", 0, "C"},   {"Cb", 11, {}},  {std::nullopt, 0, {}}, {"C", 12, {}},   {"B", -1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validatedSpelling(c.spelling, c.pitchClass), c.expected) << c.spelling.value_or("none");
}

TEST(NoteDisplayFormatter, NamesPitchesUnderThePreference) {
    // C shows its octave even when the flag is off, as in C4 for 60; other keys show it only on
    // request. The octave is the pitch divided by 12, rounded down, less 1: pitch -1 gives -1 - 1
    // = -2 and class 11, so B-2. Division that rounds towards zero would get negative pitches
    // wrong. A refused spelling such as Ebb falls back to the default name.
    const struct {
        std::int64_t pitch;
        NoteSpellingPreference preference;
        Spelling spelling;
        bool octave;
        std::string expected;
    } cases[] = {
        {60, sharps, {}, false, "C4"},
        {61, sharps, {}, false, "C♯"},
        {61, flats, {}, false, "D♭"},
        {61, automatic, {}, false, "C♯"},
        {61, automatic, "Db", false, "D♭"},
        {61, sharps, "Db", false, "C♯"}, // an explicit preference overrides the written spelling
        {62, automatic, "Ebb", false, "D"},
        {64, automatic, {}, true, "E4"},
        {0, sharps, {}, false, "C-1"},
        {127, sharps, {}, true, "G9"},
        {-1, flats, {}, true, "B-2"},
        {-12, automatic, {}, false, "C-2"},
        {std::numeric_limits<std::int64_t>::min(), sharps, {}, true, "E-768614336404564652"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pitchName(c.pitch, c.preference, c.spelling, c.octave), c.expected) << c.pitch;
}

TEST(NoteDisplayFormatter, AlternateNameIsTheOtherSpellingOfABlackKey) {
    // White keys have no second name, whatever the preference and even when a valid spelling is
    // given.
    for (std::int64_t white : {48, 60, 62, 64, 65, 67, 69, 71})
        for (auto preference : allCases<NoteSpellingPreference>())
            EXPECT_FALSE(alternateName(white, preference, "C").has_value()) << white;
    EXPECT_EQ(alternateName(61, sharps, {}), "D♭");
    EXPECT_EQ(alternateName(61, flats, {}), "C♯");
    // Automatic without a spelling shows the sharp, so the alternate is the flat. A written Db
    // turns this round on the next line, which keeps the two names different.
    EXPECT_EQ(alternateName(61, automatic, {}), "D♭");
    EXPECT_EQ(alternateName(61, automatic, "Db"), "C♯");
    EXPECT_EQ(alternateName(70, automatic, "A#"), "B♭");
}

TEST(NoteDisplayFormatter, ChoosesWhichKeysCarryALabel) {
    // The exercise set matters in exercise mode alone: off ignores a filled set, and an empty set
    // labels nothing. Anchors are the Cs, here 48, 60, 72 and 84.
    const std::set<std::int64_t> exercise{60, 64};
    for (std::int64_t pitch = 48; pitch <= 84; ++pitch) {
        EXPECT_TRUE(NoteDisplayFormatter::showsKeyLabel(pitch, KeyboardLabelMode::all, {}));
        EXPECT_FALSE(NoteDisplayFormatter::showsKeyLabel(pitch, KeyboardLabelMode::off, exercise));
        EXPECT_FALSE(NoteDisplayFormatter::showsKeyLabel(pitch, KeyboardLabelMode::exercise, {}));
        EXPECT_EQ(NoteDisplayFormatter::showsKeyLabel(pitch, KeyboardLabelMode::exercise, exercise),
                  pitch == 60 || pitch == 64);
        EXPECT_EQ(NoteDisplayFormatter::showsKeyLabel(pitch, KeyboardLabelMode::anchors, {}),
                  pitch == 48 || pitch == 60 || pitch == 72 || pitch == 84)
            << pitch;
    }
}

TEST(NoteDisplayFormatter, LabelsNotesWithTheirHand) {
    TrackNote note{"n", 61, 0, 1, "player", {}, {}, {}, {}, "Db"};
    // The two flags switch the pitch name and its octave. The hand does not depend on them:
    // without a hand there is no badge, and with one the badge appears even when the name is off,
    // as for the right hand below.
    EXPECT_EQ(NoteDisplayFormatter::noteLabel(note, true, automatic, true),
              (PracticeNoteLabel{"D♭4", {}, {}}));
    EXPECT_EQ(NoteDisplayFormatter::noteLabel(note, false, automatic, true), (PracticeNoteLabel{}));
    note.hand = NoteHand::right;
    const auto right = NoteDisplayFormatter::noteLabel(note, false, sharps, false);
    note.hand = NoteHand::left;
    const auto left = NoteDisplayFormatter::noteLabel(note, true, sharps, false);
    EXPECT_EQ(right.handBadge, "R");
    EXPECT_EQ(left.handBadge, "L");
    EXPECT_EQ(left.pitch, "C♯");
    // The two texts are optional, so the test must stop here before they are dereferenced.
    ASSERT_TRUE(right.accessibleHand && left.accessibleHand);
    EXPECT_NE(*right.accessibleHand, *left.accessibleHand);
    EXPECT_NE(right.accessibleHand->find("Right"), std::string::npos);
    EXPECT_NE(left.accessibleHand->find("Left"), std::string::npos);
}

TEST(NoteDisplayEnumerations, RawValuesAreTheCaseNames) {
    // Raw values match by exact case, so a capitalised form gives no value. Display text comes
    // from title instead.
    EXPECT_EQ(fromRaw<NoteSpellingPreference>("sharps"), sharps);
    EXPECT_FALSE(fromRaw<NoteSpellingPreference>("Sharps").has_value());
    EXPECT_EQ(fromRaw<KeyboardLabelMode>("anchors"), KeyboardLabelMode::anchors);
    EXPECT_EQ(fromRaw<PracticePart>("both"), PracticePart::both);
    EXPECT_FALSE(fromRaw<PracticePart>("Both").has_value());
    EXPECT_EQ(title(PracticePart::both), "Both hands");
    EXPECT_EQ(title(PracticePart::left), "Left hand");
    EXPECT_EQ(title(PracticePart::right), "Right hand");
}

TrackNote handNote(std::string id, std::string part, std::optional<NoteHand> hand) {
    // The optional fields are filled as well, so comparing whole tracks in the selection test
    // would notice one lost in copying.
    return {std::move(id), 60, 0, 1, std::move(part), "g", 80, hand, 2, "C"};
}

TrackDefinition trackWith(std::vector<TrackNote> notes) {
    return {"t", {{0, 100}}, {{0, 3, 4}}, std::move(notes), {{"whole", 0, 4}}, {}, {}};
}

TEST(TrackPartSelector, OffersOneHandOnlyWhenEveryPlayerNoteHasAHandAndBothOccur) {
    using enum PracticePart;
    const auto L = NoteHand::left;
    const auto R = NoteHand::right;
    // Only player notes decide: a backing note without a hand does no harm, and a backing note
    // with a hand does not supply the missing one. One player note without a hand is enough to
    // leave just both, since it could not be assigned to either side.
    const struct {
        std::vector<TrackNote> notes;
        std::vector<PracticePart> expected;
    } cases[] = {
        {{handNote("a", "player", L), handNote("b", "player", R)}, {both, left, right}},
        {{handNote("a", "player", L), handNote("b", "player", R), handNote("c", "backing", {})},
         {both, left, right}},
        {{handNote("a", "player", R), handNote("b", "player", R)}, {both}},
        {{handNote("a", "player", R), handNote("b", "backing", L)}, {both}},
        {{handNote("a", "player", L), handNote("b", "player", R), handNote("c", "player", {})}, {both}},
        {{handNote("a", "backing", L), handNote("b", "backing", R)}, {both}},
        {{}, {both}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackPartSelector::availableParts(trackWith(c.notes)), c.expected) << c.notes.size();
}

TEST(TrackPartSelector, SelectingAHandTurnsTheOtherHandIntoBacking) {
    const TrackDefinition track =
        trackWith({handNote("a", "player", NoteHand::left), handNote("b", "backing", NoteHand::right),
                   handNote("c", "player", NoteHand::right), handNote("d", "backing", std::nullopt)});
    // Choosing both hands returns the track unchanged.
    EXPECT_EQ(TrackPartSelector::select(PracticePart::both, track), track);

    const auto right = TrackPartSelector::select(PracticePart::right, track);
    ASSERT_TRUE(right.has_value());
    TrackDefinition expected = track;
    // Only note a, the left-hand player note, changes. Note b is right-handed but was backing
    // already and stays so; selecting a hand never promotes backing to player.
    expected.notes[0].part = "backing";
    EXPECT_EQ(*right, expected);

    const auto left = TrackPartSelector::select(PracticePart::left, track);
    ASSERT_TRUE(left.has_value());
    expected = track;
    expected.notes[2].part = "backing";
    EXPECT_EQ(*left, expected);

    const TrackDefinition oneHanded = trackWith({handNote("a", "player", NoteHand::right)});
    // Neither hand can be chosen here, not even the right hand that plays the only note, because
    // single hands are offered only when both occur.
    EXPECT_FALSE(TrackPartSelector::select(PracticePart::left, oneHanded).has_value());
    EXPECT_FALSE(TrackPartSelector::select(PracticePart::right, oneHanded).has_value());
    EXPECT_EQ(TrackPartSelector::select(PracticePart::both, oneHanded), oneHanded);
}

} // namespace
} // namespace tonemoor
