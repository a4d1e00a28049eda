/*
 * Builds the backup errors, pairing each case with the sentence shown for it. Cases about a
 * particular path or folder go through one helper, which keeps the detail separately as well as in
 * the sentence; the others have a fixed text and no detail.
 */
#include "core/records/FullLearningBackupError.h"

namespace tonemoor {

FullLearningBackupError FullLearningBackupError::withDetail(Case c, const char* sentenceStart,
                                                            std::string detail) {
    // The sentence must be built before the detail is moved away in the next statement. A path
    // "a/b" ends the sentence as "a/b.", while detail() returns it without the full stop.
    std::string text = sentenceStart + detail + ".";
    return {c, std::move(detail), std::move(text)};
}

FullLearningBackupError FullLearningBackupError::unsafePath(std::string path) {
    return withDetail(Case::unsafePath, "The backup contains an unsafe file path: ", std::move(path));
}

FullLearningBackupError FullLearningBackupError::alteredFile(std::string path) {
    return withDetail(Case::alteredFile, "A backup file failed its checksum: ", std::move(path));
}

FullLearningBackupError FullLearningBackupError::conflictingFile(std::string path) {
    return withDetail(Case::conflictingFile, "An existing file has different contents: ", std::move(path));
}

FullLearningBackupError FullLearningBackupError::recoveryRequired(std::string folder) {
    return withDetail(
        Case::recoveryRequired,
        "A restore needs recovery before content can open. Retained files: ", std::move(folder));
}

FullLearningBackupError FullLearningBackupError::invalidFormat() {
    return {Case::invalidFormat, std::nullopt, "This is not a supported complete A50 backup."};
}

FullLearningBackupError FullLearningBackupError::invalidFormatFromNewerVersion() {
    // Extends the plain sentence. Case and detail equal those of invalidFormat(), so operator==
    // treats the two errors as equal and only the description differs.
    return {Case::invalidFormat, std::nullopt,
            invalidFormat().description() + " It was made by a newer version of Tonemoor: restore it there, "
                                            "or update Tonemoor and try again."};
}

FullLearningBackupError FullLearningBackupError::tooLarge() {
    return {Case::tooLarge, std::nullopt, "The complete backup exceeds the 300 MB limit."};
}

} // namespace tonemoor
