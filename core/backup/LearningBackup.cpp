/*
 * Converts a progress backup to JSON and back, applying the same rules in both directions.
 * Encoding validates first and measures the result, while decoding measures the input first and
 * validates what it parsed. Validation moves from the header and the limits to the packs, then to
 * the evidence that refers to those packs, and last to repeated evidence ids.
 */
#include "core/backup/LearningBackup.h"

#include "core/base/Text.h"
#include "core/content/ProgrammeFluency.h"

#include <cmath>

namespace tonemoor {

namespace {

const char* descriptionOf(LearningBackupError::Case c) {
    switch (c) {
    case LearningBackupError::Case::invalidFormat:
        return "This is not a supported A50 progress backup.";
    case LearningBackupError::Case::tooLarge:
        return "The progress backup exceeds the 300 MB limit.";
    case LearningBackupError::Case::duplicateEvidence:
        return "The progress backup repeats an evidence record.";
    case LearningBackupError::Case::invalidReference:
        return "The progress backup has an invalid pack or skill reference.";
    }
    // Reached only for a value outside the listed cases.
    return "";
}

bool isAbsentOrValidIdentifier(const std::optional<std::string>& text) {
    return !text || LearningBackup::isValidIdentifier(*text);
}

// Both bounds are inclusive and an absent value passes. The finiteness test is needed besides
// them, because infinity would satisfy an infinite upper bound.
bool isAbsentOrWithin(const std::optional<double>& value, double lowest, double highest) {
    return !value || (std::isfinite(*value) && *value >= lowest && *value <= highest);
}

} // namespace

LearningBackupError::LearningBackupError(Case c) : Error(descriptionOf(c)), case_(c) {}

LearningBackupPack JsonCodec<LearningBackupPack>::read(const JsonValue& v) {
    return {v.required<std::string>("id"), v.required<std::string>("version")};
}

JsonNode JsonCodec<LearningBackupPack>::write(const LearningBackupPack& pack) {
    JsonNode node = JsonNode::object();
    node.set("id", pack.id).set("version", pack.version);
    return node;
}

LearningBackup JsonCodec<LearningBackup>::read(const JsonValue& v) {
    // The values are matched by position, so their order here must follow the order of the
    // members.
    return {v.required<std::string>("format"), v.required<std::int64_t>("version"),
            v.required<Instant>("createdAt"), v.required<std::vector<LearningBackupPack>>("packs"),
            v.required<std::vector<LearningEvidence>>("evidence")};
}

JsonNode JsonCodec<LearningBackup>::write(const LearningBackup& backup) {
    JsonNode node = JsonNode::object();
    node.set("format", backup.format)
        .set("version", backup.version)
        .set("createdAt", backup.createdAt)
        .set("packs", backup.packs)
        .set("evidence", backup.evidence);
    return node;
}

// Trimming serves only to refuse blank text; surrounding spaces are not removed. The limit counts
// graphemes, not bytes, so 200 accented letters pass even if they take 400 bytes.
bool LearningBackup::isValidIdentifier(std::string_view text) {
    return !Text::trimmed(text).empty() && Text::graphemeCount(text) <= 200 &&
           !Text::containsControlOrFormatCharacter(text);
}

bool LearningBackup::isValidEvidence(const LearningEvidence& e,
                                     const std::unordered_set<std::string>& packKeys) {
    // Leaves the onset errors without an upper limit, though they must still be finite and not
    // negative.
    constexpr double unbounded = HUGE_VAL;
    if (!Text::isPackID(e.packID) || !isValidIdentifier(e.skillID) || !isValidIdentifier(e.lessonID) ||
        !isAbsentOrValidIdentifier(e.stepID) || !isAbsentOrValidIdentifier(e.programmeTaskID) ||
        !isAbsentOrValidIdentifier(e.targetTrackID))
        return false;
    // Either field alone is enough to require the consistency check; a record with neither skips
    // it.
    if ((e.localDay || e.timeZoneIdentifier) && !ProgrammeFluency::isLocalDayConsistent(e))
        return false;
    return packKeys.contains(e.packID + "@" + e.packVersion) &&
           std::isfinite(e.recordedAt.secondsSinceReference) && isAbsentOrWithin(e.tempoBPM, 11, 280) &&
           isAbsentOrWithin(e.noteAccuracy, 0, 1) &&
           isAbsentOrWithin(e.meanAbsoluteOnsetErrorBeats, 0, unbounded) &&
           isAbsentOrWithin(e.rawMeanAbsoluteOnsetErrorBeats, 0, unbounded);
}

void LearningBackup::validate() const {
    // The counts are checked before the sets below are built, which bounds the memory they
    // reserve.
    if (format != currentFormat || version != currentVersion ||
        !std::isfinite(createdAt.secondsSinceReference) || evidence.size() > maximumEvidence ||
        packs.size() > maximumPacks)
        throw LearningBackupError::invalidFormat();

    std::unordered_set<std::string> packKeys;
    packKeys.reserve(packs.size());
    for (const LearningBackupPack& pack : packs)
        packKeys.insert(pack.packKey());
    // Equal keys collapse in the set: three packs with two distinct keys leave two entries, and
    // the backup is refused.
    if (packKeys.size() != packs.size())
        throw LearningBackupError::invalidReference();
    for (const LearningBackupPack& pack : packs)
        if (!Text::isPackID(pack.id) || !Text::isVersion(pack.version))
            throw LearningBackupError::invalidReference();
    for (const LearningEvidence& record : evidence)
        if (!isValidEvidence(record, packKeys))
            throw LearningBackupError::invalidReference();

    std::unordered_set<Uuid> ids;
    ids.reserve(evidence.size());
    for (const LearningEvidence& record : evidence)
        ids.insert(record.id);
    // The same size comparison as for the packs. It runs last, so a backup with both a bad
    // reference and a repeated id reports the reference.
    if (ids.size() != evidence.size())
        throw LearningBackupError::duplicateEvidence();
}

std::string LearningBackup::encodedData() const {
    validate();
    std::string bytes = encodeJson(*this, JsonStyle::prettySorted);
    // The size is known only after encoding. Decoding applies the same limit, so a backup that
    // passes here is not refused for its size when read back.
    if (bytes.size() > maximumBytes)
        throw LearningBackupError::tooLarge();
    return bytes;
}

LearningBackup LearningBackup::decode(std::string_view bytes) {
    // Checked before parsing, so oversized input costs no decoding work.
    if (bytes.size() > maximumBytes)
        throw LearningBackupError::tooLarge();
    LearningBackup backup;
    try {
        backup = decodeJson<LearningBackup>(bytes);
    } catch (const DecodingError& error) {
        throw error.about("progress backup");
    }
    // Outside the try block, so a validation error reaches the caller unchanged, without the
    // wording added to decoding errors.
    backup.validate();
    return backup;
}

} // namespace tonemoor
