/*
 * Holds the screen's wording as literals for fixed sentences and as small inline functions for
 * sentences that carry a word, a title, a file name or bar numbers. The functions share no state:
 * each builds a new string from its arguments or from the platform's word for the computer. Some
 * texts are fragments to be joined, so their spaces, colons and lower-case openings are part of
 * how they work. The literals last for the whole run, while a function's result belongs to the
 * caller, who must keep the string as long as its characters are used.
 */
#pragma once

// The fixed texts of the MIDI practice screen, its review, its player and its sheet. Texts
// that name the learner's computer take the word from PlatformWords.

#include "app/practice/coordinator/ContentMIDICopy.h"
#include "core/base/PlatformWords.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tonemoor::ImportTexts {

// Adds no spacing of its own: `before` must end with a space, and `after` must begin with a space
// or with punctuation. If the word were "computer", the pieces "Listen on " and "" would give
// "Listen on computer".
inline std::string computer(const char* before, const char* after = "") {
    // The conversion to std::string makes both plus signs join strings; two plain character
    // pointers cannot be added.
    return before + std::string(PlatformWords::computer) + after;
}

// ---- Page and status cards
inline constexpr const char* pageTitle = "Prepare your music";
inline constexpr const char* pageSubtitle = "Listen, choose a passage, then practise at your pace.";
inline constexpr const char* issueTitle = "Could not complete this action";
inline constexpr const char* recoveryTitle = "A result needs recovery";
inline constexpr const char* retryResults = "Retry saving results";
inline constexpr const char* connectTitle = "Connect your A50";
// The word falls in the middle of the second sentence, which is why the first piece ends in "the "
// and the second opens with a space before "plays".
inline std::string connectAdvice() {
    return computer(
        "Connect USB, turn the keyboard on and rescan. Use the keyboard speaker for your keys; the ",
        " plays its guide or backing.");
}
inline constexpr const char* rescan = "Reconnect / rescan";
inline constexpr const char* connectedStatus =
    "Connected. Match the octave and transpose settings before confirming the layout.";
inline constexpr const char* notFoundStatus =
    "No Yamaha MIDI source found yet. Check the USB connection and keyboard power, then rescan.";
inline constexpr const char* confirmLayout = "Confirm layout";
inline constexpr const char* couldNotOpenNotice =
    "This bundled piece could not be opened. Return to the library or lesson and try again.";

// ---- The learner's own files
inline constexpr const char* libraryHeading = "Your MIDI files";
inline constexpr const char* libraryPicker = "Saved MIDI file";
// Characters outside ASCII are written as escapes here, and the widgets read these texts with
// QString::fromUtf8. Reading them as Latin-1 would turn the ellipsis into several wrong
// characters.
inline constexpr const char* importFile = "Import MIDI file\u2026";
inline constexpr const char* importPanelTitle = "Import a MIDI file";
inline constexpr const char* importing = "Importing\u2026";
inline constexpr const char* removePiece = "Remove piece";
inline constexpr const char* removeQuestion = "Remove this piece?";
// This is the answer of removeDetailFor when neither a piece nor a lesson is named. Its last
// sentence is written again in that function, so a change to one belongs in both.
inline constexpr const char* removeDetail =
    "Its part choices and practice history are removed with it. The original file stays where it was.";
// When the learner's file holds the very bytes a curated piece or a lesson brings, that piece's
// or lesson's history is kept in the same place and goes with it.
inline std::string removeDetailFor(const ContentMIDICopy& copy) {
    // Opens with a space because it is appended straight after a full stop.
    const char* end = " The original file stays where it was.";
    // The piece's title is tested first, so a copy that has both a piece and a lesson title is
    // described as the piece and the lesson goes unmentioned.
    if (!copy.title.empty())
        return "This file is also \u201c" + copy.title +
               "\u201d in Pieces. Its part choices and practice history are removed with it, that piece's "
               "history too." +
               end;
    // Reached only when there is no piece title. The lesson's title is quoted exactly as it is
    // stored.
    if (!copy.lessonTitle.empty())
        return "This file is also the music of the lesson \u201c" + copy.lessonTitle +
               "\u201d. Its part choices and practice history are removed with it, that lesson's history "
               "with "
               "the file too." +
               end;
    // A copy known only by its pack title also ends here, since the pack is not consulted: this
    // dialog warns only about history that a piece or a lesson shares.
    return removeDetail;
}
inline constexpr const char* noSavedFiles = "No saved MIDI files yet. Import a Standard MIDI File to begin.";

// ---- Failures shown in the issue banner
inline constexpr const char* couldNotList = "Could not list saved MIDI files: ";
// Each of these prefixes ends in a colon and a space, so a reason can be appended as it stands.
// The reasons written in this header therefore open in lower case: couldNotImport with importBusy
// reads as one sentence.
inline constexpr const char* couldNotReopen = "Could not reopen MIDI file: ";
inline constexpr const char* couldNotSaveParts = "Could not save part choices: ";
inline constexpr const char* couldNotSaveSetup = "Could not save this piece's setup: ";
inline constexpr const char* couldNotSaveChoices = "Could not save practice choices: ";
inline constexpr const char* couldNotImport = "Could not import this MIDI file: ";
// Opens in lower case to read on after a prefix, and ends as a full sentence so that nothing need
// follow it.
inline constexpr const char* importBusy =
    "the library is busy saving or restoring. Try again once it has finished.";
inline constexpr const char* couldNotRemove = "Could not remove this piece: ";
// After couldNotImport: the file is the very one a curated piece or a lesson brings, whose copy
// keeps that piece's history, or one a lesson pack declares without a lesson that uses it.
inline std::string sameAsContent(const ContentMIDICopy& copy) {
    // The first title that is not empty decides the sentence, in the order piece, lesson, pack.
    // With a piece "Minuet" and a lesson "Week 2" the learner is sent to "Minuet" in Pieces.
    if (!copy.title.empty())
        return "it is the same file as \u201c" + copy.title +
               "\u201d in Pieces. Practise it there, where its practice history is kept.";
    if (!copy.lessonTitle.empty())
        return "it is the same file as the music of the lesson \u201c" + copy.lessonTitle +
               "\u201d. Practise it in that lesson, where its practice history is kept.";
    // Here the pack does count, unlike in removeDetailFor, because the learner must be told why
    // the import was refused even when no piece or lesson can be named.
    if (!copy.packTitle.empty())
        return "it is a file that the lesson pack \u201c" + copy.packTitle +
               "\u201d brings, not one of your own.";
    // Also the answer for a copy whose titles are all empty. The function cannot say "no match",
    // so it should be called only once a match has been found.
    return "it is a file that one of your lesson packs brings, not one of your own.";
}
// After couldNotImport: the chosen file is a link, which is never followed into a file from
// outside, and the learner is told what to choose instead.
inline std::string chosenLink(const std::string& name) {
    // The name appears between curly quotes exactly as passed, so the caller decides whether it is
    // a bare file name or a whole path. For "song.mid" the text begins “song.mid” is a link to
    // another file.
    return "\u201c" + name +
           "\u201d is a link to another file, not the file itself. Choose the file the link points to and "
           "import that.";
}
// The same for a link to another link: `end` names the file the links lead to, or is none when
// they lead to no file.
inline std::string chosenChainOfLinks(const std::string& name, const std::optional<std::string>& end) {
    // Only a missing value means that the links lead nowhere. An empty string would pass this test
    // and show a pair of empty quotes in the sentence below.
    if (!end)
        return "\u201c" + name +
               "\u201d is a link to another link, and the links lead to no file. Choose the "
               "MIDI file itself and import that.";
    // Reading `*end` depends on the return above, which has already dealt with the missing value.
    return "\u201c" + name + "\u201d is a link to another link, not the file itself. Choose \u201c" + *end +
           "\u201d, the file at the end of the links, and import that.";
}
// The same where the links lead to a file that is no MIDI file.
inline std::string chosenChainToOtherFile(const std::string& name, const std::string& end) {
    // `name` is the link the learner chose and `end` is the file it finally leads to. Both are
    // plain strings, so exchanging them would compile and name the wrong file in each place.
    return "\u201c" + name + "\u201d is a link to another link, and the links lead to \u201c" + end +
           "\u201d, which is not a MIDI file. Choose the MIDI file itself and import that.";
}
inline constexpr const char* reviewTimingFirst =
    "Review the audio timing grid before starting a timed session.";
// Said after a refused save, so the learner knows what the screen now shows.
inline constexpr const char* keptPrevious = " The previous saved choices are shown again.";

// ---- Review: file card
inline constexpr const char* emptyTitle = "Choose a piece";
inline constexpr const char* emptyDescription = "Select a saved MIDI file to listen, review and practise.";
inline constexpr const char* untitledFile = "Imported MIDI";
inline constexpr const char* fileDetails = "MIDI file details";
inline constexpr const char* listenHeading = "Listen";
inline constexpr const char* chooseParts = "Choose the parts you want to hear and play.";
inline constexpr const char* rolePicker = "Role";
inline constexpr const char* handPicker = "Hand";
inline constexpr const char* handUnknown = "Hand unknown";
inline constexpr const char* splitCaption =
    "This is a pitch suggestion. Listen and review notes that cross between hands.";
inline constexpr const char* suggestSplit = "Suggest left/right pitch split";
inline constexpr const char* useOneHand = "Use one hand";
inline constexpr const char* preparingTrack = "Preparing the practice track for these choices\u2026";
inline constexpr const char* noPracticeTrack =
    "Choose a main part. Unusual tempo or meter data may also need review before practice.";

// ---- Review: original sound
inline constexpr const char* originalHeading = "Original sound";
inline constexpr const char* estimatedHeading = "Estimated notes";
inline constexpr const char* listenOriginal = "Listen to selected original parts";
inline constexpr const char* listenEstimated = "Listen to estimated notes";
inline constexpr const char* stopListening = "Stop listening";
inline constexpr const char* originalDetails = "Original note and range details";
inline constexpr const char* rangeReportNote = "This is a range report; it does not schedule a panel action.";

// ---- Review: the A50 version
inline constexpr const char* saveSetup = "Save practice setup";
inline constexpr const char* reviewHeading = "Review A50 version";
inline constexpr const char* arrangementPicker = "A50 arrangement";
inline constexpr const char* reviewedNotes = "I reviewed these notes";
inline constexpr const char* listenA50 = "Listen to A50 version";
inline constexpr const char* stopPreview = "Stop preview";
// The computer's word is the subject of the first sentence, so the first piece opens with a
// capital and the second carries on with a space before "plays".
inline std::string previewCaption() {
    return computer("The ", " plays the reviewed pitches with simple preview tones. Compare this with the "
                            "original above before you practise; the A50's own voice may sound different.");
}
inline constexpr const char* whatChanged = "What changed";
inline constexpr const char* keepOriginalPitches = "The selected A50 notes keep their original pitches.";
inline constexpr const char* checksCaption =
    "This checks range and simple hand span. Listen to decide whether the music still sounds right.";

// ---- Review: practice choices
inline constexpr const char* practiseHeading = "Practise";
inline constexpr const char* rangePicker = "Practice range";
inline constexpr const char* wholePiece = "Whole piece";
// wholePieceTooLong tells the learner to choose this item by its wording, and to find it under the
// wording of practiseHeading. Renaming either label means changing that sentence too.
inline constexpr const char* selectedBars = "Selected bars";
inline constexpr const char* fromBar = "From bar";
inline constexpr const char* throughBar = "Through bar";
// The space at the end matters: BarPicker puts the number directly after this text in its list
// items and uses the text as the number box's prefix. Without the space, bar 12 would read
// "Bar12".
inline constexpr const char* barTitle = "Bar "; // followed by the bar's number
inline constexpr const char* speedPicker = "Speed";
inline constexpr const char* convertedTimingNote =
    "This piece was created by the retired converter. Its timing has not been reviewed. Use Learn mode; "
    "timed scores and bar selections are unavailable.";
inline constexpr const char* reviewedTimingNote = "Estimated from audio \u00b7 Timing grid reviewed by you.";
inline constexpr const char* sessionModePicker = "Session mode";
// Has the same wording as practiseHeading but is a constant of its own, so a picker title and a
// section heading can be reworded separately.
inline constexpr const char* handsPicker = "Practise";
// The second piece opens with a full stop, since the computer's word closes the first sentence.
inline std::string oneHandCaption() {
    return computer("The other hand sounds on the ",
                    ". One-hand practice does not prove the complete arrangement.");
}
inline constexpr const char* practiseWhole = "Practice the whole piece";
inline constexpr const char* openPlayer = "Open player";
// Ends in a colon and a space so that the result can be appended directly.
inline constexpr const char* practiceResult = "Practice result: ";
inline constexpr const char* historyTitle = "Practice history for this arrangement";
inline constexpr const char* noA50Part = "This range has no A50 part to practice.";
// A file with more notes to play than one A50 version takes is arranged a passage at a time.
inline constexpr const char* wholePieceTooLong =
    "This piece has more than 5,000 notes to play, too many for one A50 version. Under Practise, "
    "choose Selected bars, then the bars you want to review and practise.";
// Bars 5 and 12 give "Bars 5–12 have more than 5,000 notes to play". The figure 5,000 is written
// out both here and in wholePieceTooLong, so neither text follows a changed limit by itself.
inline std::string passageTooLong(std::int64_t fromBar, std::int64_t throughBar) {
    // std::to_string writes plain digits without grouping, so bar 1200 appears as "1200", as it
    // does in the picker's items.
    return "Bars " + std::to_string(fromBar) + "\u2013" + std::to_string(throughBar) +
           " have more than 5,000 notes to play, too many for one A50 version. Choose fewer bars.";
}

// ---- Focused practice
inline constexpr const char* suppliedMusic = "Supplied music";
inline constexpr const char* libraryPhase = "Library practice";
inline constexpr const char* suppliedPhase = "Supplied music practice";
inline constexpr const char* ownMusicPhase = "Your music practice";
inline constexpr const char* retrySaving = "Retry saving";
inline constexpr const char* cancelStart = "Cancel start";
inline constexpr const char* resume = "Resume";
inline constexpr const char* stopExample = "Stop example";
inline constexpr const char* pause = "Pause";
inline constexpr const char* hearNotes = "Hear the notes";
inline constexpr const char* startPlaying = "Start playing";
inline constexpr const char* connectToPlay = "Connect your A50 to start playing.";
// Names the place of the layout control, so the sentence is true only while that control stands
// above the keys.
inline constexpr const char* confirmLayoutToPlay = "Confirm the A50 layout above the keys to start playing.";
inline constexpr const char* restart = "Restart";
inline constexpr const char* practiceTools = "Practice tools";
// The second argument is left out, so the label ends with the computer's word and has no full
// stop, as suits a menu entry or a button.
inline std::string listenOnComputer() {
    return computer("Listen on ");
}
inline constexpr const char* loopSelection = "Loop selection";
inline constexpr const char* changeChoices = "Change passage, hands or speed";
// "Retry below" relies on the retry control being placed under this message.
inline constexpr const char* resultNotSaved =
    "Result not saved yet. Retry below; this attempt will be saved once.";

// ---- The supplied-music sheet
inline constexpr const char* sheetTitle = "Prepare supplied music";
inline constexpr const char* returnToLesson = "Return to lesson";
// MIDIFilesSheet passes this to its base along with libraryHeading, so a new wording here changes
// that sheet as well.
inline constexpr const char* done = "Done";

} // namespace tonemoor::ImportTexts
