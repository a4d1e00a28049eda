/*
 * Checks the three builders that turn a track's beats into events timed in seconds: metronome
 * clicks, backing audio cues and synth notes. Small helpers build a track at 120 bpm, so a beat
 * lasts half a second and the expected times can be worked out by hand. The metronome plan yields
 * the offsets of beat zero and of the score's end; the other two builders take an offset and an
 * end limit as their last arguments. A track that cannot be planned gives an empty optional, but
 * one without cues or backing notes gives an empty plan.
 */
#include "core/engine/playback/MetronomePlan.h"

#include <gtest/gtest.h>

#include <limits>

namespace tonemoor {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TrackNote note(std::string id, double startBeat, double durationBeats, std::string part = "player",
               std::int64_t pitch = 60) {
    TrackNote n;
    n.id = std::move(id);
    n.pitch = pitch;
    n.startBeat = startBeat;
    n.durationBeats = durationBeats;
    n.part = std::move(part);
    return n;
}

TrackDefinition track(std::vector<TrackNote> notes, std::int64_t numerator = 4, std::int64_t denominator = 4,
                      double bpm = 120) {
    TrackDefinition t;
    t.id = "t";
    t.tempoMap = {{0, bpm}};
    t.meterMap = {{0, numerator, denominator}};
    t.notes = std::move(notes);
    return t;
}

BackingAudioCue cue(std::string id, double startBeat, double durationBeats, double sourceOffset = 0,
                    double gain = 1) {
    return {std::move(id), "media", startBeat, durationBeats, sourceOffset, gain};
}

TEST(MetronomePlan, CountsInThenClicksEveryBeatWithBarAccents) {
    // The note ends at beat 8. One 4/4 bar of count-in takes 4 * 0.5 s, so beat zero falls at 2 s
    // and the end at 2 + 8 * 0.5 = 6 s.
    const auto plan = MetronomePlan::make(track({note("a", 7, 1)}));
    ASSERT_TRUE(plan.has_value());
    // Count-in clicks carry no score beat, which tells them from the clicks of the piece. Only the
    // first is accented.
    std::vector<MetronomeClick> expected = {{0, std::nullopt, true},
                                            {0.5, std::nullopt, false},
                                            {1, std::nullopt, false},
                                            {1.5, std::nullopt, false}};
    for (int beat = 0; beat < 8; ++beat)
        expected.push_back({2 + beat * 0.5, double(beat), beat % 4 == 0});
    EXPECT_EQ(plan->clicks, expected);
    EXPECT_EQ(plan->beatZeroOffsetSeconds, 2.0);
    EXPECT_EQ(plan->scoreEndOffsetSeconds, 6.0);
    EXPECT_EQ(plan->durationSeconds, 6.12);
}

TEST(MetronomePlan, ClicksFollowTheMeterUnitAcrossChanges) {
    auto t = track({note("a", 0, 5)}, 6, 8);
    t.meterMap.push_back({3, 2, 2}); // one bar of 6/8, then 2/2
    const auto plan = MetronomePlan::make(t);
    ASSERT_TRUE(plan.has_value());
    // Six count-in eighths, six eighths in the first bar and one half-note click on beat 3. The
    // next half note would fall on beat 5, where the score ends.
    ASSERT_EQ(plan->clicks.size(), 6u + 6 + 1);
    EXPECT_EQ(plan->beatZeroOffsetSeconds, 1.5); // six eighths at 120 bpm
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(plan->clicks[i], (MetronomeClick{i * 0.25, std::nullopt, i == 0}));
    // Score beats are quarter notes whatever the meter, so eighths are 0.5 apart.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(plan->clicks[6 + i].scoreBeat, i * 0.5);
    EXPECT_EQ(plan->clicks[12], (MetronomeClick{1.5 + 1.5, 3.0, true})); // half-note click in 2/2
    EXPECT_EQ(plan->scoreEndOffsetSeconds, 1.5 + 2.5);
}

TEST(MetronomePlan, ScoreEndTakesNotesSectionsAndCuesAndHasNoClickOnIt) {
    auto t = track({note("a", 0, 1)});
    // A section holds its end beat, a cue its length: the ends are 1 for the note, 2 for the
    // section and 1 + 2 = 3 for the cue. The latest wins, giving clicks on beats 0, 1 and 2 and an
    // end at 2 + 3 * 0.5 s.
    t.sections = {{"s", 0, 2}};
    t.backingAudio = {cue("c", 1, 2)};
    const auto plan = MetronomePlan::make(t);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->clicks.size(), 4u + 3);
    EXPECT_EQ(plan->clicks.back().scoreBeat, 2.0);
    EXPECT_EQ(plan->scoreEndOffsetSeconds, 3.5);
}

TEST(MetronomePlan, GivesNoPlanForUnplayableTracks) {
    auto malformedMeter = track({note("a", 0, 4)});
    malformedMeter.meterMap = {{0, 4, 3}};
    auto noTempo = track({note("a", 0, 4)});
    noTempo.tempoMap.clear();
    auto emptySection = track({});
    emptySection.sections = {{"s", 0, 0}};
    // 1e308 is finite in each field but the sum of two is infinite. The last track ends at beat
    // 9,996.5, so it would need clicks on beats 0 to 9,996 and four to count in, 10,001 together.
    const TrackDefinition refused[] = {
        track({}),                  // score ends at beat 0
        emptySection,               //
        malformedMeter,             //
        noTempo,                    //
        track({note("a", 0, nan)}), //
        track({note("a", 0, inf)}), //
        track({note("a", 1e308, 1e308)}),
        track({note("a", 0, 10'000 - 4 + 0.5)}), // one click over the ceiling
    };
    for (const auto& t : refused)
        EXPECT_FALSE(MetronomePlan::make(t).has_value()) << t.notes.size();

    // Half a beat less leaves out the click on beat 9,996, and exactly 10,000 remain.
    const auto atCeiling = MetronomePlan::make(track({note("a", 0, 10'000 - 4)}));
    ASSERT_TRUE(atCeiling.has_value());
    EXPECT_EQ(atCeiling->clicks.size(), MetronomePlan::maximumClicks);
}

// A written end that is not a number leaves the score without a usable end, even when a
// later note, section or cue ends normally.
TEST(MetronomePlan, AnEndThatIsNotANumberIsNotForgottenByALaterOne) {
    // Comparisons with NaN are false, so a running maximum may drop it depending on the order of
    // its operands. The section therefore stands between a note and a cue that both end normally.
    auto nanSection = track({note("a", 0, 4)});
    nanSection.sections = {{"s", 0, nan}};
    nanSection.backingAudio = {cue("c", 0, 8)};
    const TrackDefinition refused[] = {track({note("a", 0, nan), note("b", 0, 4)}), nanSection};
    for (const auto& t : refused)
        EXPECT_FALSE(MetronomePlan::make(t).has_value());
}

TEST(BackingAudioPlan, PlacesCuesAfterTheOffsetSortedByStartThenID) {
    auto t = track({});
    // Beat 2 falls at 1 s, and the offset of 2 s makes it 3 s. From there a beat lasts a full
    // second, so "a" runs until 5 s, exactly the limit.
    t.tempoMap = {{0, 120}, {2, 60}};
    // "z" and "a" start together and are listed against their order, so only the ID can put "a"
    // first. Gains 0 and 2 are both accepted.
    t.backingAudio = {cue("z", 2, 1, 0.5, 2), cue("b", 0, 2), cue("a", 2, 2, 0, 0)};
    const auto plan = BackingAudioPlan::make(t, 2, 2 + 3);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->cues,
              (std::vector<ScheduledAudioCue>{
                  {"b", "media", 2, 1, 0, 1}, {"a", "media", 3, 2, 0, 0}, {"z", "media", 3, 1, 0.5, 2}}));
    t.backingAudio.clear();
    EXPECT_EQ(BackingAudioPlan::make(t, 0, 0), BackingAudioPlan{});
}

TEST(BackingAudioPlan, OneBadCueRefusesTheWholePlan) {
    // With an offset of 1 s and a limit of 3 s, a cue has to end by beat 4. A further 1e-7 beats
    // is 50 ns too long.
    const BackingAudioCue refused[] = {
        cue("c", -1, 1),          cue("c", nan, 1),
        cue("c", 0, 0),           cue("c", 0, -1),
        cue("c", 0, inf),         cue("c", 0, 1, -0.1),
        cue("c", 0, 1, nan),      cue("c", 0, 1, 0, 2.01),
        cue("c", 0, 1, 0, -0.01), cue("c", 0, 1, 0, nan),
        cue("c", 1e308, 1e308),   cue("c", 0, 4.0000001), // ends past the limit by more than the tolerance
    };
    for (const auto& bad : refused) {
        auto t = track({});
        // The good cue comes first, so a builder that merely skipped bad cues would still return a
        // plan and fail here.
        t.backingAudio = {cue("fine", 0, 1), bad};
        EXPECT_FALSE(BackingAudioPlan::make(t, 1, 1 + 2).has_value())
            << bad.startBeat << " " << bad.durationBeats;
    }
    auto t = track({});
    t.backingAudio = {cue("c", 0, 4)};
    EXPECT_TRUE(BackingAudioPlan::make(t, 1, 3 - 0.5e-9).has_value()); // 0.5 ns over is tolerated
    t.tempoMap.clear();
    EXPECT_FALSE(BackingAudioPlan::make(t, 1, 3).has_value());
}

TEST(SynthBackingPlan, TakesBackingNotesAndThePreviewGuideOnlyWhenAsked) {
    auto t = track({note("p", 0, 1, "player", 64), note("b2", 1, 1, "backing", 40), note("x", 0, 1, "drums"),
                    note("b1", 1, 2, "backing", 43)});
    const auto without = SynthBackingPlan::make(t, false, 2, 4);
    ASSERT_TRUE(without.has_value());
    EXPECT_EQ(without->notes,
              (std::vector<SynthBackingNote>{{"b1", 43, 2.5, 1, false}, {"b2", 40, 2.5, 0.5, false}}));
    const auto with = SynthBackingPlan::make(t, true, 2, 4);
    ASSERT_TRUE(with.has_value());
    ASSERT_EQ(with->notes.size(), 3u);
    EXPECT_EQ(with->notes.front(), (SynthBackingNote{"p", 64, 2, 0.5, true}));
    EXPECT_EQ(SynthBackingPlan::make(track({note("x", 0, 1, "drums")}), true, 0, 0), SynthBackingPlan{});
}

TEST(SynthBackingPlan, OneBadTakenNoteRefusesThePlan) {
    // Notes get no tolerance: 1e-9 beats is 0.5 ns, an overrun that a cue is allowed.
    const TrackNote refused[] = {
        note("n", 0, 1, "backing", -1),        note("n", 0, 1, "backing", 128),
        note("n", -0.5, 1, "backing"),         note("n", 0, 0, "backing"),
        note("n", nan, 1, "backing"),          note("n", 0, inf, "backing"),
        note("n", 3.5, 0.5 + 1e-9, "backing"), // ends after the limit, with no tolerance
    };
    for (const auto& bad : refused)
        EXPECT_FALSE(SynthBackingPlan::make(track({bad}), false, 1, 3).has_value()) << bad.pitch;

    // Ending exactly at the limit, 1 + 4 * 0.5 = 3 s, and the highest MIDI pitch are both
    // accepted.
    EXPECT_TRUE(
        SynthBackingPlan::make(track({note("n", 3.5, 0.5, "backing", 127)}), false, 1, 3).has_value());
    // A bad note of a part that is not taken does not matter.
    EXPECT_TRUE(SynthBackingPlan::make(track({note("n", nan, 1, "player")}), false, 1, 3).has_value());
    // Asking for the guide takes the player part too, and the same note now refuses the plan.
    EXPECT_FALSE(SynthBackingPlan::make(track({note("n", nan, 1, "player")}), true, 1, 3).has_value());
}

} // namespace
} // namespace tonemoor
