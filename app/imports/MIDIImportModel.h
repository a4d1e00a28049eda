#pragma once

// The MIDI practice screen without its widgets: the stored MIDI file it has open with the
// learner's part choices and practice choices, the tracks derived from them, the flows that
// open, save, import and remove pieces, and the start of timed takes and wait-mode sessions.
// Every choice is written to the imported-MIDI library at once; a write that fails puts the
// screen back on what is saved and says so. On a large file a choice is written and its tracks
// derived on a worker, one at a time, the newest choice replacing any still waiting, while the
// screen says it is preparing. GUI thread only; links QtCore only.

#include "app/imports/MIDIPieceSetup.h"
#include "app/imports/PracticeChain.h"
#include "app/practice/coordinator/ContentMIDICopy.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/midi/MIDIService.h"
#include "app/ui/toolkit/ViewModel.h"
#include "core/engine/a50/A50PanelMapping.h"
#include "core/libraries/AudioTranscriptionRevision.h"
#include "core/libraries/CuratedMusicLibrary.h"
#include "core/libraries/ImportedMIDILibrary.h"

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tonemoor {

class FilePanels;

struct MIDIImportInputs {
    // The stored file to open at start.
    std::optional<std::string> initialFileID;
    // The curated piece being practised; none for a lesson's file or the learner's own.
    std::optional<CuratedMusicPiece> curatedPiece;
    // The learner's own files: a list to choose from, importing and removing.
    bool showsLibrary = false;
    // The files the content brings, by ID (a curated piece's, with its title; a lesson's
    // supplied file, untitled). A record the content's own import made holds that content's
    // history, so it is neither listed, nor removed, nor imported again as the learner's own
    // here; a record of the same bytes that the learner imported first is theirs.
    std::map<std::string, ContentMIDICopy> contentCopyIDs = {};
};

class MIDIImportModel final : public ViewModel {
    Q_OBJECT

public:
    // Runs file work that may take long (a new import of unknown size) off the GUI thread.
    using BackgroundRunner = std::function<void(std::function<void()> job)>;

    static constexpr const char* sessionKey = PracticeSessionController::importKey;
    static constexpr std::int64_t shownSplitPitch = 60;
    // The most notes a file may have for its choices to be written and derived on the GUI
    // thread: a few milliseconds each (a 5,000-note piece takes about 15 ms for both).
    static constexpr std::size_t inlineNoteLimit = 20'000;

    // `panels` opens files for the learner's imports; none when the screen imports nothing.
    MIDIImportModel(MIDIImportInputs inputs, PracticeSessionController& controller, MIDIService& midi,
                    FilePanels* panels = nullptr, BackgroundRunner runInBackground = {},
                    QObject* parent = nullptr);
    ~MIDIImportModel() override;

    // The screen was shown for the first time: lists the library, opens the initial file,
    // flushes queued results, and from then on follows the coordinator, the A50 and the
    // library's news. Later calls do nothing.
    void appear();

    // ---- Services
    PracticeSessionController& controller() const { return *controller_; }
    MIDIService& midi() const { return *midi_; }
    MetronomeAudioCheck& audio() const { return controller_->audio(); }
    const MIDIImportInputs& inputs() const { return inputs_; }
    std::filesystem::path importedFolder() const;
    ImportedMIDILibrary library() const;

    // ---- View state
    MIDIPieceSetup& setup() { return setup_; }
    const MIDIPieceSetup& setup() const { return setup_; }
    bool showingConnection() const { return showingConnection_; }
    const A50PanelMapping& practiceMapping() const { return practiceMapping_; }
    const std::optional<AudioTranscriptionRevision>& audioRevision() const { return audioRevision_; }
    const std::shared_ptr<const ImportedMIDIFile>& imported() const { return imported_; }
    // The sources of the open file that carry notes, in the file's order.
    const std::vector<MIDITrackChannel>& noteChannels() const { return noteChannels_; }
    const std::optional<std::string>& fileName() const { return fileName_; }
    // What the open piece is called: the name the file gives itself, else its file name.
    std::optional<std::string> pieceTitle() const {
        if (imported_)
            if (auto name = imported_->sequenceName())
                return name;
        return fileName_;
    }
    const std::vector<StoredMIDIFile>& savedImports() const { return savedImports_; }
    // The stored file is the content's own copy rather than one the learner imported.
    bool isContentCopy(const std::string& id) const;
    const std::optional<std::string>& issue() const { return issue_; }
    const PieceChoices& choices() const { return choices_; }
    const std::optional<std::string>& currentSavedID() const { return currentSavedID_; }
    bool showingFocusedPractice() const { return showingFocusedPractice_; }
    const std::vector<ImportedPracticeResult>& practiceResults() const { return practiceResults_; }
    bool isImporting() const { return importing_; }
    // Whether a choice is being written and its tracks derived off the GUI thread: until it
    // is done the derived values are those of the choices before, and practice waits.
    bool isPreparingChoices() const { return preparing_; }

    // ---- Opening and saving
    void reloadSavedImports();
    // By value: the caller may pass the open piece's own identifier, which opening replaces.
    void openSavedImport(std::string id);
    void refreshPracticeResults();
    // False when a write failed or a library operation runs.
    bool saveCurrentSetup();
    void savePracticeChoices();
    void savePartChoices();
    void retryResultSaves();

    // ---- Part choices of one source
    ImportedPartRole role(const MIDITrackChannel& source) const { return choices_.role(source); }
    std::optional<NoteHand> hand(const MIDITrackChannel& source) const;
    // 60 for a source without a split.
    std::int64_t splitPitch(const MIDITrackChannel& source) const;
    bool hasSplit(const MIDITrackChannel& source) const { return choices_.splitPitches.contains(source); }
    void setRole(const MIDITrackChannel& source, ImportedPartRole role);
    // A hand takes the place of a split; no hand keeps the split.
    void setHand(const MIDITrackChannel& source, std::optional<NoteHand> hand);
    void setSplitPitch(const MIDITrackChannel& source, std::int64_t pitch);
    void applySplitSuggestion(const MIDITrackChannel& source);
    void useOneHand(const MIDITrackChannel& source);
    // The middle pitch of the source's notes (the upper of two middles); none for a source
    // with one pitch, or with no file open.
    std::optional<std::int64_t> suggestedSplitPitch(const MIDITrackChannel& source) const;

    // ---- Practice choices, as the review's pickers set them
    void chooseArrangementMode(ArrangementMode mode);
    void chooseWholePiece(bool wholePiece);
    void chooseFromBar(std::int64_t bar);
    void chooseThroughBar(std::int64_t bar);
    void chooseSpeed(double speed);
    void chooseSessionMode(AssessmentMode mode);
    void choosePracticePart(PracticePart part);
    // Applies one of the chain's remedies for dropped notes.
    void applyRemedy(const ArrangementRemedy& remedy);
    // Records that the learner reviewed the A50 version shown.
    void confirmRangeReviewed();

    // ---- Derived values
    PracticeChain& chain();
    const std::optional<TrackDefinition>& importedPracticeTrack() { return chain().practiceTrack(); }
    const std::optional<ArrangementPreview>& arrangementPreview() { return chain().arrangementPreview(); }
    const std::optional<TrackDefinition>& selectedPracticeTrack() { return chain().selectedPracticeTrack(); }
    bool needsTimingReview() const;
    // The coordinator's wait session of this screen, or in Learn mode a fresh one of the
    // selected track; none otherwise.
    std::optional<WaitForNotesSession> displayedWaitSession();
    // None without a curated piece: the caller then uses the default profile.
    std::optional<AssessmentProfileDefinition> sessionProfile(const TrackDefinition& track, double startBeat);
    static AssessmentProfileDefinition defaultProfile(AssessmentMode mode);

    // ---- Listening and practice
    void playTrackOnMac(const TrackDefinition& track);
    void stopMacPlayback();
    void startTimedPractice(const TrackDefinition& track);
    // What a scored take of `track` from `startBeat` practises; none without an open piece
    // with an arranged base track.
    std::optional<ImportedPracticeContext> timedContext(const TrackDefinition& track, double startBeat);
    void startWaitPractice(bool restart);

    // ---- The focused player
    // Whether the screen shows the player instead of its page.
    bool showsFocusedPractice();
    void openPlayer();
    void closeFocusedPractice();
    void runPrimaryAction();
    void primaryKeyAction();
    void pauseKeyAction();
    void restartPractice();
    void listenOnMac();
    void setLoopBar(bool loop);
    void changePracticeChoices();

    // ---- The page
    void toggleConnection();
    void setPracticeMapping(const A50PanelMapping& mapping);
    void rescanMIDI();
    void confirmLayout();
    // Whether choices can be changed now: not while a library operation runs.
    bool choicesEditable() const;

    // ---- The learner's own files
    // Opens the file panel; the chosen file is read with the MIDI reader's limit, imported
    // off the GUI thread and opened.
    void importMIDIFile();
    // Imports bytes the learner chose, as the panel's answer does.
    void importBytes(std::string bytes, const std::string& name);
    // Removes the open piece with its choices and results (after the learner confirmed).
    void removeCurrentPiece();
    // What the confirmation says is removed with the open piece: a curated piece's or a
    // lesson's history too, named, when the learner's file holds its very bytes.
    std::string removalDetail() const;

private:
    void observe();
    void setIssue(std::optional<std::string> issue);
    void closePiece();
    // Puts the choices written last back on the screen after a refused write.
    void showSavedPartChoices();
    void showSavedPracticeChoices();
    void rememberSaved();
    // Writes both halves of the open piece's choices; on a refusal shows the saved ones again
    // and says why after `failurePrefix`.
    bool writeSetup(const char* failurePrefix);
    void refreshSavedRecord(const std::string& id);
    bool libraryBusy() const { return controller_->libraryOperation().has_value(); }
    void finishImport(std::optional<StoredMIDIFile> stored, std::optional<std::string> failure);

    // What one write of the open piece's choices, or one derivation alone, works from: the
    // screen as it stood when the learner chose.
    struct ChoiceWrite {
        enum class Kind { deriveOnly, practice, parts }; // each writes all the kinds before it do
        Kind kind = Kind::deriveOnly;
        const char* failurePrefix = "";
        std::uint64_t number = 0;
        std::string id;
        std::shared_ptr<const ImportedMIDIFile> file;
        std::optional<TrackDefinition> curatedTrack;
        PieceChoices choices;
        ArrangementMode mode = ArrangementMode::easy;
        SavedPracticeChoices practice;
        bool wholePiece = true;
        std::int64_t selectedBar = 1;
        std::int64_t selectedEndBar = 1;
    };
    // A file whose choices are too slow to write and derive on the GUI thread.
    bool writesInBackground() const;
    // Writes (or only derives) the open piece's choices as the screen shows them now, off the
    // GUI thread: after the write running, if any, and in place of any waiting.
    void writeInBackground(ChoiceWrite::Kind kind, const char* failurePrefix);
    void startWrite(ChoiceWrite write);
    // Writes `write` (nothing for a derivation alone); the failure's description, if any.
    static std::optional<std::string> writeChoices(const ImportedMIDILibrary& target,
                                                   const ChoiceWrite& write);
    // A screen that goes while a write runs still saves the newest choices waiting behind it.
    void saveWaitingWrite();
    void finishWrite(const ChoiceWrite& write, std::optional<std::string> failure,
                     std::shared_ptr<PracticeChain> derived);

    MIDIImportInputs inputs_;
    QPointer<PracticeSessionController> controller_;
    QPointer<MIDIService> midi_;
    FilePanels* panels_;
    BackgroundRunner runInBackground_;

    MIDIPieceSetup setup_;
    bool showingConnection_ = false;
    A50PanelMapping practiceMapping_ = A50PanelMapping::defaultMapping;
    std::optional<AudioTranscriptionRevision> audioRevision_;
    std::shared_ptr<const ImportedMIDIFile> imported_;
    std::optional<std::string> fileName_;
    std::vector<StoredMIDIFile> savedImports_;
    std::optional<std::string> issue_;
    PieceChoices choices_;
    std::optional<std::string> currentSavedID_;
    bool showingFocusedPractice_ = false;
    std::vector<ImportedPracticeResult> practiceResults_;
    bool importing_ = false;

    // What the library holds for the open piece, shown again when a write is refused.
    PieceChoices savedChoices_;
    ArrangementMode savedMode_ = ArrangementMode::easy;
    SavedPracticeChoices savedPractice_;

    PracticeChain chain_;
    bool appeared_ = false;

    // Choices written off the GUI thread: the one running, the newest waiting, the piece to
    // open once they are written.
    bool preparing_ = false;
    bool writeRunning_ = false;
    std::optional<ChoiceWrite> waitingWrite_;
    std::optional<std::string> openAfterWrites_;
    // Choices left waiting by a screen that went: the running write's worker writes them once
    // its own write is done, so they land after it, whether or not the GUI thread hears of it.
    struct WriteAfter {
        std::mutex mutex;
        bool looked = false; // the worker is past its own write and took what was left here
        std::optional<std::pair<ImportedMIDILibrary, ChoiceWrite>> left;
    };
    std::shared_ptr<WriteAfter> writeAfter_;
    // The number of the newest request; a worker derives nothing for an older one.
    std::shared_ptr<std::atomic<std::uint64_t>> newestWrite_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t writeNumber_ = 0;
    // The sources of the open file and their split suggestions, found once when it opens.
    std::vector<MIDITrackChannel> noteChannels_;
    std::map<MIDITrackChannel, std::optional<std::int64_t>, SourceOrder> splitSuggestions_;
};

} // namespace tonemoor
