#pragma once

// What an A50 arrangement did to each hand of the learner's part: how many notes were
// written, kept, moved by octaves and left out, and why; and the changes of choice that would
// keep more of them. Files from outside often lose a whole hand to the single octave shift,
// and the learner has to see that before practising, with what can be done about it.

#include "core/engine/a50/A50Arrangement.h"
#include "core/engine/time/PracticeExcerpt.h"
#include "core/model/MIDITrackChannel.h"
#include "core/model/PracticePart.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// Why the arrangement left a note out, in the order the review lists them.
enum class DroppedReason { easyMode, outsideKeys, doubled, tooManyOrTooWide, other };

struct HandArrangement {
    std::optional<NoteHand> hand; // none: notes without a hand
    std::int64_t written = 0;
    std::int64_t kept = 0;
    std::int64_t moved = 0;
    std::map<DroppedReason, std::int64_t> dropped;

    bool operator==(const HandArrangement&) const = default;

    std::int64_t droppedCount() const { return written - kept; }
};

struct ArrangementReport {
    // Right hand, left hand, then notes without a hand; only those with written notes.
    std::vector<HandArrangement> hands;

    bool operator==(const ArrangementReport&) const = default;

    const HandArrangement* find(std::optional<NoteHand> hand) const;
    bool dropsNotes() const;
    // A hand with written notes of which none was kept.
    std::optional<std::optional<NoteHand>> lostHand() const;
};

// A change of the choices that keeps more of the notes that were left out, with what the
// arrangement keeps then.
struct ArrangementRemedy {
    enum class Kind {
        arrangementMode, // another arrangement mode
        protectPart,     // make a part a main part, so the octave shift keeps it too
        shareMainPart,   // make a main part A50 support, so the others fit one shift
        split,           // split a part at another pitch
        passage,         // practise the bars in which both hands fit
    };

    Kind kind = Kind::arrangementMode;
    ArrangementMode mode = ArrangementMode::fullA50;
    MIDITrackChannel source;
    std::int64_t splitPitch = 60;
    std::int64_t startBar = 1;
    std::int64_t endBar = 1;
    std::vector<HandArrangement> outcome; // the hands as the remedy leaves them

    bool operator==(const ArrangementRemedy&) const = default;
};

namespace ArrangementReports {

DroppedReason reasonOf(const std::string& omittedReason);

// The player notes of `practiceTrack` against a successful arrangement of it.
ArrangementReport make(const TrackDefinition& practiceTrack, const ArrangementPreview& preview);

// Whether `candidate` keeps more of the notes `current` drops without losing a hand that
// `current` keeps. `current` is none when no arrangement could be made.
bool improves(const std::optional<ArrangementReport>& current, const ArrangementReport& candidate);

// The longest run of bars in which every written note of each hand was kept and both hands
// play, as (first bar, last bar); none unless the piece has two hands and some notes were
// dropped, or when no such run exists or it is the whole piece.
std::optional<std::pair<std::int64_t, std::int64_t>>
fittingPassage(const TrackDefinition& practiceTrack, const ArrangementPreview& preview,
               const std::vector<PracticeWindow>& windows);

} // namespace ArrangementReports

} // namespace tonemoor
