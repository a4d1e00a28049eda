// Every played step of every shipped pack, judged by the real evaluator: a faithful take of
// its track passes and a take a semitone off fails, so no step is impossible or a free pass.
// A faithful take is played on the A50's own keys, with each panel action of the track
// confirmed at its beat, so a track that asks for a key the layout of the moment lacks, or a
// panel change while a hand is still busy, fails here too.

#include "content/tests/ShippedPacks.h"
#include "core/base/NumberText.h"
#include "core/engine/a50/A50KeyMap.h"
#include "core/engine/a50/A50PanelMapping.h"
#include "core/engine/assessment/PerformanceEvaluator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tonemoor {
namespace {

// Touch response off sends every key at this velocity; a note without a target takes it.
constexpr std::uint8_t plainVelocity = 80;

// Space the learner needs around a timed panel action: the hand is free half a beat before
// the action's lead time begins and stays free until half a beat after its beat.
constexpr double panelMargin = 0.5;
constexpr double slack = 1e-6;

bool changesOctave(const A50PanelAction& action) {
    return action.controlID == "octave_up" || action.controlID == "octave_down";
}

bool changesTranspose(const A50PanelAction& action) {
    return action.controlID.starts_with("transpose_");
}

// The A50 layouts a take passes through when each panel action is confirmed at its beat (an
// action without one before the music starts), from the default octave and transpose. Each
// action must find the value its prerequisite names.
std::vector<std::pair<double, A50PanelMapping>> confirmedLayouts(const TrackDefinition& track) {
    std::vector<std::pair<double, A50PanelMapping>> layouts{
        {-std::numeric_limits<double>::infinity(), A50PanelMapping::defaultMapping}};
    for (const auto& action : track.panelActions) {
        if (!changesOctave(action) && !changesTranspose(action))
            continue;
        SCOPED_TRACE(action.id);
        A50PanelMapping layout = layouts.back().second;
        int& setting = changesOctave(action) ? layout.octaveShift : layout.transposeSemitones;
        if (action.prerequisiteValue) {
            EXPECT_EQ(parseInteger(*action.prerequisiteValue), setting) << "the action finds another value";
        }
        const auto target = parseInteger(action.targetValue);
        EXPECT_TRUE(target.has_value()) << "the target is no signed whole number";
        setting = static_cast<int>(target.value_or(setting));
        EXPECT_TRUE(A50PanelMapping::create(layout.octaveShift, layout.transposeSemitones).has_value());
        layouts.emplace_back(action.beat.value_or(-std::numeric_limits<double>::infinity()), layout);
    }
    return layouts;
}

// Every timed panel action falls in a rest of both hands, with the margin on either side.
void expectPanelActionsInRests(const TrackDefinition& track) {
    for (const auto& action : track.panelActions) {
        if (!action.beat)
            continue;
        const double free = *action.beat - action.leadBeats - panelMargin;
        const double busy = *action.beat + panelMargin;
        for (const auto& note : track.notes) {
            if (note.part != "player")
                continue;
            EXPECT_TRUE(note.startBeat + note.durationBeats <= free + slack || note.startBeat >= busy - slack)
                << "panel action " << action.id << " meets note " << note.id;
        }
    }
}

// The notes a learner sends who presses, for each player note, the A50 key that sounds it
// under the layout of that moment, shifted by `semitones`.
std::vector<PlayedNote> faithfulTake(const TrackDefinition& track, int semitones) {
    const auto layouts = confirmedLayouts(track);
    std::vector<PlayedNote> take;
    for (const auto& note : track.notes) {
        if (note.part != "player")
            continue;
        const auto& layout =
            std::prev(std::upper_bound(layouts.begin(), layouts.end(), note.startBeat,
                                       [](double beat, const auto& change) { return beat < change.first; }))
                ->second;
        const auto key = A50KeyMap::key(note.pitch, layout.octaveShift, layout.transposeSemitones);
        EXPECT_TRUE(key.has_value()) << "no A50 key sounds note " << note.id << " under " << layout.label();
        const auto sent = key ? layout.soundingPitch(key->index) : std::nullopt;
        EXPECT_EQ(sent, note.pitch) << "note " << note.id;
        PlayedNote played;
        played.pitch =
            static_cast<std::uint8_t>(std::clamp<std::int64_t>(sent.value_or(0) + semitones, 0, 127));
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
    std::size_t withPanelActions = 0;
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
                withPanelActions += track->panelActions.empty() ? 0 : 1;
                expectPanelActionsInRests(*track);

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
    EXPECT_GT(withPanelActions, 0u);
}

// A step that judges touch must need it: with touch response off the A50 sends every key at
// one fixed velocity, and a take played that way, right notes at the right times, must fail.
TEST(ShippedScoring, EveryTouchStepFailsATakeAtTheOneVelocityOfTouchResponseOff) {
    std::size_t judged = 0;
    for (const auto& pack : testing::loadShipped())
        for (const auto& lesson : pack.lessons)
            for (const auto& step : lesson.steps) {
                const auto* track = byID(pack.tracks, step.trackID.value_or(""));
                const auto* profile = byID(pack.assessmentProfiles, step.assessmentProfileID.value_or(""));
                if (!isMusicalActivity(step.type) || track == nullptr || profile == nullptr ||
                    !profile->velocityTolerance)
                    continue;
                SCOPED_TRACE(pack.manifest.id + " " + lesson.id + "/" + step.id);
                ++judged;
                auto take = faithfulTake(*track, 0);
                for (auto& played : take)
                    played.velocity = plainVelocity;
                const auto untouched =
                    PerformanceEvaluator::evaluate(*track, *profile, take, std::nullopt, std::nullopt, 1.0);
                ASSERT_TRUE(untouched.has_value());
                EXPECT_FALSE(untouched->passed) << "a take without touch passes";
            }
    EXPECT_GT(judged, 0u);
}

// A piece's whole take must hold its anchors: a take that leaves out any single anchor fails
// although nearly every note is right, while leaving out one note that is no anchor passes.
// Every scored track of the repertoire's pack is judged above; here each piece's own anchors.
TEST(ShippedScoring, EachPiecesPerformanceFailsWithoutAnyOneOfItsAnchors) {
    std::size_t pieces = 0;
    for (const auto& pack : testing::loadShipped()) {
        if (!pack.pieces)
            continue;
        for (const auto& piece : *pack.pieces) {
            SCOPED_TRACE(piece.id);
            const auto* lesson = byID(pack.lessons, piece.lessonID);
            ASSERT_NE(lesson, nullptr);
            const auto* step = byID(lesson->steps, piece.stepID);
            ASSERT_NE(step, nullptr);
            const auto* track = byID(pack.tracks, piece.trackID);
            const auto* profile = byID(pack.assessmentProfiles, step->assessmentProfileID.value_or(""));
            ASSERT_NE(track, nullptr);
            ASSERT_NE(profile, nullptr);
            ASSERT_TRUE(profile->requiredNoteIDs.has_value());
            ++pieces;
            const auto faithful = faithfulTake(*track, 0);
            const auto& anchors = *profile->requiredNoteIDs;
            const auto without = [&](const TrackNote& left) {
                std::vector<PlayedNote> take;
                for (const auto& played : faithful)
                    if (played.pitch != left.pitch || std::abs(played.onsetBeat - left.startBeat) > slack)
                        take.push_back(played);
                return PerformanceEvaluator::evaluate(*track, *profile, take, std::nullopt, std::nullopt,
                                                      1.0);
            };
            bool plainChecked = false;
            for (const auto& note : track->notes) {
                if (note.part != "player")
                    continue;
                const bool anchor = std::find(anchors.begin(), anchors.end(), note.id) != anchors.end();
                if (!anchor && std::exchange(plainChecked, true))
                    continue;
                const auto result = without(note);
                ASSERT_TRUE(result.has_value());
                EXPECT_EQ(result->passed, !anchor) << "without note " << note.id;
            }
            EXPECT_TRUE(plainChecked);
        }
    }
    EXPECT_EQ(pieces, 4u);
}

} // namespace
} // namespace tonemoor
