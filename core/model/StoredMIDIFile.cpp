/*
 * Holds the rules for the record of an imported MIDI file and the codecs that turn the record into
 * JSON and back. Reading and judging are separate steps: the codecs only fill structs by position,
 * and a caller then asks satisfiesRecordRules whether the record may be used. Choices and takes
 * have their own checks, areAcceptable and isRecordable, which the record check does not call. The
 * small predicates for digests, speeds and bar ranges are shared by these checks. The checks
 * report failure as false, while ImportedMIDILibraryError carries the text for the learner.
 */
#include "core/model/StoredMIDIFile.h"

#include "core/base/Text.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <unordered_set>

namespace tonemoor {

namespace {

// Compares character ranges directly, so the result does not depend on the locale and bytes
// outside ASCII are refused.
bool isHexDigit(char c, bool upperCaseAllowed) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (upperCaseAllowed && c >= 'A' && c <= 'F');
}

// The length is tested first, so an empty text fails even though all_of is true for an empty
// range.
bool isDigestText(std::string_view text, bool upperCaseAllowed) {
    return text.size() == 64 &&
           std::ranges::all_of(text, [&](char c) { return isHexDigit(c, upperCaseAllowed); });
}

// The switch has no default, which lets a compiler warn when a new case lacks its message.
std::string describe(ImportedMIDILibraryError::Case c) {
    using Case = ImportedMIDILibraryError::Case;
    switch (c) {
    case Case::invalidID:
        return "The saved MIDI identifier is invalid.";
    case Case::missingFile:
        return "The saved MIDI file is missing.";
    case Case::alteredFile:
        return "The saved MIDI file no longer matches its original content.";
    case Case::invalidChoices:
        return "The selected MIDI parts do not match this file.";
    case Case::invalidName:
        return "The MIDI file's name is not valid text or is too long to save. Rename the file and import it "
               "again.";
    case Case::recordFull:
        return "The saved MIDI file has no room for this change, so it was not saved.";
    }
    // Reached only by a value that is none of the named cases.
    return {};
}

} // namespace

// Exact comparison works because all four values are sums of powers of two and have exact binary
// forms. A speed computed with rounding, such as 0.7500001, is refused, and so is NaN, which
// equals nothing.
bool isPracticeSpeed(double speed) {
    return speed == 0.5 || speed == 0.75 || speed == 1.0 || speed == 1.25;
}

bool isPracticeBarRange(const std::optional<std::int64_t>& startBar,
                        const std::optional<std::int64_t>& endBar) {
    if (!startBar && !endBar)
        return true;
    // A range with only one bar set fails here. Bars 5 to 5 pass as a single bar, 5 to 4 do not,
    // and 0 is refused because bars count from 1.
    return startBar && endBar && *startBar >= 1 && *endBar >= *startBar;
}

bool isArrangementIDText(std::string_view text) {
    return isDigestText(text, true);
}

// Equal sizes, membership and no repeats together prove full coverage: three different choices,
// all among three sources, must name each source once. Without the size test a missing source
// would go unnoticed. Two empty lists are acceptable.
bool MIDITrackChoice::areAcceptable(const std::vector<MIDITrackChoice>& choices,
                                    const std::vector<MIDITrackChannel>& noteSources) {
    if (choices.size() != noteSources.size())
        return false;
    const std::unordered_set<MIDITrackChannel> wanted(noteSources.begin(), noteSources.end());
    std::unordered_set<MIDITrackChannel> chosen;
    for (const MIDITrackChoice& choice : choices) {
        // insert reports false in its second value when the source was already chosen, so one
        // expression catches both an unknown source and a repeated one.
        if (!wanted.contains(choice.source) || !chosen.insert(choice.source).second)
            return false;
        // A split of 1 leaves only pitch 0 to the left hand and 127 leaves only pitch 127 to the
        // right, so within these limits both hands keep at least one MIDI pitch. A fixed hand
        // would contradict the split.
        if (choice.splitPitch && (*choice.splitPitch < 1 || *choice.splitPitch > 127 || choice.hand))
            return false;
    }
    return true;
}

// Compares the track first and the channel second, so track 0 channel 5 comes before track 1
// channel 0. The stable sort keeps choices with equal sources in their given order.
void MIDITrackChoice::sortBySource(std::vector<MIDITrackChoice>& choices) {
    std::ranges::stable_sort(choices, {}, [](const MIDITrackChoice& choice) {
        return std::tuple(choice.source.trackIndex, choice.source.channel);
    });
}

// Runs through the fields group by group and stops at the first that breaks a rule. The length
// limits count graphemes, not bytes, so a text of 100 accented letters still fits.
bool ImportedPracticeResult::isRecordable() const {
    const std::int64_t idLength = Text::graphemeCount(id);
    if (idLength < 1 || idLength > 100 || !isArrangementIDText(arrangementID) ||
        !std::isfinite(recordedAt.secondsSinceReference) || !isPracticeSpeed(speed) ||
        !isPracticeBarRange(startBar, endBar))
        return false;
    // An absent start is fine. The finiteness test is needed beside the lower bound because
    // infinity would pass a plain comparison with 0.
    if (segmentStartBeat && !(std::isfinite(*segmentStartBeat) && *segmentStartBeat >= 0))
        return false;
    if (assistanceReasons && (assistanceReasons->size() > 20 ||
                              std::ranges::any_of(*assistanceReasons, [](const std::string& reason) {
                                  return Text::graphemeCount(reason) > 100;
                              })))
        return false;
    // At least one target note is required, and matches can't exceed the targets: 18 of 20 passes,
    // 21 of 20 does not. Extra attacks have no upper limit.
    if (targetNotes < 1 || matchedNotes < 0 || matchedNotes > targetNotes || extraAttacks < 0)
        return false;
    // Without a mode, timed must be absent as well; even a stored false is refused, since this
    // tests the presence of the value and not its content.
    if (!mode)
        return !timed;
    // With a mode, timed must be present and agree with it: false for learn, true for any other
    // mode.
    return timed && *timed == (*mode != AssessmentMode::learn);
}

bool StoredMIDIFile::isValidFileID(std::string_view id) {
    return isDigestText(id, false);
}

// The ID must equal the one the record was looked up under, so a record stored under another
// file's ID is refused. The form of the ID is not tested here; isValidFileID does that.
bool StoredMIDIFile::satisfiesRecordRules(std::string_view expectedID) const {
    if (id != expectedID || byteCount < 0 || byteCount > byteCountLimit)
        return false;
    if (practiceResults && practiceResults->size() > resultLimit)
        return false;
    // Absent receipts are valid, as is an empty list, which passes through the loop untouched.
    if (!workflowReceipts)
        return true;
    // Checked before the loop so that an oversized list is refused without being walked: 64
    // receipts pass, 65 do not.
    if (workflowReceipts->size() > receiptReadLimit)
        return false;
    std::set<Uuid> receiptIDs;
    for (const ImportWorkflowReceipt& receipt : *workflowReceipts) {
        // Each receipt needs an ID of its own and must name this record's file, so a receipt
        // copied from another record spoils the whole record.
        if (!receiptIDs.insert(receipt.id).second || receipt.fileID != id ||
            !std::isfinite(receipt.recordedAt.secondsSinceReference))
            return false;
        // Only an imported receipt may lack an arrangement, and one that it does carry is not
        // examined.
        if (receipt.action != ImportWorkflowAction::imported &&
            !(receipt.arrangementID && isArrangementIDText(*receipt.arrangementID)))
            return false;
    }
    return true;
}

// The message is built from the parameter c, because the base class is initialised before case_
// has a value.
ImportedMIDILibraryError::ImportedMIDILibraryError(Case c) : Error(describe(c)), case_(c) {}

MIDITrackChoice JsonCodec<MIDITrackChoice>::read(const JsonValue& v) {
    return {v.required<MIDITrackChannel>("source"), v.required<ImportedPartRole>("role"),
            v.optional<NoteHand>("hand"), v.optional<std::int64_t>("splitPitch")};
}

JsonNode JsonCodec<MIDITrackChoice>::write(const MIDITrackChoice& c) {
    JsonNode node = JsonNode::object();
    node.set("source", c.source)
        .set("role", c.role)
        .setOptional("hand", c.hand)
        .setOptional("splitPitch", c.splitPitch);
    return node;
}

// The local alias Text hides the Text helper used by isRecordable, so the helper's functions can't
// be called by that name inside this method.
ImportedPracticeResult JsonCodec<ImportedPracticeResult>::read(const JsonValue& v) {
    using Text = std::string;
    // The three note counts share one type and depend on their order; exchanging the first two
    // would turn 18 of 20 into 20 of 18, which isRecordable refuses.
    return {v.required<Text>("id"),
            v.required<Instant>("recordedAt"),
            v.required<Text>("arrangementID"),
            v.optional<std::int64_t>("startBar"),
            v.optional<std::int64_t>("endBar"),
            v.required<double>("speed"),
            v.required<PracticePart>("part"),
            v.required<std::int64_t>("matchedNotes"),
            v.required<std::int64_t>("targetNotes"),
            v.required<std::int64_t>("extraAttacks"),
            v.required<bool>("passed"),
            v.optional<AssessmentMode>("mode"),
            v.optional<bool>("timed"),
            v.optional<double>("segmentStartBeat"),
            v.optional<std::vector<Text>>("assistanceReasons"),
            v.optional<bool>("completed"),
            v.optional<Text>("evaluatorVersion")};
}

JsonNode JsonCodec<ImportedPracticeResult>::write(const ImportedPracticeResult& r) {
    JsonNode node = JsonNode::object();
    node.set("id", r.id)
        .set("recordedAt", r.recordedAt)
        .set("arrangementID", r.arrangementID)
        .setOptional("startBar", r.startBar)
        .setOptional("endBar", r.endBar)
        .set("speed", r.speed)
        .set("part", r.part)
        .set("matchedNotes", r.matchedNotes)
        .set("targetNotes", r.targetNotes)
        .set("extraAttacks", r.extraAttacks)
        .set("passed", r.passed)
        .setOptional("mode", r.mode)
        .setOptional("timed", r.timed)
        .setOptional("segmentStartBeat", r.segmentStartBeat)
        .setOptional("assistanceReasons", r.assistanceReasons)
        .setOptional("completed", r.completed)
        .setOptional("evaluatorVersion", r.evaluatorVersion);
    return node;
}

ImportWorkflowReceipt JsonCodec<ImportWorkflowReceipt>::read(const JsonValue& v) {
    return {v.required<Uuid>("id"), v.required<ImportWorkflowAction>("action"),
            v.required<Instant>("recordedAt"), v.required<std::string>("fileID"),
            v.optional<std::string>("arrangementID")};
}

JsonNode JsonCodec<ImportWorkflowReceipt>::write(const ImportWorkflowReceipt& r) {
    JsonNode node = JsonNode::object();
    node.set("id", r.id)
        .set("action", r.action)
        .set("recordedAt", r.recordedAt)
        .set("fileID", r.fileID)
        .setOptional("arrangementID", r.arrangementID);
    return node;
}

// Accepts whatever values the JSON holds, including a negative byteCount; the limits apply only
// once satisfiesRecordRules is called. An absent contentCopy is left absent, because that marks a
// record the library has yet to settle.
StoredMIDIFile JsonCodec<StoredMIDIFile>::read(const JsonValue& v) {
    return {v.required<std::string>("id"),
            v.required<std::string>("originalName"),
            v.required<Instant>("importedAt"),
            v.required<std::int64_t>("byteCount"),
            v.optional<std::vector<MIDITrackChoice>>("partChoices"),
            v.optional<ArrangementMode>("arrangementMode"),
            v.optional<double>("practiceSpeed"),
            v.optional<std::int64_t>("practiceStartBar"),
            v.optional<std::int64_t>("practiceEndBar"),
            v.optional<PracticePart>("practicePart"),
            v.optional<AssessmentMode>("practiceMode"),
            v.optional<std::vector<ImportedPracticeResult>>("practiceResults"),
            v.optional<std::vector<ImportWorkflowReceipt>>("workflowReceipts"),
            v.optional<bool>("contentCopy")};
}

// contentCopy is written from the optional itself and not from isContentCopy(), which would turn
// an unsettled record into one marked false.
JsonNode JsonCodec<StoredMIDIFile>::write(const StoredMIDIFile& f) {
    JsonNode node = JsonNode::object();
    node.set("id", f.id)
        .set("originalName", f.originalName)
        .set("importedAt", f.importedAt)
        .set("byteCount", f.byteCount)
        .setOptional("partChoices", f.partChoices)
        .setOptional("arrangementMode", f.arrangementMode)
        .setOptional("practiceSpeed", f.practiceSpeed)
        .setOptional("practiceStartBar", f.practiceStartBar)
        .setOptional("practiceEndBar", f.practiceEndBar)
        .setOptional("practicePart", f.practicePart)
        .setOptional("practiceMode", f.practiceMode)
        .setOptional("practiceResults", f.practiceResults)
        .setOptional("workflowReceipts", f.workflowReceipts)
        .setOptional("contentCopy", f.contentCopy);
    return node;
}

} // namespace tonemoor
