/*
 * Works out which arrangement of an imported MIDI file is to be practised, and tells whether a
 * lesson's import requirement has been met. practiceArrangement turns the stored part choices into
 * a track, cuts a long piece to its saved bars with passage, and passes the melody notes found by
 * mainPartNoteIDs to A50Arrangement::preview as protected. isRequirementMet rebuilds that
 * arrangement when a stage beyond the import is asked for and compares its identifier with the
 * stored receipts and takes, so such progress counts only for the current arrangement. Nothing is
 * kept between calls.
 */
#include "core/libraries/ImportWorkflow.h"

#include "core/base/NumberText.h"
#include "core/engine/a50/A50Arrangement.h"
#include "core/engine/time/PracticeExcerpt.h"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tonemoor::ImportWorkflow {

namespace {

// The receipt actions each stage needs for the current arrangement, in the order they are
// looked for.
std::vector<ImportWorkflowAction> requiredActions(ImportLessonStage stage) {
    using Action = ImportWorkflowAction;
    // Each stage includes the receipts of the ones before it. Imported needs none here because
    // isRequirementMet tests that receipt itself, and the two played stages ask for the same
    // three, as what sets them apart is a take, not a receipt.
    switch (stage) {
    case ImportLessonStage::imported:
        return {};
    case ImportLessonStage::partsSelected:
        return {Action::partsSelected};
    case ImportLessonStage::rangeReviewed:
        return {Action::partsSelected, Action::rangeReviewed};
    case ImportLessonStage::practiceSaved:
    case ImportLessonStage::excerptPlayed:
    case ImportLessonStage::wholePlayed:
        return {Action::partsSelected, Action::rangeReviewed, Action::practiceSaved};
    }
    return {};
}

// Whether a take counts as playing the current arrangement for the stage: timed, passed and
// completed, with both hands scored, unassisted and from the start of its range.
bool isQualifyingTake(const ImportedPracticeResult& result, ImportLessonStage stage,
                      const std::string& current, Instant at, std::int64_t playerCount) {
    const bool unassisted = !result.assistanceReasons || result.assistanceReasons->empty();
    const bool scored = result.mode == AssessmentMode::practice || result.mode == AssessmentMode::perform;
    // Takes recorded after the given moment are left out. Any evaluator version will do, unlike in
    // CuratedMusicPiece::isWholeTakePass, but one must be present.
    if (result.arrangementID != current || result.recordedAt > at || result.timed != true || !result.passed ||
        result.completed != true || !scored || !result.evaluatorVersion ||
        result.part != PracticePart::both || result.segmentStartBeat || !unassisted ||
        result.targetNotes < 1 || !isPracticeSpeed(result.speed))
        return false;
    // An excerpt must leave out part of the piece: with 200 player notes, a bar range of 40
    // counts, a range that holds all 200 does not.
    if (stage == ImportLessonStage::excerptPlayed)
        return result.startBar && isPracticeBarRange(result.startBar, result.endBar) &&
               result.targetNotes < playerCount;
    return !result.startBar && !result.endBar && result.targetNotes == playerCount;
}

} // namespace

std::optional<TrackDefinition> passage(const TrackDefinition& track, std::int64_t startBar,
                                       std::int64_t endBar) {
    const PracticeExcerpt::BarGrid bars(track);
    const auto first = bars.window(startBar);
    const auto last = bars.window(endBar);
    // Equal bars give a passage of one bar. With the bars reversed, say 5 to 4, the end does not
    // lie after the start and there is no passage.
    if (!first || !last || !(last->endBeat > first->startBeat))
        return std::nullopt;
    return PracticeExcerpt::excerpt(track, startBar, false, first->startBeat, last->endBeat, 1.0);
}

std::set<std::string> mainPartNoteIDs(const ImportedMIDIFile& file,
                                      const std::unordered_set<MIDITrackChannel>& melodySources,
                                      const TrackDefinition& track) {
    // Only the track's own notes are looked up, so a passage of a long piece does not walk it all.
    std::set<std::string> ids;
    for (const TrackNote& note : track.notes) {
        // An id such as "midi_12" is taken as index 12 into file.notes; substr(5) drops the
        // prefix.
        const std::optional<std::int64_t> index =
            note.id.starts_with("midi_") ? parseInteger(std::string_view(note.id).substr(5)) : std::nullopt;
        // The index is checked against both ends before it is used; ids that lead to no note of
        // the file are passed over.
        if (index && *index >= 0 && static_cast<std::uint64_t>(*index) < file.notes.size() &&
            melodySources.contains(file.notes[static_cast<std::size_t>(*index)].source))
            ids.insert(note.id);
    }
    return ids;
}

std::optional<TrackDefinition> practiceArrangement(const StoredMIDIFile& metadata,
                                                   const ImportedMIDIFile& file) {
    if (!metadata.partChoices || !metadata.arrangementMode)
        return std::nullopt;
    std::unordered_set<MIDITrackChannel> playerSources;
    std::unordered_set<MIDITrackChannel> backingSources;
    std::unordered_set<MIDITrackChannel> melodySources;
    std::unordered_map<MIDITrackChannel, NoteHand> hands;
    std::unordered_map<MIDITrackChannel, std::int64_t> splitPitches;
    // The melody test stands apart from the first two, so a source can enter the melody set as
    // well as the player set. A role that is neither player nor backing enters neither of those,
    // and for a source listed twice emplace keeps the first hand and split pitch.
    for (const MIDITrackChoice& choice : *metadata.partChoices) {
        if (isPlayerRole(choice.role))
            playerSources.insert(choice.source);
        else if (choice.role == ImportedPartRole::backing)
            backingSources.insert(choice.source);
        if (choice.role == ImportedPartRole::melody)
            melodySources.insert(choice.source);
        if (choice.hand)
            hands.emplace(choice.source, *choice.hand);
        if (choice.splitPitch)
            splitPitches.emplace(choice.source, *choice.splitPitch);
    }
    // A long piece without saved bars has no arrangement: spare building its whole track.
    const bool isLong = std::ranges::count_if(file.notes, [&](const ImportedMIDINote& note) {
                            return playerSources.contains(note.source);
                        }) > A50Arrangement::maximumPlayerNotes;
    // A piece with exactly maximumPlayerNotes is not long and ignores the saved bars.
    if (isLong && (!metadata.practiceStartBar || !metadata.practiceEndBar))
        return std::nullopt;
    std::optional<TrackDefinition> track =
        file.practiceTrack("preview_import", playerSources, backingSources, hands, splitPitches);
    if (!track)
        return std::nullopt;
    // A piece with more notes to play than one arrangement takes is arranged over its saved
    // bars, cut from the bars of the whole piece as the practice screen offers them.
    if (isLong) {
        track = passage(*track, *metadata.practiceStartBar, *metadata.practiceEndBar);
        if (!track)
            return std::nullopt;
    }
    // The melody notes carry the identifiers the practice track gives every note of the file.
    const std::set<std::string> protectedIDs = mainPartNoteIDs(file, melodySources, *track);
    return A50Arrangement::preview(*track, protectedIDs, *metadata.arrangementMode, lowestPlayablePitch,
                                   highestPlayablePitch)
        .track;
}

bool isRequirementMet(const ImportLessonRequirement& requirement, const ImportedMIDILibrary& library,
                      Instant at) {
    try {
        const ImportedMIDILibrary::Loaded loaded = library.load(requirement.fileSHA256);
        const StoredMIDIFile& record = loaded.metadata;
        // Receipts of another file id or from after the given moment do not count. The pointers
        // refer into loaded, which lives as long as they do.
        std::vector<const ImportWorkflowReceipt*> relevant;
        if (record.workflowReceipts)
            for (const ImportWorkflowReceipt& receipt : *record.workflowReceipts)
                if (receipt.fileID == record.id && receipt.recordedAt <= at)
                    relevant.push_back(&receipt);
        // Without an arrangement any receipt of the action matches; with one, a receipt lacking an
        // arrangement id does not.
        const auto hasReceipt = [&](ImportWorkflowAction action,
                                    const std::optional<std::string>& arrangement) {
            return std::ranges::any_of(relevant, [&](const ImportWorkflowReceipt* receipt) {
                return receipt->action == action && (!arrangement || receipt->arrangementID == arrangement);
            });
        };
        if (!hasReceipt(ImportWorkflowAction::imported, std::nullopt))
            return false;
        if (requirement.stage == ImportLessonStage::imported)
            return true;

        // The arrangement comes from the choices stored now, even when the given moment lies in
        // the past. Once those choices yield another identifier, receipts and takes made for the
        // earlier one no longer count.
        const std::optional<TrackDefinition> track = practiceArrangement(record, loaded.file);
        const std::optional<std::string> current =
            track ? ImportedMIDILibrary::arrangementID(*track) : std::nullopt;
        if (!current)
            return false;
        std::int64_t playerCount = 0;
        std::set<NoteHand> playerHands;
        for (const TrackNote& note : track->notes) {
            if (!note.isPlayer())
                continue;
            ++playerCount;
            if (note.hand)
                playerHands.insert(*note.hand);
        }
        // The arrangement must have player notes for both hands; one for the right hand alone
        // cannot meet a stage after imported.
        if (playerCount == 0 || playerHands != std::set{NoteHand::left, NoteHand::right})
            return false;
        for (const ImportWorkflowAction action : requiredActions(requirement.stage))
            if (!hasReceipt(action, current))
                return false;
        // The stages up to practiceSaved rest on receipts alone.
        if (requirement.stage != ImportLessonStage::excerptPlayed &&
            requirement.stage != ImportLessonStage::wholePlayed)
            return true;
        return record.practiceResults &&
               std::ranges::any_of(*record.practiceResults, [&](const ImportedPracticeResult& result) {
                   return isQualifyingTake(result, requirement.stage, *current, at, playerCount);
               });
    } catch (const std::exception&) {
        return false; // an unreadable or altered file has met nothing
    }
}

} // namespace tonemoor::ImportWorkflow
