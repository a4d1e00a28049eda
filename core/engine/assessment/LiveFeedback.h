#pragma once

// The running judgement of a take at the current beat, redrawn on every display frame:
// each nearby target's state and one short sentence.

#include "core/base/EnumTable.h"
#include "core/engine/assessment/PerformanceCapture.h"
#include "core/engine/assessment/TimingCalibration.h"
#include "core/engine/time/TempoTimeline.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/TrackDefinition.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

enum class LiveTargetState { upcoming, matched, early, late, held, released, shortHold, longHold, missed };
template <>
inline constexpr EnumTable<LiveTargetState, 9> enumTable<LiveTargetState>{
    {{"upcoming", "matched", "early", "late", "held", "released", "shortHold", "longHold", "missed"}}};

struct LiveTargetFeedback {
    std::string targetID;
    std::int64_t pitch = 0;
    LiveTargetState state = LiveTargetState::upcoming;

    bool operator==(const LiveTargetFeedback&) const = default;
};

// What the line's sentence tells of: the latest judged note, or a key that no note took.
enum class LiveSentence {
    waiting,
    matched,
    early,
    late,
    keepHolding,
    holdLonger,
    letGo,
    passed,
    outsideShown, // a key no note took
    tooEarly,
    tooLate,
    playedAgain,
    wrongKey,
    betweenNotes, // a key no note near it asks for
};

struct LiveFeedbackSnapshot {
    std::vector<LiveTargetFeedback> targets; // in target order
    std::int64_t extraAttacks = 0;           // presses in the window that no nearby note takes
    std::string sentence;
    LiveSentence kind = LiveSentence::waiting;

    bool operator==(const LiveFeedbackSnapshot&) const = default;
};

namespace LiveFeedback {

// The notes a frame judges start by, and end from, this many beats around its beat; the keys it
// hears reach one beat further each way.
inline constexpr double targetReachBeats = 8;
inline constexpr double pressReachBeats = 9;
// A note struck within this many beats of its start reads as on time.
inline constexpr double onTimeBeats = 0.05;
// A note that went by unplayed, or one whose key counted, is news for a key of it until notes of
// this many later beats have gone by (a note that went by only once they all had their keys).
inline constexpr double newsBeats = 2;

namespace detail {
struct FollowedKeys;
}

// What the line has learnt of a take's keys so far, kept from frame to frame so that a frame
// follows only the keys struck since. It is no part of a prepared track's value: a copy starts
// empty and any two are equal. Read and written by one thread at a time, as the snapshots are.
class KeysFollowed {
public:
    KeysFollowed() = default;
    KeysFollowed(const KeysFollowed&) noexcept {}
    KeysFollowed& operator=(const KeysFollowed&) noexcept { return *this; }
    bool operator==(const KeysFollowed&) const { return true; }

    std::shared_ptr<detail::FollowedKeys>& held() const { return held_; }

private:
    mutable std::shared_ptr<detail::FollowedKeys> held_;
};

// A track's player notes in target order with what the per-frame window search needs.
// Prepare it once per take; a snapshot from it equals one from the track itself.
struct PreparedTrack {
    std::vector<TrackNote> targets;     // player notes with a finite start, in target order
    std::vector<double> latestEndSoFar; // greatest end among targets[0...i]
    // The latest start of a target of each pitch, and of a chord note of two or more of each
    // pitch class; minus infinity for none.
    std::array<double, 128> lastStartOfPitch{};
    std::array<double, 12> lastChordStartOfPitchClass{};
    std::vector<TempoChange> tempoMap;
    std::optional<TempoTimeline> timeline;
    // The distinct starts of the targets in order, the position of each target's start among
    // them, and the size of each target's chord group (zero without one).
    std::vector<double> starts;
    std::vector<std::size_t> startOf;
    std::vector<std::size_t> chordSizes;
    KeysFollowed followed;

    bool operator==(const PreparedTrack&) const = default;
};

PreparedTrack prepare(const TrackDefinition& track);

// No value when `beat` is not finite, when no player note lies within eight beats of it,
// or when the window cannot be judged.
std::optional<LiveFeedbackSnapshot>
snapshot(const PreparedTrack& track, const AssessmentProfileDefinition& profile,
         std::span<const PlayedNote> played, const std::optional<TimingCalibration>& calibration,
         std::optional<std::string_view> audioRouteID, double beat, double speed);

std::optional<LiveFeedbackSnapshot>
snapshot(const TrackDefinition& track, const AssessmentProfileDefinition& profile,
         std::span<const PlayedNote> played, const std::optional<TimingCalibration>& calibration,
         std::optional<std::string_view> audioRouteID, double beat, double speed);

// Whether the snapshot's sentence is about a key that no note took.
bool tellsOfAnUncountedKey(const LiveFeedbackSnapshot& snapshot);

} // namespace LiveFeedback

} // namespace tonemoor
