/*
 * Supplies user-facing wording as constants that need no set-up at run time, apart from one button
 * title built on request from the platform's word for its file manager. Some texts are whole
 * sentences; others are fragments that carry their own spaces, colons and separators, to be placed
 * around a name, a version or a count. Trimming such a fragment therefore changes the joined
 * sentence.
 */
#pragma once

// The fixed texts of the content library sheet and the backup and recovery panel, in one place.

#include "core/base/PlatformWords.h"

#include <string>

namespace tonemoor::LibraryTexts {

// The content library sheet.
inline constexpr const char* sheetTitle = "Content library";
inline constexpr const char* done = "Done";
inline constexpr const char* introduction =
    "Your beginner lessons are included. You can add more content here and choose an installed version.";
// The ellipsis, like the middle dot in versionJoiner, takes several bytes in UTF-8. LibraryWidgets
// converts its texts with QString::fromStdString, which expects UTF-8, so saving this header in
// another encoding would garble them.
inline constexpr const char* installContentPack = "Install content pack…";
inline constexpr const char* backupAndRecovery = "Backup and recovery";
inline constexpr const char* retryBackupRecovery = "Retry backup recovery";
inline constexpr const char* recoveryMarker = "restore needs recovery";
// Sits between a name and a reason, and repairAdvice opens with the full stop that ends the
// reason: "Scales needs repair: file missing. Choose a validated replacement…". A reason with its
// own full stop would show two.
inline constexpr const char* needsRepair = " needs repair: ";
inline constexpr const char* repairAdvice = ". Choose a validated replacement in Content library.";
inline constexpr const char* previewTitle = "Validated pack preview";
inline constexpr const char* versionJoiner = " · version ";
inline constexpr const char* cannotActivate = "Cannot activate yet: ";
inline constexpr const char* dependenciesMet =
    "Required content is installed; this pack can join the curriculum.";
inline constexpr const char* installValidatedPack = "Install validated pack";
inline constexpr const char* cancel = "Cancel";
// Ends in a space because a version follows it; versionMenu, the same word without the space,
// stands alone.
inline constexpr const char* versionPrefix = "Version ";
inline constexpr const char* versionMenu = "Version";
inline constexpr const char* additionalLessons = "Additional lessons";
inline constexpr const char* packFolderPanel = "Choose a content pack folder";

// The engineering section, shown only by a build with the engineering tools.
inline constexpr const char* showEngineeringExamples = "Show engineering examples";
inline constexpr const char* engineeringPreview = "Engineering diagnostic preview";
inline constexpr const char* loadingExample = "Loading example…";
inline constexpr const char* previewUnavailable = "Content preview unavailable";

inline constexpr const char* installWhileBusy = "Finish the backup or restore before installing content.";
inline constexpr const char* installingLabel = "Installing content pack…";
inline constexpr const char* switchingLabel = "Changing pack version…";
// Names both a result save and a library task, so it stays true whichever of them caused the
// refusal.
inline constexpr const char* installGateRefused =
    "Finish the current result save or library task, then try the install again.";
inline constexpr const char* switchGateRefused =
    "Finish the current result save or library task, then choose the version again.";
inline constexpr const char* chooseFolderNotFile =
    "Choose the content folder containing pack.json, rather than pack.json itself.";

// The backup and recovery panel.
inline constexpr const char* recoveryTitle = "A practice result needs recovery";
// Adjacent literals are joined with nothing between them, so each piece but the last must end in a
// space; without it this would read "inspectit".
inline constexpr const char* recoveryCaption = "Keep the recovery file. Restore a verified copy or inspect "
                                               "it before retrying; unfinished results are not "
                                               "discarded.";
inline constexpr const char* retrySavingResults = "Retry saving results";
// A function because the title is joined at run time. The explicit std::string makes +
// concatenate, and the result is returned by value, so the caller owns it.
inline std::string showRecoveryFile() {
    return "Show recovery file in " + std::string(PlatformWords::fileManager);
}
inline constexpr const char* exportProgress = "Export progress…";
inline constexpr const char* restoreProgress = "Restore progress…";
inline constexpr const char* progressCaption = "Progress backup: learning records and pack references only.";
inline constexpr const char* exportComplete = "Export complete backup…";
inline constexpr const char* restoreComplete = "Restore complete backup…";
inline constexpr const char* completeCaption = "Complete backup: installed packs/media, MIDI, source "
                                               "recordings and reviewed notes, display preferences, and "
                                               "learning history.";
// Neither backup name carries an extension, while recoveryFileName is complete with .json.
inline constexpr const char* progressFileName = "a50-progress-backup";
inline constexpr const char* completeFileName = "a50-complete-backup";
inline constexpr const char* recoveryFileName = "pending-import-results.json";

inline constexpr const char* progressRestoreWhileBusy = "Finish the complete backup or restore first.";
inline constexpr const char* restoredPrefix = "Restored ";
inline constexpr const char* restoredSuffix = " learning records.";

// The complete backup.
inline constexpr const char* preparingLabel = "Preparing complete backup…";
inline constexpr const char* restoringLabel = "Restoring learning library…";
inline constexpr const char* exportGateRefused =
    "Finish the current result save or library task, then try the backup again.";
inline constexpr const char* importWhileBusy = "Finish the current library operation first.";
// Promises that the library is unchanged, so it fits only failures met before a restore writes
// anything, such as a failed decode.
inline constexpr const char* unreadableBackup =
    "This backup cannot be read. Choose a valid complete backup JSON; your library has not changed.";
inline constexpr const char* restoreGateRefused =
    "Finish the current result save or library task, then try restore again.";
inline constexpr const char* restoringStatus = "Restoring reviewed backup…";
inline constexpr const char* restoreSucceeded =
    "Complete backup restored. Installed lessons and saved MIDI are available.";
// After it, when the installed copy of a pack version was kept over the backup's differing one:
// the opening, the version joiner, then the ending for one copy or for several.
inline constexpr const char* keptCopyOpening = " The installed copy of ";
inline constexpr const char* keptCopiesOpening = " The installed copies of ";
// Goes between a pack and its version. The openings start with a space so that they can follow
// restoreSucceeded directly: "…are available. The installed copy of Scales version 2 was kept: …".
inline constexpr const char* keptVersion = " version ";
inline constexpr const char* keptCopyEnding = " was kept: the backup's copy of that version differs.";
inline constexpr const char* keptCopiesEnding = " were kept: the backup's copies of those versions differ.";
inline constexpr const char* reviewTitle = "Review complete backup";
// After each count of the review, for one and for any other number.
inline constexpr const char* learningRecordsOne = " learning record · ";
// Serves 0 as well as 2 and above; the singular is for 1 alone. Each fragment ends in a separator,
// so counts chain without further punctuation: 1, 3 and 0 give "1 learning record · 3 pack/media
// files · 0 music-library files · ", ready for another item.
inline constexpr const char* learningRecords = " learning records · ";
inline constexpr const char* packFilesOne = " pack/media file · ";
inline constexpr const char* packFiles = " pack/media files · ";
inline constexpr const char* musicFilesOne = " music-library file · ";
inline constexpr const char* musicFiles = " music-library files · ";
inline constexpr const char* reviewCaption = "Existing files with different contents will stop the restore. "
                                             "Your current versions and MIDI choices are "
                                             "preserved.";
inline constexpr const char* restoreReviewed = "Restore reviewed backup";

} // namespace tonemoor::LibraryTexts
