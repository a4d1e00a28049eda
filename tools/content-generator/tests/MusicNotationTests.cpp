/*
 * Checks how written music becomes timed notes and how faulty music is reported. Each test passes
 * a short text through read, which gives readMusic a fixed source position and a bar length in
 * beats. Accepted texts are compared by pitch, start and duration or by their finer markings,
 * while refused ones are compared by the full error message, position included.
 */
#include "tools/content-generator/MusicNotation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tonemoor::ContentGenerator {
namespace {

using ::testing::HasSubstr;

const SourceLocation block{"World01.yaml", 10};

std::vector<WrittenVoice> read(const std::string& text, double barBeats = 4) {
    return readMusic(text, barBeats, block);
}

// Equality on the doubles is exact. That works here because the expected beats, such as 0.25 and
// 0.75, have exact binary forms.
struct Timing {
    std::int64_t pitch;
    double start;
    double duration;
    bool operator==(const Timing&) const = default;
};

std::vector<Timing> timings(const WrittenVoice& voice) {
    std::vector<Timing> result;
    for (const auto& note : voice.notes)
        result.push_back({note.pitch, note.startBeat, note.durationBeats});
    return result;
}

TEST(MusicNotation, ReadsPitchesDurationsRestsAndRepeats) {
    struct Case {
        const char* text;
        std::vector<Timing> notes;
    };
    // A note without a duration takes the previous one, so D4 after C4q lasts one beat. A number
    // in brackets is a length in beats: C4(4) starting at beat 2 sounds until beat 6, and the dash
    // in the next bar stands for the two beats it still fills. The octave belongs to the letter,
    // so B#3 is 59 + 1 = 60 and Cb5 is 72 - 1 = 71.
    const Case cases[] = {
        {"RH: C4q D4 E4h", {{60, 0, 1}, {62, 1, 1}, {64, 2, 2}}},
        {"RH: rq A3h. | C5w", {{57, 1, 3}, {72, 4, 4}}},
        {"RH: C4e. C4s Bb3h rq", {{60, 0, 0.75}, {60, 0.75, 0.25}, {58, 1, 2}}},
        {"RH: C4q x4 | F#4(4)", {{60, 0, 1}, {60, 1, 1}, {60, 2, 1}, {60, 3, 1}, {66, 4, 4}}},
        {"RH: (C4e E4e)×2 G4h", {{60, 0, 0.5}, {64, 0.5, 0.5}, {60, 1, 0.5}, {64, 1.5, 0.5}, {67, 2, 2}}},
        {"RH: C4h C4(4) | — rh", {{60, 0, 2}, {60, 2, 4}}},
        {"RH: C4h C4(8) | ~ | ~ rh", {{60, 0, 2}, {60, 2, 8}}},
        {"RH: B#3w | Cb5w", {{60, 0, 4}, {71, 4, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto voices = read(c.text);
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_EQ(timings(voices[0]), c.notes);
    }
}

TEST(MusicNotation, KeepsChordsFingersVelocitiesSpellingsAndPhrases) {
    // The second line has no hand label and continues the right hand, giving 3 + 1 + 1 + 1 = 6
    // notes over 8 beats. The length and velocity after the closing bracket apply to all three
    // chord notes.
    const auto voices = read("RH: [C4/1 Eb4/3 G4/5]h!40 F♯4/2q!90 A4q ||\n"
                             "    D4w\n"
                             "LH: C3w || G2w\n");
    ASSERT_EQ(voices.size(), 2u);
    const auto& right = voices[0];
    ASSERT_EQ(right.notes.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(right.notes[i].chord, std::optional<std::size_t>(0));
        EXPECT_EQ(right.notes[i].targetVelocity, std::optional<std::int64_t>(40));
        EXPECT_EQ(right.notes[i].line, 10);
    }
    EXPECT_EQ(right.notes[0].finger, std::optional<std::int64_t>(1));
    // A flat typed as the letter b is stored with the musical sign, and a natural note stores no
    // spelling.
    EXPECT_EQ(right.notes[1].spelling, std::optional<std::string>("E♭"));
    EXPECT_EQ(right.notes[0].spelling, std::nullopt);
    EXPECT_EQ(right.notes[3].spelling, std::optional<std::string>("F♯"));
    EXPECT_EQ(right.notes[3].targetVelocity, std::optional<std::int64_t>(90));
    EXPECT_EQ(right.notes[4].chord, std::nullopt);
    EXPECT_EQ(right.notes[5].line, 11);
    EXPECT_EQ(right.phraseEnds, std::vector<double>{4});
    EXPECT_EQ(right.endBeat, 8);
    EXPECT_EQ(voices[1].kind, VoiceKind::leftHand);
    EXPECT_EQ(voices[1].phraseEnds, std::vector<double>{4});
}

TEST(MusicNotation, ChecksEveryBarAgainstTheMeter) {
    EXPECT_NO_THROW(read("RH: C4h. | D4h. | E4q F4q G4q", 3));
    struct Case {
        const char* text;
        const char* message;
    };
    // The last bar must be full too, as the third case shows. Blank lines count towards the
    // position, so the LH line two below the first is reported at 12; its 2 + 3 = 5 beats overrun
    // the bar, which brings the hint about the dash.
    const Case cases[] = {
        {"RH: C4q D4q | E4w", "World01.yaml:10: bar 1 holds 2 beats where the meter needs 4"},
        {"RH: C4w |\n  D4h. E4h | F4w",
         "World01.yaml:11: bar 2 holds 5 beats where the meter needs 4 (a note "
         "that runs on needs \"—\" at the start of the next bar)"},
        {"RH: C4w | D4h", "World01.yaml:10: bar 2 holds 2 beats where the meter needs 4"},
        {"RH: C4w | — D4w", "World01.yaml:10: \"—\" belongs at the start of a bar that a note runs into"},
        {"RH: C4 D4q", "World01.yaml:10: the first note of a line needs a duration"},
        {"RH: [C4 E4 G4 h", "World01.yaml:10: \"h\" is not a note, rest, chord or bar line"},
        {"RH: C4/6q", "World01.yaml:10: a finger is a whole number 1–5"},
        {"RH: H4q", "World01.yaml:10: \"H4q\" is not a note, rest, chord or bar line"},
        {"C4w", "World01.yaml:10: a music line starts with RH:, LH: or BK:"},
        {"RH: C4w\n\nLH: C3h C3(3)", "World01.yaml:12: bar 1 holds 5 beats where the meter needs 4 (a note "
                                     "that runs on needs \"—\" at the start of the next bar)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Reaching ADD_FAILURE means the text was accepted. It records the failure without
        // throwing, so the loop goes on to the remaining cases.
        try {
            read(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const SourceError& error) {
            EXPECT_EQ(error.description(), c.message);
        }
    }
}

} // namespace
} // namespace tonemoor::ContentGenerator
