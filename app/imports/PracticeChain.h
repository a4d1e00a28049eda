#pragma once

// What the MIDI practice screen derives from the open piece, link by link: the practice track
// (the curated piece's written track, or the opened file with its part roles, hands and split
// pitches), its A50 arrangement, the base track with its arrangement identifier and bar
// windows, the chosen hands, and the chosen bars. A file with more notes to play than one
// arrangement takes is cut to the chosen bars first and that passage is arranged, so its bars
// are the file's own. Each link is computed once for the inputs it
// depends on and kept until one of them changes, so a screen can read them on every paint.
// Plain C++; one chain per screen, read on the GUI thread. A chain for a large file may be
// derived whole on a worker (prepare) and then handed to the screen's chain (takeOver).

#include "app/imports/ArrangementReport.h"
#include "app/workspace/TrackTimingLaneNotes.h"
#include "core/engine/a50/A50Arrangement.h"
#include "core/engine/a50/A50OctavePlanner.h"
#include "core/engine/time/PracticeExcerpt.h"
#include "core/libraries/ImportWorkflow.h"
#include "core/libraries/ImportedMIDIFile.h"
#include "core/model/MIDITrackChannel.h"
#include "core/model/PracticePart.h"
#include "core/model/StoredMIDIFile.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tonemoor {

// Sources in the order the file lists them: by track index, then channel.
struct SourceOrder {
    bool operator()(const MIDITrackChannel& a, const MIDITrackChannel& b) const {
        return std::tie(a.trackIndex, a.channel) < std::tie(b.trackIndex, b.channel);
    }
};

// The learner's part choices on the screen: a role, a hand and a split pitch by source. A
// source without a role counts as ignored.
struct PieceChoices {
    std::map<MIDITrackChannel, ImportedPartRole, SourceOrder> roles;
    std::map<MIDITrackChannel, NoteHand, SourceOrder> hands;
    std::map<MIDITrackChannel, std::int64_t, SourceOrder> splitPitches;

    bool operator==(const PieceChoices&) const = default;

    ImportedPartRole role(const MIDITrackChannel& source) const;
    // The choices as the library stores them: one per note source of the file, in its order.
    std::vector<MIDITrackChoice> stored(const std::vector<MIDITrackChannel>& noteSources) const;
    // The choices a stored record holds for the file's sources; a source named twice takes
    // its last choice.
    static PieceChoices fromStored(const std::optional<std::vector<MIDITrackChoice>>& stored,
                                   const std::vector<MIDITrackChannel>& noteSources);
};

// The practice track of an opened file for a choice of parts, or why there is none.
struct PracticeTrackOutcome {
    std::optional<TrackDefinition> track;
    std::optional<std::string> issue;
};

namespace PracticeChainRules {

inline constexpr const char* practiceTrackID = "preview_import";
inline constexpr std::int64_t lowestPitch = 48;
inline constexpr std::int64_t highestPitch = 84;
// The most bar windows an arrangement's fitting passage is looked for in.
inline constexpr std::int64_t maximumBarWindows = 256;

PracticeTrackOutcome practiceTrack(const ImportedMIDIFile& file, const PieceChoices& choices);
// The identifiers the arrangement keeps together: the notes of the main parts.
// The identifiers the arrangement keeps together: the notes of `track` from the main parts.
std::set<std::string> protectedNoteIDs(const ImportedMIDIFile& file, const PieceChoices& choices,
                                       const TrackDefinition& track);
ArrangementPreview arrange(const ImportedMIDIFile& file, const PieceChoices& choices,
                           const TrackDefinition& practiceTrack, ArrangementMode mode);

} // namespace PracticeChainRules

class PracticeChain {
public:
    // How often each link has been computed, for the checks that it is computed only once.
    struct Computations {
        std::int64_t practiceTrack = 0;
        std::int64_t arrangement = 0;
        std::int64_t arrangementID = 0;
        std::int64_t part = 0;
        std::int64_t range = 0;
        std::int64_t remedies = 0;

        bool operator==(const Computations&) const = default;
    };

    // The open piece: a curated piece's written track, or a parsed file, or nothing. The file
    // is compared by identity: a new parse is a new piece.
    void setPiece(std::shared_ptr<const ImportedMIDIFile> file, std::optional<TrackDefinition> curatedTrack);
    void setChoices(const PieceChoices& choices);
    void setArrangementMode(ArrangementMode mode);
    void setPart(PracticePart part);
    void setRange(bool wholePiece, std::int64_t selectedBar, std::int64_t selectedEndBar);

    const std::shared_ptr<const ImportedMIDIFile>& file() const { return file_; }
    bool isCurated() const { return curatedTrack_.has_value(); }

    // The practice track before arrangement; with an opened file and no track, the reason.
    const std::optional<TrackDefinition>& practiceTrack();
    const std::optional<std::string>& practiceTrackIssue();
    std::int64_t practiceNoteCount(const std::string& part);
    // The practice track's notes as a timing lane shows them, sharing the track; none without one.
    const std::shared_ptr<const TrackTimingLaneNotes>& practiceLane();
    // The original part against the A50's default keys, with OCTAVE presses in rests.
    const std::optional<A50OctavePlan>& octavePlan();

    // Whether the opened file has more notes to play than one arrangement takes, so that only
    // the chosen bars are arranged.
    bool arrangesPassage();
    // The arrangement of an opened file; none for a curated piece or without a practice track.
    // For a file arranged by passage, a preview without a track says how to choose one.
    const std::optional<ArrangementPreview>& arrangementPreview();
    // The arranged track's notes as a timing lane shows them, sharing the track; none without one.
    const std::shared_ptr<const TrackTimingLaneNotes>& previewLane();
    // What the arrangement kept and dropped, hand by hand.
    const std::optional<ArrangementReport>& arrangementReport();
    // What could keep more of the dropped notes; computed on first request.
    const std::vector<ArrangementRemedy>& remedies();

    // The curated piece's written track, or the arranged track; none without one.
    const TrackDefinition* baseTrack();
    const std::optional<std::string>& arrangementID();
    const std::vector<PracticePart>& availableParts();
    // The bars to choose from: of the base track, or of the practice track for a file arranged
    // by passage. Every bar of a long file is offered, so they are found by number rather
    // than listed.
    const PracticeExcerpt::BarGrid& bars();

    // The base track for the chosen hands; none when the piece does not offer them.
    const std::optional<TrackDefinition>& partTrack();
    // The chosen hands cut to the chosen bars; the whole part track for the whole piece.
    const std::optional<TrackDefinition>& selectedPracticeTrack();
    // Why the chosen bars cannot be practised as they stand: a note held past their end.
    const std::optional<std::string>& heldPastEndMessage();
    // The fingerprint of the selected practice track, which a take of it carries; none without one.
    const std::optional<std::string>& selectedTrackFingerprint();

    const Computations& computations() const { return computations_; }

    // Computes every link a screen reads, so that reading them afterwards computes nothing.
    void prepare();
    // Becomes `derived`, keeping the counts rising (views key what they drew on them), and
    // leaves `derived` holding the links this chain had, for the caller to free where it likes.
    void takeOver(PracticeChain& derived);

private:
    void invalidateFromTrack();
    void invalidateFromArrangement();
    void invalidateFromPart();
    void invalidateFromRange();
    // The track the arrangement fits: the practice track, or for a long file the chosen bars
    // of it; none with the reason.
    const TrackDefinition* arrangedInput(std::optional<std::string>& issue);
    ArrangementPreview arrange(const PieceChoices& choices, const TrackDefinition& input,
                               ArrangementMode mode) const;

    // Inputs.
    std::shared_ptr<const ImportedMIDIFile> file_;
    std::optional<TrackDefinition> curatedTrack_;
    PieceChoices choices_;
    ArrangementMode mode_ = ArrangementMode::easy;
    PracticePart part_ = PracticePart::both;
    bool wholePiece_ = true;
    std::int64_t selectedBar_ = 1;
    std::int64_t selectedEndBar_ = 1;

    // Link 1: the practice track, shared with the lane that shows it.
    bool trackValid_ = false;
    std::shared_ptr<const PracticeTrackOutcome> track_ = std::make_shared<const PracticeTrackOutcome>();
    std::optional<std::shared_ptr<const TrackTimingLaneNotes>> practiceLane_;
    bool long_ = false;
    std::optional<std::map<std::string, std::int64_t>> partCounts_;
    std::optional<std::optional<A50OctavePlan>> octavePlan_;
    // Link 2: the arrangement and the base track, shared like the practice track.
    bool arrangementValid_ = false;
    std::shared_ptr<const std::optional<ArrangementPreview>> preview_ =
        std::make_shared<const std::optional<ArrangementPreview>>();
    std::optional<std::shared_ptr<const TrackTimingLaneNotes>> previewLane_;
    std::optional<TrackDefinition> passage_; // the chosen bars of a long file
    std::optional<std::optional<ArrangementReport>> report_;
    std::optional<std::vector<ArrangementRemedy>> remedies_;
    std::optional<std::optional<std::string>> arrangementID_;
    std::optional<std::vector<PracticePart>> availableParts_;
    std::optional<PracticeExcerpt::BarGrid> bars_;
    // Link 3: the hands.
    bool partValid_ = false;
    std::optional<TrackDefinition> partTrack_;
    // Link 4: the bars.
    bool rangeValid_ = false;
    std::optional<TrackDefinition> selected_;
    std::optional<std::string> heldPastEnd_;
    std::optional<std::optional<std::string>> selectedFingerprint_;

    Computations computations_;
};

} // namespace tonemoor
