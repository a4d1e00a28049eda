#pragma once

// Where the learner's falling notes and the beat guides lie at one moment of playback, on a
// vertical scale from 0 (one lookahead ahead of now, the top of the stage) to 1 (now, the
// hit line), each note tied to the A50 key that plays it under the panel setting.
// Positions and note times are seconds of the track at its written tempo from beat 0; the
// position may be negative during a count-in.

#include "core/engine/time/TempoTimeline.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

struct FallingNoteBlock {
    std::string noteID;
    std::int64_t pitch = 0; // as written
    int physicalKeyIndex = 0;
    double top = 0;    // the release; negative when the note reaches past the lookahead
    double bottom = 0; // the onset; above 1 while the note sounds

    bool operator==(const FallingNoteBlock&) const = default;
};

struct FallingBeatGuide {
    std::int64_t beat = 0; // whole beat of the track, the same in every loop pass
    double y = 0;
    bool isBar = false;

    bool operator==(const FallingBeatGuide&) const = default;
};

struct FallingNoteFrame {
    std::vector<FallingNoteBlock> blocks;     // by bottom, then noteID
    std::vector<FallingBeatGuide> guides;     // by y
    std::vector<std::string> unmappedNoteIDs; // player notes with no key under the setting, by ID

    bool operator==(const FallingNoteFrame&) const = default;
};

// A frame whose note IDs view the projection's own storage, for the display loop: once the
// buffers have grown to a frame's size, filling them again allocates nothing. The views
// are valid while the projection lives.
struct FallingNoteFrameBuffers {
    struct Block {
        std::string_view noteID;
        std::int64_t pitch = 0;
        int physicalKeyIndex = 0;
        double top = 0;
        double bottom = 0;
    };

    std::vector<Block> blocks;
    std::vector<FallingBeatGuide> guides;
    std::vector<std::string_view> unmappedNoteIDs;

    void clear();
    FallingNoteFrame frame() const;
};

// Built once per track: the player notes in seconds, sorted by onset, so that a frame costs
// a binary search per loop pass.
class IndexedFallingNoteProjection {
public:
    struct TimedNote {
        std::string id;
        std::int64_t pitch = 0;
        double onset = 0;   // seconds
        double release = 0; // seconds, after onset

        bool operator==(const TimedNote&) const = default;
    };

    static constexpr double maximumLookahead = 20;
    static constexpr std::int64_t maximumPasses = 65;
    static constexpr std::int64_t maximumGuidesPerPass = 65;

    // No value when the tempo map is malformed, the track's content ends at or before its
    // first instant, or a player note has no finite onset before a finite release.
    static std::optional<IndexedFallingNoteProjection> make(const TrackDefinition& track);

    const TempoTimeline& timeline() const { return timeline_; }
    const std::vector<MeterChange>& meterMap() const { return meterMap_; }
    const std::vector<TimedNote>& notes() const { return notes_; } // by onset, then ID
    double maximumDuration() const { return maximumDuration_; }
    double cycleLength() const { return cycleLength_; }

    // No frame for a non-finite position, a lookahead outside (0, 20], or a looped window
    // that would span more than 65 passes. The octave shift and transpose are not checked.
    std::optional<FallingNoteFrame> frame(std::int64_t octaveShift, std::int64_t transposeSemitones,
                                          bool looping, double positionSeconds,
                                          double lookaheadSeconds) const;
    // The same frame into the caller's buffers; false, with the buffers emptied, when there
    // is no frame.
    bool frame(std::int64_t octaveShift, std::int64_t transposeSemitones, bool looping,
               double positionSeconds, double lookaheadSeconds, FallingNoteFrameBuffers& into) const;

    // The next `count` notes from a position, a note still sounding included; looping
    // continues from the first notes when the pass runs out.
    std::vector<std::string> upcomingNoteIDs(std::int64_t count, bool looping, double positionSeconds) const;
    // The same from a position the learner has reached, in wait mode: a note that began before
    // it was played already, so it is left out even while it still sounds.
    std::vector<std::string> startingNoteIDs(std::int64_t count, bool looping, double positionSeconds) const;
    // The pitches of the notes sounding at a position (on the hit line), in ascending order;
    // none before the track's start, during a count-in.
    std::vector<std::int64_t> soundingPitches(bool looping, double positionSeconds) const;

private:
    IndexedFallingNoteProjection(TempoTimeline timeline, std::vector<MeterChange> meterMap,
                                 std::vector<TimedNote> notes, double maximumDuration, double cycleLength);

    std::size_t firstNoteReaching(double seconds) const;
    std::size_t firstNoteFrom(double earliestOnset) const;
    std::vector<std::string> nextNoteIDs(std::int64_t count, bool looping, double positionSeconds,
                                         bool sounding) const;

    TempoTimeline timeline_;
    std::vector<MeterChange> meterMap_;
    std::vector<TimedNote> notes_;
    double maximumDuration_ = 0;
    double cycleLength_ = 0;
};

namespace FallingNoteProjection {

// The frame computed from the track itself on each call. Unlike the indexed form it stops
// after 64 passes from the track's start when looping, lists unmapped notes whatever their
// time, and has no frame when a mapped player note has unusable timing.
std::optional<FallingNoteFrame> frame(const TrackDefinition& track, std::int64_t octaveShift,
                                      std::int64_t transposeSemitones, bool looping, double positionSeconds,
                                      double lookaheadSeconds);

} // namespace FallingNoteProjection

} // namespace tonemoor
