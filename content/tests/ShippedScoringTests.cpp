// Every played step of every shipped pack, judged by the real evaluator: a faithful take of
// its track passes and a take a semitone off fails, so no step is impossible or a free pass.

#include "content/tests/ShippedPacks.h"
#include "core/engine/assessment/PerformanceEvaluator.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tonemoor {
namespace {

// Touch response off sends every key at this velocity; a note without a target takes it.
constexpr std::uint8_t plainVelocity = 80;

std::vector<PlayedNote> faithfulTake(const TrackDefinition& track, int semitones) {
    std::vector<PlayedNote> take;
    for (const auto& note : track.notes) {
        if (note.part != "player")
            continue;
        PlayedNote played;
        played.pitch = static_cast<std::uint8_t>(std::clamp<std::int64_t>(note.pitch + semitones, 0, 127));
        played.onsetBeat = note.startBeat;
        played.releaseBeat = note.startBeat + note.durationBeats;
        played.velocity = static_cast<std::uint8_t>(note.targetVelocity.value_or(plainVelocity));
        take.push_back(played);
    }
    std::stable_sort(take.begin(), take.end(),
                     [](const PlayedNote& a, const PlayedNote& b) { return a.onsetBeat < b.onsetBeat; });
    return take;
}

template <class Record> const Record* byID(const std::vector<Record>& records, const std::string& id) {
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
    return found == records.end() ? nullptr : &*found;
}

TEST(ShippedScoring, EveryPlayedStepPassesAFaithfulTakeAndFailsOneASemitoneOff) {
    std::size_t judged = 0;
    for (const auto& pack : testing::loadShipped())
        for (const auto& lesson : pack.lessons)
            for (const auto& step : lesson.steps) {
                if (!isMusicalActivity(step.type))
                    continue;
                SCOPED_TRACE(pack.manifest.id + " " + lesson.id + "/" + step.id);
                const auto* track = byID(pack.tracks, step.trackID.value_or(""));
                const auto* profile = byID(pack.assessmentProfiles, step.assessmentProfileID.value_or(""));
                ASSERT_NE(track, nullptr);
                ASSERT_NE(profile, nullptr);
                ++judged;

                const auto faithful = faithfulTake(*track, 0);
                const auto right = PerformanceEvaluator::evaluate(*track, *profile, faithful, std::nullopt,
                                                                  std::nullopt, 1.0);
                ASSERT_TRUE(right.has_value()) << "the evaluator cannot judge this step";
                EXPECT_TRUE(right->passed) << "a faithful take fails: " << right->feedback;
                EXPECT_TRUE(right->tempoEligible);

                // Down a semitone where a note up one would leave the keyboard's range.
                const bool top = std::any_of(faithful.begin(), faithful.end(),
                                             [](const PlayedNote& n) { return n.pitch >= 84; });
                const auto off = faithfulTake(*track, top ? -1 : 1);
                const auto wrong =
                    PerformanceEvaluator::evaluate(*track, *profile, off, std::nullopt, std::nullopt, 1.0);
                ASSERT_TRUE(wrong.has_value());
                EXPECT_FALSE(wrong->passed) << "a take a semitone off passes";
            }
    // The course has played steps; a loader that lost them would leave nothing to judge.
    EXPECT_GT(judged, 0u);
}

} // namespace
} // namespace tonemoor
