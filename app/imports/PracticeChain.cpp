/*
 * Works out on demand the track to practise: the practice track from file and part choices, its
 * arrangement, the chosen hands, then the chosen bars. Setters store a differing input and clear
 * the cached results that depend on it; getters pull from the link before and keep the answer. A
 * curated track skips the arrangement. A track with too many player notes has its bars cut before
 * arranging, so there the range acts on the arrangement too. Getters return references into the
 * caches, so don't hold one across a setter or takeOver().
 */
#include "app/imports/PracticeChain.h"

#include "app/imports/ImportTexts.h"
#include "app/practice/engine/PcmBufferOperations.h"
#include "core/engine/notation/TrackPartSelector.h"
#include "core/libraries/ImportWorkflow.h"
#include "core/libraries/ImportedMIDILibrary.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tonemoor {

namespace {

ArrangementRemedy remedyOf(ArrangementRemedy::Kind kind, ArrangementMode mode,
                           std::vector<HandArrangement> outcome, MIDITrackChannel source = {}) {
    ArrangementRemedy remedy;
    remedy.kind = kind;
    remedy.mode = mode;
    remedy.source = source;
    remedy.outcome = std::move(outcome);
    return remedy;
}

// The most split pitches a remedy tries, across all split parts: each try rebuilds the track.
constexpr int splitTryLimit = 6;

} // namespace

// ---- Choices

ImportedPartRole PieceChoices::role(const MIDITrackChannel& source) const {
    const auto found = roles.find(source);
    return found == roles.end() ? ImportedPartRole::ignore : found->second;
}

// Writes one entry for each of the given sources, in their order, with ignored ones included. A
// hand or split kept for a source outside the list is left out.
std::vector<MIDITrackChoice> PieceChoices::stored(const std::vector<MIDITrackChannel>& noteSources) const {
    std::vector<MIDITrackChoice> choices;
    choices.reserve(noteSources.size());
    for (const MIDITrackChannel& source : noteSources) {
        MIDITrackChoice choice{source, role(source), std::nullopt, std::nullopt};
        if (const auto hand = hands.find(source); hand != hands.end())
            choice.hand = hand->second;
        if (const auto split = splitPitches.find(source); split != splitPitches.end())
            choice.splitPitch = split->second;
        choices.push_back(choice);
    }
    return choices;
}

PieceChoices PieceChoices::fromStored(const std::optional<std::vector<MIDITrackChoice>>& stored,
                                      const std::vector<MIDITrackChannel>& noteSources) {
    PieceChoices choices;
    for (const MIDITrackChannel& source : noteSources)
        choices.roles[source] = ImportedPartRole::ignore;
    if (!stored)
        return choices;
    for (const MIDITrackChoice& choice : *stored) {
        // Only the file's own sources get a role; the others could never be saved again.
        if (choices.roles.contains(choice.source))
            choices.roles[choice.source] = choice.role;
        if (choice.hand)
            choices.hands[choice.source] = *choice.hand;
        else
            choices.hands.erase(choice.source);
        // When a source is stored twice, the later entry wins whole: a hand or split it lacks
        // erases the one the earlier entry set.
        if (choice.splitPitch)
            choices.splitPitches[choice.source] = *choice.splitPitch;
        else
            choices.splitPitches.erase(choice.source);
    }
    return choices;
}

// ---- Rules

PracticeTrackOutcome PracticeChainRules::practiceTrack(const ImportedMIDIFile& file,
                                                       const PieceChoices& choices) {
    // A source whose role is neither a player's nor backing lands in neither set, which is how an
    // ignored part stays out of the track.
    std::unordered_set<MIDITrackChannel> players, backing;
    for (const auto& [source, role] : choices.roles) {
        if (ImportWorkflow::isPlayerRole(role))
            players.insert(source);
        else if (role == ImportedPartRole::backing)
            backing.insert(source);
    }
    const std::unordered_map<MIDITrackChannel, NoteHand> hands(choices.hands.begin(), choices.hands.end());
    const std::unordered_map<MIDITrackChannel, std::int64_t> splits(choices.splitPitches.begin(),
                                                                    choices.splitPitches.end());
    auto built = file.practiceTrackOrRefusal(practiceTrackID, players, backing, hands, splits);
    PracticeTrackOutcome outcome;
    // The result holds either a track or a refusal, so the outcome gets exactly one of track and
    // issue.
    if (auto* track = std::get_if<TrackDefinition>(&built))
        outcome.track = std::move(*track);
    else
        outcome.issue = std::get<PracticeTrackRefusal>(built).reason;
    return outcome;
}

std::set<std::string> PracticeChainRules::protectedNoteIDs(const ImportedMIDIFile& file,
                                                           const PieceChoices& choices,
                                                           const TrackDefinition& track) {
    std::unordered_set<MIDITrackChannel> melody;
    for (const auto& [source, role] : choices.roles)
        if (role == ImportedPartRole::melody)
            melody.insert(source);
    return ImportWorkflow::mainPartNoteIDs(file, melody, track);
}

// The protected notes are worked out from the choices on each call, so a changed role alters the
// arrangement even when the practice track is the same.
ArrangementPreview PracticeChainRules::arrange(const ImportedMIDIFile& file, const PieceChoices& choices,
                                               const TrackDefinition& practiceTrack, ArrangementMode mode) {
    return A50Arrangement::preview(practiceTrack, protectedNoteIDs(file, choices, practiceTrack), mode,
                                   lowestPitch, highestPitch);
}

// ---- Inputs

void PracticeChain::setPiece(std::shared_ptr<const ImportedMIDIFile> file,
                             std::optional<TrackDefinition> curatedTrack) {
    // Files are compared by pointer: the same music loaded into a new object counts as a new piece
    // and clears the whole chain.
    if (file == file_ && curatedTrack == curatedTrack_)
        return;
    file_ = std::move(file);
    curatedTrack_ = std::move(curatedTrack);
    invalidateFromTrack();
}

void PracticeChain::setChoices(const PieceChoices& choices) {
    if (choices == choices_)
        return;
    choices_ = choices;
    // A curated piece's track does not depend on part choices.
    if (!curatedTrack_)
        invalidateFromTrack();
}

void PracticeChain::setArrangementMode(ArrangementMode mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    // For a curated piece no arrangement is made, so the mode is only remembered.
    if (!curatedTrack_)
        invalidateFromArrangement();
}

void PracticeChain::setPart(PracticePart part) {
    if (part == part_)
        return;
    part_ = part;
    invalidateFromPart();
}

void PracticeChain::setRange(bool wholePiece, std::int64_t selectedBar, std::int64_t selectedEndBar) {
    if (wholePiece == wholePiece_ && selectedBar == selectedBar_ && selectedEndBar == selectedEndBar_)
        return;
    wholePiece_ = wholePiece;
    selectedBar_ = selectedBar;
    selectedEndBar_ = selectedEndBar;
    // A long file's chosen bars are what is arranged.
    if (trackValid_ && long_)
        invalidateFromArrangement();
    else
        invalidateFromRange();
}

// Each invalidate step clears its own link and calls the next, so nothing downstream outlives its
// input. long_ keeps its old value until practiceTrack() runs again, which is why code that reads
// it calls that first.
void PracticeChain::invalidateFromTrack() {
    trackValid_ = false;
    partCounts_.reset();
    practiceLane_.reset();
    octavePlan_.reset();
    invalidateFromArrangement();
}

void PracticeChain::invalidateFromArrangement() {
    arrangementValid_ = false;
    previewLane_.reset();
    passage_.reset();
    if (long_)
        octavePlan_.reset(); // a long file's plan is of the chosen bars
    report_.reset();
    remedies_.reset();
    arrangementID_.reset();
    availableParts_.reset();
    bars_.reset();
    invalidateFromPart();
}

void PracticeChain::invalidateFromPart() {
    partValid_ = false;
    invalidateFromRange();
}

void PracticeChain::invalidateFromRange() {
    // The old selected track stays in place behind the flag; selectedPracticeTrack() resets it
    // before working out the next one.
    rangeValid_ = false;
    selectedFingerprint_.reset();
}

// ---- Link 1

const std::optional<TrackDefinition>& PracticeChain::practiceTrack() {
    if (!trackValid_) {
        trackValid_ = true;
        ++computations_.practiceTrack;
        if (curatedTrack_)
            track_ = std::make_shared<const PracticeTrackOutcome>(
                PracticeTrackOutcome{curatedTrack_, std::nullopt});
        else if (file_)
            track_ = std::make_shared<const PracticeTrackOutcome>(
                PracticeChainRules::practiceTrack(*file_, choices_));
        else
            track_ = std::make_shared<const PracticeTrackOutcome>();
        // The limit itself still counts as short: a track with exactly the maximum number of
        // player notes is arranged whole, one more makes it long. Backing notes don't count, and a
        // curated track is never long.
        long_ = !curatedTrack_ && track_->track &&
                std::ranges::count_if(track_->track->notes, [](const TrackNote& n) { return n.isPlayer(); }) >
                    A50Arrangement::maximumPlayerNotes;
    }
    return track_->track;
}

const std::optional<std::string>& PracticeChain::practiceTrackIssue() {
    // Called for its effect: track_ is null until the first build.
    practiceTrack();
    return track_->issue;
}

namespace {

// Lane notes that keep `owner`, which holds `track`, alive rather than copying the track.
std::shared_ptr<const TrackTimingLaneNotes> laneOf(const std::shared_ptr<const void>& owner,
                                                   const TrackDefinition& track) {
    return std::make_shared<const TrackTimingLaneNotes>(
        std::shared_ptr<const TrackDefinition>(owner, &track));
}

} // namespace

const std::shared_ptr<const TrackTimingLaneNotes>& PracticeChain::practiceLane() {
    // Two kinds of empty are kept apart: an unset optional means not worked out yet, while a set
    // one holding a null pointer means there is no track. The second is remembered and not tried
    // again.
    if (!practiceLane_) {
        const auto& track = practiceTrack();
        practiceLane_ = track ? laneOf(track_, *track) : nullptr;
    }
    return *practiceLane_;
}

std::int64_t PracticeChain::practiceNoteCount(const std::string& part) {
    // Counts all parts in one pass, so asking for another part later costs a lookup. A part
    // without notes gives 0.
    if (!partCounts_) {
        partCounts_.emplace();
        if (const auto& track = practiceTrack())
            for (const TrackNote& note : track->notes)
                ++(*partCounts_)[note.part];
    }
    const auto found = partCounts_->find(part);
    return found == partCounts_->end() ? 0 : found->second;
}

bool PracticeChain::arrangesPassage() {
    practiceTrack();
    return long_;
}

const std::optional<A50OctavePlan>& PracticeChain::octavePlan() {
    if (!octavePlan_) {
        const TrackDefinition* track = practiceTrack() ? &*practiceTrack() : nullptr;
        if (long_) {
            // Building the preview is what fills passage_, so it must run before the passage is
            // read. With no usable passage the plan is stored as empty.
            arrangementPreview();
            track = passage_ ? &*passage_ : nullptr;
        }
        octavePlan_.emplace(
            track ? std::optional(A50OctavePlanner::plan(*track, PracticeChainRules::lowestPitch,
                                                         PracticeChainRules::highestPitch, 0.5))
                  : std::nullopt);
    }
    return *octavePlan_;
}

// ---- Link 2

const TrackDefinition* PracticeChain::arrangedInput(std::optional<std::string>& issue) {
    // Picks what gets arranged: a short track as it is, or the chosen bars of a long one. Null
    // with an issue set means the choice is refused and the learner can be told why; null without
    // one means there is no practice track. The cut lives in passage_ because the returned
    // pointer, the octave plan and the report all read it after this call.
    const auto& track = practiceTrack();
    if (!track || !long_)
        return track ? &*track : nullptr;
    if (wholePiece_) {
        issue = ImportTexts::wholePieceTooLong;
        return nullptr;
    }
    passage_ = ImportWorkflow::passage(*track, selectedBar_, selectedEndBar_);
    if (!passage_) {
        const auto first = bars().window(selectedBar_);
        const auto last = bars().window(selectedEndBar_);
        issue = PracticeExcerpt::heldPastEndMessage(*track, first ? first->startBeat : 0,
                                                    last ? last->endBeat : 0)
                    .value_or(ImportTexts::noA50Part);
        return nullptr;
    }
    if (std::ranges::count_if(passage_->notes, [](const TrackNote& n) { return n.isPlayer(); }) >
        A50Arrangement::maximumPlayerNotes) {
        issue = ImportTexts::passageTooLong(selectedBar_, selectedEndBar_);
        // Dropped so that the octave plan and the report don't work on a passage that was refused.
        passage_.reset();
        return nullptr;
    }
    return &*passage_;
}

ArrangementPreview PracticeChain::arrange(const PieceChoices& choices, const TrackDefinition& input,
                                          ArrangementMode mode) const {
    return PracticeChainRules::arrange(*file_, choices, input, mode);
}

const std::optional<ArrangementPreview>& PracticeChain::arrangementPreview() {
    if (!arrangementValid_) {
        arrangementValid_ = true;
        practiceTrack();
        std::optional<std::string> issue;
        const TrackDefinition* input = curatedTrack_ || !file_ ? nullptr : arrangedInput(issue);
        std::optional<ArrangementPreview> preview;
        if (input) {
            ++computations_.arrangement;
            preview = arrange(choices_, *input, mode_);
        } else if (issue) {
            // A refusal becomes a preview without a track that carries only the mode and the
            // reason. With neither input nor issue, as for a curated piece, there is no preview at
            // all.
            preview = ArrangementPreview{};
            preview->mode = mode_;
            preview->issue = std::move(issue);
        }
        // A new shared object replaces the old preview instead of changing it, because a lane
        // handed out earlier may still be keeping the old one alive and reading its notes.
        preview_ = std::make_shared<const std::optional<ArrangementPreview>>(std::move(preview));
    }
    return *preview_;
}

const std::shared_ptr<const TrackTimingLaneNotes>& PracticeChain::previewLane() {
    if (!previewLane_) {
        const auto& preview = arrangementPreview();
        previewLane_ = preview && preview->track ? laneOf(preview_, *preview->track) : nullptr;
    }
    return *previewLane_;
}

const std::optional<ArrangementReport>& PracticeChain::arrangementReport() {
    if (!report_) {
        // Must come before the next line, since it settles long_ and fills passage_. The report
        // compares the arrangement with its actual input, so for a long file that is the passage,
        // not the whole track.
        const auto& preview = arrangementPreview();
        const auto& track = long_ ? passage_ : practiceTrack();
        report_.emplace(preview && preview->track && track
                            ? std::optional(ArrangementReports::make(*track, *preview))
                            : std::nullopt);
    }
    return *report_;
}

// Tries changed choices on copies and collects those whose report improves on the current one; the
// chain's own choices stay as they are. The answer is cached even when empty. An arrangement that
// drops no notes needs no remedy and skips the tries, whereas one that failed has no report and
// goes through them.
const std::vector<ArrangementRemedy>& PracticeChain::remedies() {
    if (remedies_)
        return *remedies_;
    remedies_.emplace();
    const auto& preview = arrangementPreview();
    const auto& track = long_ ? passage_ : practiceTrack();
    if (!preview || !track)
        return *remedies_;
    const std::optional<ArrangementReport>& current = arrangementReport();
    if (current && !current->dropsNotes())
        return *remedies_;
    ++computations_.remedies;
    std::vector<ArrangementRemedy>& found = *remedies_;
    const auto reportOf = [&](const TrackDefinition& practice, const ArrangementPreview& arranged) {
        return arranged.track ? std::optional(ArrangementReports::make(practice, arranged)) : std::nullopt;
    };

    // A more generous mode: offer the one that keeps the most.
    std::optional<ArrangementRemedy> bestMode;
    std::int64_t bestKept = -1;
    for (const ArrangementMode mode : {ArrangementMode::standard, ArrangementMode::fullA50}) {
        // Depends on the enum's order, with later values taken as more generous. A piece already
        // at standard skips standard and goes on to fullA50.
        if (mode <= mode_)
            continue;
        const auto report = reportOf(*track, arrange(choices_, *track, mode));
        if (!report || !ArrangementReports::improves(current, *report))
            continue;
        std::int64_t kept = 0;
        for (const HandArrangement& hand : report->hands)
            kept += hand.kept;
        // Starting from -1 lets a report that keeps 0 notes still be a candidate. On a tie the
        // mode tried first stays, as only a larger count replaces it.
        if (kept > bestKept) {
            bestKept = kept;
            bestMode = remedyOf(ArrangementRemedy::Kind::arrangementMode, mode, report->hands);
        }
    }
    if (bestMode)
        found.push_back(*bestMode);

    // The same notes with other parts kept together by the shift.
    std::int64_t melodyCount = 0;
    for (const auto& [source, role] : choices_.roles)
        melodyCount += role == ImportedPartRole::melody ? 1 : 0;
    // Each source is tried alone, from a fresh copy of the choices, and each improvement becomes
    // its own remedy. The practice track is reused, since only the set of protected notes differs.
    for (const auto& [source, role] : choices_.roles) {
        PieceChoices changed = choices_;
        ArrangementRemedy::Kind kind;
        if (role == ImportedPartRole::support) {
            changed.roles[source] = ImportedPartRole::melody;
            kind = ArrangementRemedy::Kind::protectPart;
        } else if (role == ImportedPartRole::melody && melodyCount > 1 && !preview->track) {
            changed.roles[source] = ImportedPartRole::support;
            kind = ArrangementRemedy::Kind::shareMainPart;
        } else {
            continue;
        }
        const auto report = reportOf(*track, arrange(changed, *track, mode_));
        if (report && ArrangementReports::improves(current, *report))
            found.push_back(remedyOf(kind, mode_, report->hands, source));
    }

    // A long file's passage is cut afresh from the whole file for each try, and its bars are
    // already the learner's choice: only the tries above apply.
    if (long_)
        return found;

    // Another split of a part split between the hands: the middle pitch, or an octave either way.
    int splitTries = 0;
    for (const auto& [source, pitch] : choices_.splitPitches) {
        if (!ImportWorkflow::isPlayerRole(choices_.role(source)))
            continue;
        std::vector<std::int64_t> pitches;
        for (const ImportedMIDINote& note : file_->notes)
            if (note.source == source)
                pitches.push_back(note.pitch);
        std::ranges::sort(pitches);
        std::vector<std::int64_t> candidates;
        // Sorted pitches 40, 52, 60, 64 give index 2, so 60 is tried. If all the notes share one
        // pitch there is no middle to split at, and only the octave steps remain.
        if (pitches.size() >= 2 && pitches.front() < pitches.back())
            candidates.push_back(pitches[pitches.size() / 2]);
        candidates.push_back(pitch - 12);
        candidates.push_back(pitch + 12);
        std::optional<ArrangementRemedy> best;
        std::int64_t bestSplitKept = -1;
        for (const std::int64_t candidate : candidates) {
            // From a split at 120, an octave up is 132 and is skipped, while 108 is tried. Skipped
            // candidates don't use up the limit. Three split parts with three valid candidates
            // each would need nine tries: the first two parts take all six and the third gets
            // none.
            if (candidate == pitch || candidate < 1 || candidate > 127 || splitTries >= splitTryLimit)
                continue;
            ++splitTries;
            PieceChoices changed = choices_;
            changed.splitPitches[source] = candidate;
            // Unlike the role tries, a new split changes which hand the notes belong to, so the
            // practice track itself has to be built again and may be refused.
            const PracticeTrackOutcome other = PracticeChainRules::practiceTrack(*file_, changed);
            if (!other.track)
                continue;
            const auto report =
                reportOf(*other.track, PracticeChainRules::arrange(*file_, changed, *other.track, mode_));
            if (!report || !ArrangementReports::improves(current, *report))
                continue;
            std::int64_t kept = 0;
            for (const HandArrangement& hand : report->hands)
                kept += hand.kept;
            if (kept > bestSplitKept) {
                bestSplitKept = kept;
                best = remedyOf(ArrangementRemedy::Kind::split, mode_, report->hands, source);
                best->splitPitch = candidate;
            }
        }
        // At most one split is offered for each part: the candidate that kept the most notes, with
        // the earlier one staying on a tie.
        if (best)
            found.push_back(*best);
    }

    // Bars in which both hands keep every note.
    if (preview->track)
        if (const auto passage = ArrangementReports::fittingPassage(
                *track, *preview,
                PracticeExcerpt::barWindows(long_ ? *track_->track : *preview->track,
                                            PracticeChainRules::maximumBarWindows))) {
            ArrangementRemedy remedy = remedyOf(ArrangementRemedy::Kind::passage, mode_, {});
            remedy.startBar = passage->first;
            remedy.endBar = passage->second;
            found.push_back(remedy);
        }
    return found;
}

// The track that hands and bars are chosen from. The pointer leads into the chain's own members,
// so it is good only until the piece, the choices or the mode change.
const TrackDefinition* PracticeChain::baseTrack() {
    if (curatedTrack_)
        return &*curatedTrack_;
    const auto& preview = arrangementPreview();
    return preview && preview->track ? &*preview->track : nullptr;
}

const std::optional<std::string>& PracticeChain::arrangementID() {
    if (!arrangementID_) {
        const TrackDefinition* base = baseTrack();
        if (base)
            ++computations_.arrangementID;
        // The outer optional marks the answer as worked out, the inner one may be empty, so a
        // missing track isn't looked up again on each read.
        arrangementID_.emplace(base ? ImportedMIDILibrary::arrangementID(*base) : std::nullopt);
    }
    return *arrangementID_;
}

const std::vector<PracticePart>& PracticeChain::availableParts() {
    if (!availableParts_) {
        const TrackDefinition* base = baseTrack();
        availableParts_.emplace(base ? TrackPartSelector::availableParts(*base)
                                     : std::vector<PracticePart>{});
    }
    return *availableParts_;
}

const PracticeExcerpt::BarGrid& PracticeChain::bars() {
    if (!bars_) {
        practiceTrack();
        // A long file's grid comes from the whole track, so bar numbers keep their meaning outside
        // the chosen passage. It also must not go through baseTrack(): arrangedInput() asks for
        // the bars while the preview is still being built, and baseTrack() would read that
        // unfinished preview.
        const TrackDefinition* base = long_ ? &*track_->track : baseTrack();
        // With no base track the grid is built from an empty definition, so callers get a grid in
        // either case.
        bars_.emplace(base ? *base : TrackDefinition{});
    }
    return *bars_;
}

// ---- Links 3 and 4

const std::optional<TrackDefinition>& PracticeChain::partTrack() {
    if (!partValid_) {
        partValid_ = true;
        const TrackDefinition* base = baseTrack();
        if (base)
            ++computations_.part;
        partTrack_ = base ? TrackPartSelector::select(part_, *base) : std::nullopt;
    }
    return partTrack_;
}

const std::optional<TrackDefinition>& PracticeChain::selectedPracticeTrack() {
    if (rangeValid_)
        return selected_;
    // Set before the work, so a missing base track or an impossible range is remembered as an
    // empty answer until an input changes.
    rangeValid_ = true;
    selected_.reset();
    heldPastEnd_.reset();
    const TrackDefinition* base = baseTrack();
    if (!base)
        return selected_;
    ++computations_.range;
    const auto& part = partTrack();
    const auto first = bars().window(selectedBar_);
    const auto last = bars().window(selectedEndBar_);
    if (part && (wholePiece_ || long_))
        selected_ = part; // a long file's base track is already the chosen bars
    else if (part && first && last && last->endBeat > first->startBeat)
        selected_ =
            PracticeExcerpt::excerpt(*part, selectedBar_, false, first->startBeat, last->endBeat, 1.0);
    // Explains an empty selection, using beat 0 for a bar that wasn't found. A long file is left
    // out because arrangedInput() has already put its reason into the preview's issue.
    if (!selected_ && !long_)
        heldPastEnd_ = PracticeExcerpt::heldPastEndMessage(part ? *part : *base, first ? first->startBeat : 0,
                                                           last ? last->endBeat : 0);
    return selected_;
}

const std::optional<std::string>& PracticeChain::heldPastEndMessage() {
    // The message is a by-product of the selection, so that has to be brought up to date first.
    selectedPracticeTrack();
    return heldPastEnd_;
}

const std::optional<std::string>& PracticeChain::selectedTrackFingerprint() {
    if (!selectedFingerprint_) {
        const auto& track = selectedPracticeTrack();
        selectedFingerprint_.emplace(track ? std::optional(trackFingerprint(*track)) : std::nullopt);
    }
    return *selectedFingerprint_;
}

// Fills the caches ahead of use, so later reads find them ready. The part name passed here doesn't
// matter, as one call counts all parts. The last call also builds the hands' track and the
// selected passage; the fingerprint is left to its first reader.
void PracticeChain::prepare() {
    practiceTrack();
    practiceLane();
    practiceNoteCount("player");
    octavePlan();
    arrangementReport();
    previewLane();
    remedies();
    arrangementID();
    availableParts();
    bars();
    heldPastEndMessage();
}

void PracticeChain::takeOver(PracticeChain& derived) {
    // Copied first because the swap moves the counters along with everything else, and `derived`
    // ends up with this chain's former state.
    const Computations before = computations_;
    std::swap(*this, derived);
    // The totals are added so that the counts don't fall back: 3 here and 2 in `derived` give 5.
    // MIDIImportView compares the range count to tell passages apart, and a repeated number would
    // leave an old player open.
    computations_.practiceTrack += before.practiceTrack;
    computations_.arrangement += before.arrangement;
    computations_.arrangementID += before.arrangementID;
    computations_.part += before.part;
    computations_.range += before.range;
    computations_.remedies += before.remedies;
}

} // namespace tonemoor
