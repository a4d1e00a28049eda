#pragma once

// What the widgets of the MIDI practice screen show, built from its model: the page with its
// banners and connection card, the review of a file with its part choices, its A50 version
// and its practice choices, and the focused player's action bar. Plain values, so each text,
// enabled flag and visibility is checked without a window.

#include "app/imports/ArrangementReport.h"
#include "app/imports/MIDIImportModel.h"

#include <QLocale>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

struct PageContent {
    std::string title;
    std::string subtitle;
    bool connected = false;
    std::optional<std::string> issue;         // the issue banner's message
    std::optional<std::string> recoveryIssue; // the recovery banner's message
    bool showsConnectionCard = false;
    std::string connectionStatus;
    bool confirmLayoutEnabled = false;
    bool showsCuratedPanel = false;
    bool showsCouldNotOpen = false;
    // The learner's own files.
    bool showsLibrary = false;
    std::vector<std::pair<std::string, std::string>> savedFiles; // (id, "name · date")
    std::optional<std::size_t> selectedFile;
    bool importEnabled = false;
    bool removeEnabled = false;
    bool importing = false;
    std::optional<std::string> libraryNote;

    bool operator==(const PageContent&) const = default;
};

struct PartChoiceRow {
    MIDITrackChannel source;
    std::string label; // "Track 2 · channel 10 · Drums"
    ImportedPartRole role = ImportedPartRole::ignore;
    bool showsHand = false;
    std::optional<NoteHand> hand;
    bool showsSplit = false;
    std::int64_t splitPitch = 60;
    std::string splitLabel;
    bool offersSplitSuggestion = false;

    bool operator==(const PartChoiceRow&) const = default;
};

// One line of the review: a text and whether it is a warning.
struct ReviewLine {
    std::string text;
    bool warning = false;

    bool operator==(const ReviewLine&) const = default;
};

struct RemedyOffer {
    std::string text;
    std::string button;
    ArrangementRemedy remedy;

    bool operator==(const RemedyOffer&) const = default;
};

struct ReviewContent {
    bool showsReview = false; // a file is open
    bool showsEmptyState = false;
    std::string fileTitle;
    std::string formatLine;
    std::vector<PartChoiceRow> rows;
    std::optional<std::string> noPracticeTrack; // why there is no practice track
    // The newest choices are being written and their tracks derived: what follows is of the
    // choices before, and nothing can be played or practised until they are ready.
    std::optional<std::string> preparing;

    // Original sound, with a practice track.
    bool showsOriginal = false;
    std::string originalHeading;
    std::string listenOriginal;
    bool listenEnabled = false;
    bool showsStop = false;
    std::string originalCounts;
    ReviewLine octavePlanLine;

    // The A50 version.
    bool showsA50Review = false;
    ArrangementMode arrangementMode = ArrangementMode::easy;
    bool hasPreviewTrack = false;
    std::string previewHeading;
    std::vector<ReviewLine> handLines; // what each hand kept, never hidden
    std::optional<std::string> lostHandWarning;
    std::optional<std::string> previewIssue; // the arrangement could not be made
    std::vector<RemedyOffer> remedies;
    std::optional<std::string> shiftLine;
    std::string changeCounts;

    // Practice choices, by bar: "From bar" offers bars 1 to `lastBar`, "Through bar" those
    // from `fromBar` on. Past a few hundred bars they are chosen by number: a long file has
    // hundreds of thousands, too many to list.
    bool showsPracticeChoices = false;
    bool wholePiece = true;
    bool selectedBarsEnabled = true;
    std::int64_t lastBar = 0;
    bool barsByNumber = false;
    std::int64_t fromBar = 1;
    std::int64_t throughBar = 1;
    double speed = 1.0;
    std::optional<ReviewLine> timingNote;
    AssessmentMode sessionMode = AssessmentMode::practice;
    bool timedModesEnabled = true;
    std::vector<PracticePart> parts; // shown when two or more
    PracticePart part = PracticePart::both;
    bool showsOneHandCaption = false;
    bool choicesEnabled = true;

    // The passage to practise.
    bool hasSelectedTrack = false;
    std::string excerptHeading;
    std::optional<std::string> practiceResult;
    std::vector<std::string> history;        // newest first, at most five
    std::optional<std::string> earlierTitle; // "3 earlier arrangement results"
    std::vector<std::string> earlier;        // newest first
    std::optional<std::string> noExcerpt;

    bool operator==(const ReviewContent&) const = default;
};

struct FocusedContent {
    std::string title;
    std::string phase;
    std::string objective;
    bool loops = false;
    bool showTargets = true;
    std::optional<double> previewBeat;
    std::set<std::int64_t> expectedPitches;
    bool waitsForKeys = false;
    bool waitCompleted = false;
    // The wait take's line about the keys played, the wrong keys of its pass so far, and a count
    // of the keys judged that goes up with each.
    std::string keyMessage;
    std::int64_t wrongKeys = 0;
    std::int64_t judgedKeys = 0;
    std::int64_t sourceStartBar = 1;
    std::string primaryTitle;
    bool primaryEnabled = false;
    std::optional<std::string> disabledReason;
    std::string helper;
    bool restartEnabled = false;
    bool listenEnabled = false;
    bool loopEnabled = false;

    bool operator==(const FocusedContent&) const = default;
};

// The engine as the player's rules read it, at the moment of reading.
struct EngineState {
    bool running = false;
    bool paused = false;
    bool preparing = false;

    bool operator==(const EngineState&) const = default;
};

namespace MIDIImportContent {

// The most bars the bar pickers list; longer pieces' bars are chosen by number.
inline constexpr std::int64_t listedBarLimit = 256;

std::string roleTitle(ImportedPartRole role);
std::string handTitle(std::optional<NoteHand> hand);
std::string modeTitle(ArrangementMode mode);
std::string sessionModeTitle(AssessmentMode mode);
std::string speedTitle(double speed);
const std::vector<double>& speeds();

std::string formatLine(const ImportedMIDIFile& file);
std::string shiftSentence(std::int64_t shiftSemitones);
// "Original pitches need 2 octave changes.", said as a person says it for none and for one.
std::string octaveChangesLine(std::int64_t count);
std::string earlierResultsTitle(std::size_t count);
// A stored result as one line, as every history of the learner's pieces writes it;
// `assisted` adds where an assisted passage began, in bars of the piece whose meters are
// `meterMap`. `bothHands` names the whole player part: a piece written for one hand says which.
std::string resultRow(const ImportedPracticeResult& result, bool assisted, const QLocale& locale,
                      const std::string& bothHands = "Both hands",
                      const std::vector<MeterChange>& meterMap = {});
std::vector<ReviewLine> handLines(const ArrangementReport& report, ArrangementMode mode);
RemedyOffer remedyOffer(const ArrangementRemedy& remedy, const ImportedMIDIFile& file);

// The player's primary button, first matching rule first.
std::string primaryTitle(bool pendingSaves, const EngineState& engine, AssessmentMode mode);
bool primaryEnabled(bool pendingSaves, const EngineState& engine, AssessmentMode mode, bool loop,
                    bool connected, bool layoutConfirmed);
// Why the primary button is disabled, shown beside it; none while it is enabled.
std::optional<std::string> primaryDisabledReason(bool enabled, bool connected);
// "Practice · Bars 3–4 · Left hand · 75% speed".
std::string summaryLine(const MIDIPieceSetup& setup, const std::optional<CuratedMusicPiece>& curated);
// "75% · 90 BPM", where the tempo is the track's first, 60 without one.
std::string tempoLine(double speed, const TrackDefinition& track);

PageContent page(MIDIImportModel& model, const QLocale& locale = QLocale());
ReviewContent review(MIDIImportModel& model, const QLocale& locale = QLocale());
FocusedContent focused(MIDIImportModel& model);

} // namespace MIDIImportContent

} // namespace tonemoor
