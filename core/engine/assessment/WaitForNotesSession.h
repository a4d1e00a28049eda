#pragma once

// Practice that waits for the learner: the music moves on only once the keys of the
// current note or chord have been pressed.

#include "core/engine/midi/MIDIInputEvent.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tonemoor {

// The key fits no unmatched note of the current group.
struct WaitForNotesWrong {
    std::int64_t received = 0;
    std::vector<std::int64_t> missing;

    bool operator==(const WaitForNotesWrong&) const = default;
};

// The key matched a note; the group still needs the missing pitches.
struct WaitForNotesMatched {
    std::vector<std::int64_t> missing;

    bool operator==(const WaitForNotesMatched&) const = default;
};

// The key matched but came too long after the chord's first key; the group restarts from it.
struct WaitForNotesChordTooSpread {
    std::vector<std::int64_t> missing;

    bool operator==(const WaitForNotesChordTooSpread&) const = default;
};

// The key completed a group and another follows.
struct WaitForNotesAdvanced {
    std::int64_t completedGroups = 0;
    std::int64_t totalGroups = 0;

    bool operator==(const WaitForNotesAdvanced&) const = default;
};

struct WaitForNotesIgnored {
    bool operator==(const WaitForNotesIgnored&) const = default;
};

// The key completed the last group.
struct WaitForNotesComplete {
    bool operator==(const WaitForNotesComplete&) const = default;
};

// `missing` is always the current group's missing pitches after the event.
using WaitForNotesResult = std::variant<WaitForNotesWrong, WaitForNotesMatched, WaitForNotesChordTooSpread,
                                        WaitForNotesAdvanced, WaitForNotesIgnored, WaitForNotesComplete>;

struct WaitForNotesSession {
    std::vector<std::vector<TrackNote>> groups; // notes starting together, in order; fixed
    std::int64_t completedGroups = 0;
    std::set<std::uint8_t> heldPitches; // kept across groups: a held key must be pressed again
    std::set<std::string> matchedIDs;   // of the current group
    std::map<std::string, double> matchedAtSeconds;
    ChordPitchPolicy policy = ChordPitchPolicy::exactVoicing;
    std::optional<double> maximumChordSpreadSeconds;

    // No value without player notes (of `hand`, when given), for a pitch outside 0...127, a
    // start that is negative or not finite, a spread that is negative or not finite, or a
    // group that holds one pitch twice.
    static std::optional<WaitForNotesSession> make(const TrackDefinition& track, std::optional<NoteHand> hand,
                                                   ChordPitchPolicy policy,
                                                   std::optional<double> maximumChordSpreadSeconds);

    // `seconds` is the press's time on the caller's clock; only differences count.
    WaitForNotesResult handle(const MIDIInputEvent& event, std::optional<double> seconds);

    bool isComplete() const;
    std::optional<double> currentGroupStartBeat() const;
    // Pitches of the current group's unmatched notes, ascending, once per note.
    std::vector<std::int64_t> missingPitches() const;

    bool operator==(const WaitForNotesSession&) const = default;

private:
    // None once every group is done.
    const std::vector<TrackNote>* currentGroup() const;
};

// A strict sequence of single pitches pressed in order.
struct NoteSequenceAttempt {
    struct Correct {
        std::int64_t accepted = 0;
        std::int64_t total = 0;

        bool operator==(const Correct&) const = default;
    };
    struct Incorrect {
        std::uint8_t expected = 0;
        std::uint8_t received = 0;

        bool operator==(const Incorrect&) const = default;
    };
    struct Ignored {
        bool operator==(const Ignored&) const = default;
    };
    using Result = std::variant<Correct, Incorrect, Ignored>;

    std::vector<std::uint8_t> targetPitches; // in playing order; fixed
    std::int64_t acceptedCount = 0;
    std::set<std::uint8_t> heldPitches;

    // No value without player notes, with a chord note, a pitch outside 0...127, a start
    // that is not finite, or two notes that do not strictly follow each other.
    static std::optional<NoteSequenceAttempt> make(const TrackDefinition& track);

    Result accept(const MIDIInputEvent& event);

    bool isComplete() const;

    bool operator==(const NoteSequenceAttempt&) const = default;
};

} // namespace tonemoor
