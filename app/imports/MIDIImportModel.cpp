/*
 * Runs the screen for importing, choosing parts of, and practising a learner's MIDI files, turning
 * each press into a change of choices, a library write and a redraw. An opened record fills the
 * choices and the practice setup, from which chain() derives the track that the audio engine and
 * the controller play. Small files are saved on the GUI thread; large ones go through a single
 * background write at a time, with at most one newer write waiting. Imports and background saves
 * hold a reservation on the controller until their result is posted back. Members are touched on
 * the GUI thread only, so workers get copies.
 */
#include "app/imports/MIDIImportModel.h"

#include "app/imports/ImportTexts.h"
#include "app/imports/MIDIImportContent.h"
#include "app/platform/Tasks.h"
#include "app/ui/toolkit/FilePanels.h"
#include "app/ui/toolkit/LibraryEvents.h"
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/engine/time/MeterTimeline.h"
#include "core/libraries/AudioSongLibrary.h"
#include "core/libraries/StandardMIDIFile.h"
#include "core/model/ContentClassification.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>
#include <fstream>

namespace tonemoor {

namespace {

// The learner-facing sentence of any failure: the system's own description when it has one.
std::string describe(const std::exception& error) {
    // A pointer cast is used because a failed match gives null instead of throwing, so any other
    // exception falls through to what().
    if (const auto* named = dynamic_cast<const Error*>(&error))
        return named->description();
    return error.what();
}

// What the learner is told to choose instead of a link: the file it points to, or, for a link
// to another link, the file at the end of them all, named, since the link's own target is no
// file to choose.
std::string insteadOfLink(const std::filesystem::path& link) {
    namespace fs = std::filesystem;
    const std::string name = link.filename().string();
    // The error_code overloads keep a broken or unreadable link from throwing; every failure on
    // the way ends in a sentence for the learner instead.
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    if (error)
        return ImportTexts::chosenLink(name);
    // A relative target counts from the folder of the link, not from the working folder: a link
    // /a/b/song.mid to ../c.mid gives /a/b/../c.mid. Without the join the next check would look at
    // the wrong place.
    const fs::path next = target.is_absolute() ? target : link.parent_path() / target;
    if (!fs::is_symlink(fs::symlink_status(next, error)))
        return ImportTexts::chosenLink(name);
    // canonical follows every remaining link and fails when the chain is broken or goes round in a
    // circle. In those cases, and when the end is a folder, no file can be named.
    const fs::path end = fs::canonical(link, error);
    if (error || !fs::is_regular_file(fs::status(end, error)))
        return ImportTexts::chosenChainOfLinks(name, std::nullopt);
    // Only a file that begins as every MIDI file does is worth choosing instead.
    std::ifstream file(end, std::ios::binary);
    std::string header(4, '\0');
    // A file shorter than four bytes fails the read, so it is treated like one with a different
    // beginning.
    if (!file.read(header.data(), static_cast<std::streamsize>(header.size())) || header != "MThd")
        return ImportTexts::chosenChainToOtherFile(name, end.string());
    return ImportTexts::chosenChainOfLinks(name, end.string());
}

// Why the chosen file could not be read. A link is refused rather than followed, as every file
// from outside is: the learner is told so in plain words, and what to choose instead.
std::string chosenFileFailure(const FilePanelOutcome& outcome) {
    // The stored exception is thrown again only to learn its type. Anything other than a refused
    // link, including no exception at all, falls through to the text the panel already supplied.
    try {
        if (outcome.failure)
            std::rethrow_exception(outcome.failure);
    } catch (const FileError& error) {
        if (error.errorCase() == FileError::Case::symbolicLink)
            return insteadOfLink(outcome.path);
    } catch (...) {
    }
    return outcome.error;
}

// The middle pitch of each source's notes (the upper of two middles), or none for a source
// with one pitch: one pass over the file.
std::map<MIDITrackChannel, std::optional<std::int64_t>, SourceOrder>
splitSuggestions(const ImportedMIDIFile& file) {
    // Both maps use the same source order, and a source gets an entry only once it has a note.
    // That is why the vectors below are never empty when minmax reads them.
    std::map<MIDITrackChannel, std::vector<std::int64_t>, SourceOrder> pitches;
    for (const ImportedMIDINote& note : file.notes)
        pitches[note.source].push_back(note.pitch);
    std::map<MIDITrackChannel, std::optional<std::int64_t>, SourceOrder> suggestions;
    for (auto& [source, values] : pitches) {
        const auto [lowest, highest] = std::ranges::minmax(values);
        if (values.size() < 2 || lowest >= highest) {
            suggestions[source] = std::nullopt;
            continue;
        }
        // nth_element puts in this place the value a full sort would, without sorting the rest.
        // For the pitches 60, 48, 72 and 55 the index is 4 / 2 = 2, and the value there is 60.
        // Repeated pitches count each time they are played, so the result leans towards the notes
        // used most.
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::ranges::nth_element(values, middle);
        suggestions[source] = *middle;
    }
    return suggestions;
}

} // namespace

// The panels pointer may be null, in which case importMIDIFile does nothing. The runner is
// replaceable so that a caller can decide where background work runs; an empty one means the
// shared pool.
MIDIImportModel::MIDIImportModel(MIDIImportInputs inputs, PracticeSessionController& controller,
                                 MIDIService& midi, FilePanels* panels, BackgroundRunner runInBackground,
                                 QObject* parent)
    : ViewModel(parent), inputs_(std::move(inputs)), controller_(&controller), midi_(&midi), panels_(panels),
      runInBackground_(std::move(runInBackground)) {
    if (!runInBackground_)
        runInBackground_ = Tasks::startOnPool;
    connect(&setup_, &MIDIPieceSetup::changed, this, &MIDIImportModel::markChanged);
}

// The counter is shared with the running worker, so it can still be read after this object has
// gone. Storing 0 makes the worker's comparison with its own number fail, and the derivation is
// skipped.
MIDIImportModel::~MIDIImportModel() {
    // No screen will show the tracks of a write still running: they are not derived.
    newestWrite_->store(0);
    saveWaitingWrite();
}

std::filesystem::path MIDIImportModel::importedFolder() const {
    return (controller_->supportRoot() / PracticeSessionController::importedLibraryFolderName)
        .lexically_normal();
}

// The library keeps a reference to the controller's clock and reads it at each use, so the result
// must not outlive that clock. Background choice writes build their own library around a fixed
// time instead.
ImportedMIDILibrary MIDIImportModel::library() const {
    Clock& clock = controller_->clock();
    return ImportedMIDILibrary(importedFolder(), [&clock] { return clock.now(); });
}

void MIDIImportModel::setIssue(std::optional<std::string> issue) {
    assign(issue_, std::move(issue));
}

// ---------------------------------------------------------------------------------------------
// Start-up and observers

void MIDIImportModel::appear() {
    // A second call must not get past here: observe() would connect everything again, and each
    // signal would then run its handler twice.
    if (appeared_)
        return;
    appeared_ = true;
    // The list comes before the first piece, because isContentCopy() answers from it.
    reloadSavedImports();
    if (inputs_.initialFileID)
        openSavedImport(*inputs_.initialFileID);
    if (controller_->libraryReady())
        controller_->flushPendingImportSaves();
    observe();
}

void MIDIImportModel::observe() {
    PracticeSessionController* controller = controller_;
    connect(controller, &PracticeSessionController::libraryReadyChanged, this, [this] {
        if (controller_->libraryReady())
            controller_->flushPendingImportSaves();
    });
    connect(controller, &PracticeSessionController::importResultRevisionChanged, this,
            &MIDIImportModel::refreshPracticeResults);
    // A restore may have replaced or dropped the open record. Opening the same identifier again
    // skips the save in openSavedImport(), so the restored choices replace those on the screen
    // instead of being overwritten by them.
    connect(&LibraryEvents::shared(), &LibraryEvents::libraryRestored, this, [this] {
        reloadSavedImports();
        if (currentSavedID_ && std::ranges::any_of(savedImports_, [&](const StoredMIDIFile& file) {
                return file.id == *currentSavedID_;
            })) {
            openSavedImport(*currentSavedID_);
        } else {
            closePiece();
        }
    });
    // Every change of connection redraws the screen, but only a lost connection during this
    // screen's own session stops the sound and the wait. Another screen's session is left alone.
    connect(midi_, &MIDIService::isConnectedChanged, this, [this] {
        markChanged();
        if (midi_->isConnected() || controller_->activeKey() != std::optional<std::string>(sessionKey))
            return;
        audio().stop(false);
        controller_->interruptImportWait();
    });
    // When the focus moves to another key, the player closes here. Otherwise it would reappear by
    // itself as soon as the focus came back.
    connect(controller, &PracticeSessionController::focusedImportKeyChanged, this, [this] {
        if (controller_->focusedImportKey() != std::optional<std::string>(sessionKey))
            assign(showingFocusedPractice_, false);
        markChanged();
    });
    // What the screen shows of the services, beyond the reactions above.
    for (auto signal :
         {&PracticeSessionController::pendingImportSavesChanged,
          &PracticeSessionController::pendingImportQueueIssueChanged,
          &PracticeSessionController::importWaitSessionChanged,
          &PracticeSessionController::importWaitWrongAttacksChanged,
          &PracticeSessionController::importWaitJudgedKeysChanged,
          &PracticeSessionController::libraryOperationChanged, &PracticeSessionController::activeKeyChanged})
        connect(controller, signal, this, &MIDIImportModel::markChanged);
    connect(&audio(), &MetronomeAudioCheck::changed, this, &MIDIImportModel::markChanged);
    connect(midi_, &MIDIService::confirmedPanelMappingChanged, this, &MIDIImportModel::markChanged);
}

// ---------------------------------------------------------------------------------------------
// Listing, opening and saving

void MIDIImportModel::reloadSavedImports() {
    // The listing is filtered locally and assigned only at the end, so a library that cannot be
    // read leaves the previous list in place beside the message.
    ImportedMIDILibrary::Listing listing;
    try {
        listing = library().list();
    } catch (const std::exception& error) {
        setIssue(ImportTexts::couldNotList + describe(error));
        return;
    }
    const auto& engineering = ContentClassification::engineeringMIDIDigests();
    std::erase_if(listing.files, [&](const StoredMIDIFile& file) {
        if (engineering.contains(file.id))
            return true;
        // Unmarked, the record may be one the learner imported before the content came.
        return file.isContentCopy() && inputs_.contentCopyIDs.contains(file.id);
    });
    assign(savedImports_, std::move(listing.files));
    LibraryEvents::shared().postLibraryChanged();
}

// An identifier known to the content still counts as the learner's own when the list holds it. The
// answer therefore depends on reloadSavedImports() having removed the marked copies from that list
// first.
bool MIDIImportModel::isContentCopy(const std::string& id) const {
    return inputs_.contentCopyIDs.contains(id) &&
           std::ranges::none_of(savedImports_, [&](const StoredMIDIFile& own) { return own.id == id; });
}

// Opens a record in two stages: everything that can report a failure is read first, and only then
// are the members replaced. A different open piece must be saved before it is left, so this may
// return with nothing opened. Opening the identifier already open skips that save and reloads the
// stored choices.
void MIDIImportModel::openSavedImport(std::string id) {
    // Only one request is remembered. If the learner picks a second and then a third piece while a
    // write runs, finishWrite() opens the third.
    if (preparing_ && currentSavedID_ && *currentSavedID_ != id) {
        // The open piece's newest choices are still being written: open the other one after.
        openAfterWrites_ = std::move(id);
        return;
    }
    if (currentSavedID_ && *currentSavedID_ != id && !saveCurrentSetup())
        return;
    ImportedMIDILibrary::Loaded loaded;
    try {
        loaded = library().load(id);
    } catch (const std::exception& error) {
        setIssue(ImportTexts::couldNotReopen + describe(error));
        return;
    }
    const std::optional<std::string> previousID = std::exchange(currentSavedID_, std::nullopt);
    std::optional<AudioTranscriptionRevision> revision;
    try {
        revision = AudioSongLibrary(importedFolder()).revisionForMIDI(id);
    } catch (const std::exception& error) {
        // The piece on the screen is still the one before, and its choices are still saved
        // under its own identifier: keep it open rather than leaving edits that save nowhere.
        currentSavedID_ = previousID;
        setIssue(ImportTexts::couldNotReopen + describe(error));
        return;
    }
    // The revision is set before setup_.restore(), which is told through needsTimingReview()
    // whether this piece still needs its timing reviewed.
    audioRevision_ = std::move(revision);
    // Each opening makes a new object, even for the same record. finishWrite() compares this
    // pointer, so a write begun before a reload is not taken for one of the piece now shown.
    imported_ = std::make_shared<const ImportedMIDIFile>(std::move(loaded.file));
    // The channels have to be known before the stored choices are read, since fromStored() matches
    // the choices against them.
    noteChannels_ = imported_->noteChannels();
    splitSuggestions_ = splitSuggestions(*imported_);
    fileName_ = loaded.metadata.originalName;
    choices_ = PieceChoices::fromStored(loaded.metadata.partChoices, noteChannels_);
    setup_.restore(loaded.metadata, needsTimingReview());
    practiceResults_ = loaded.metadata.practiceResults.value_or(std::vector<ImportedPracticeResult>{});
    setup_.setSelectedStartBeat(std::nullopt);
    // A stored hand choice the arranged piece no longer offers falls back to both hands.
    const std::vector<PracticePart>& offered = chain().availableParts();
    if (chain().baseTrack() && std::ranges::find(offered, setup_.practicePart()) == offered.end())
        setup_.setPracticePart(PracticePart::both);
    currentSavedID_ = std::move(id);
    // Taken after the fallback to both hands, so the fallback alone does not look like an unsaved
    // change to saveCurrentSetup().
    rememberSaved();
    audio().stop(false);
    issue_.reset();
    markChanged();
}

// Clears what belongs to the piece but leaves a running write alone. That write holds its own
// share of the file, and finishWrite() finds that no piece matches it and shows nothing of its
// result.
void MIDIImportModel::closePiece() {
    currentSavedID_.reset();
    imported_.reset();
    noteChannels_.clear();
    splitSuggestions_.clear();
    fileName_.reset();
    audioRevision_.reset();
    choices_ = {};
    practiceResults_.clear();
    showingFocusedPractice_ = false;
    markChanged();
}

void MIDIImportModel::refreshPracticeResults() {
    reloadSavedImports();
    if (!currentSavedID_)
        return;
    try {
        // The record is read by its identifier because the list leaves out marked content copies,
        // whose results are shown here as well.
        const StoredMIDIFile record = library().metadata(*currentSavedID_);
        assign(practiceResults_, record.practiceResults.value_or(std::vector<ImportedPracticeResult>{}));
    } catch (const std::exception&) {
        // The old list stays: a result that cannot be read back is still saved.
    }
}

// These three members are what the screen returns to when a write is refused or fails. They must
// change only when the choices are known to be in the library.
void MIDIImportModel::rememberSaved() {
    savedChoices_ = choices_;
    savedMode_ = setup_.arrangementMode();
    savedPractice_ = setup_.savedChoices();
}

// The practice part returns together with the parts because savePartChoices() sets it to both
// hands before it writes. Restoring the parts alone would leave that side effect on the screen.
void MIDIImportModel::showSavedPartChoices() {
    choices_ = savedChoices_;
    setup_.setArrangementMode(savedMode_);
    setup_.setPracticePart(savedPractice_.part);
    markChanged();
}

// Puts back only the practice setup. After a failed write of the parts, showSavedPartChoices() has
// to run as well.
void MIDIImportModel::showSavedPracticeChoices() {
    setup_.restoreSaved(savedPractice_);
    markChanged();
}

// Saves the roles, hands, split pitches and arrangement mode already changed on the screen. While
// the library is busy the change is undone, and with no open piece it stays on the screen unsaved.
// A large file only gets its write started here, and the outcome arrives in finishWrite().
void MIDIImportModel::savePartChoices() {
    if (libraryBusy()) {
        // Nothing may be written now; the screen keeps showing what is saved.
        showSavedPartChoices();
        return;
    }
    audio().stop(false);
    if (!currentSavedID_ || !imported_)
        return;
    // A changed part can change which hands the arrangement offers, so the earlier hand choice is
    // dropped before the setup is written.
    setup_.setPracticePart(PracticePart::both);
    if (writesInBackground()) {
        writeInBackground(ChoiceWrite::Kind::parts, ImportTexts::couldNotSaveParts);
        return;
    }
    if (!writeSetup(ImportTexts::couldNotSaveParts))
        return;
    setIssue(std::nullopt);
}

// True means that nothing on the screen is unsaved, which includes having no piece open. False
// covers a busy library, a failed write and also a background write that has only just started, so
// callers must not go on as if the setup were stored.
bool MIDIImportModel::saveCurrentSetup() {
    if (libraryBusy())
        return false;
    if (!currentSavedID_ || !imported_)
        return true;
    if (writesInBackground()) {
        // Every choice on this file is written as it is made: the setup is saved when the
        // last write is done and nothing has changed since.
        if (preparing_)
            return false;
        if (choices_ == savedChoices_ && setup_.arrangementMode() == savedMode_ &&
            setup_.savedChoices() == savedPractice_)
            return true;
        writeInBackground(ChoiceWrite::Kind::parts, ImportTexts::couldNotSaveSetup);
        return false;
    }
    if (!writeSetup(ImportTexts::couldNotSaveSetup))
        return false;
    setIssue(std::nullopt);
    return true;
}

// Needs an open piece, since the identifier is used unchecked. On failure the screen goes back to
// the last saved choices and the message says so; on success the remembered choices move forward
// only after the library call has returned.
bool MIDIImportModel::writeSetup(const char* failurePrefix) {
    // The part choices and the practice choices in one write: a changed part changes the
    // arrangement, and both receipts belong to the new one.
    const SavedPracticeChoices practice = setup_.savedChoices();
    try {
        library().setPartChoicesAndPracticeSettings(
            choices_.stored(noteChannels_), setup_.arrangementMode(), practice.startBar, practice.endBar,
            practice.speed, practice.part, practice.mode, *currentSavedID_, imported_.get());
    } catch (const std::exception& error) {
        showSavedPartChoices();
        showSavedPracticeChoices();
        setIssue(failurePrefix + describe(error) + ImportTexts::keptPrevious);
        return false;
    }
    savedChoices_ = choices_;
    savedMode_ = setup_.arrangementMode();
    savedPractice_ = practice;
    refreshSavedRecord(*currentSavedID_);
    return true;
}

// A record missing from the list, as a content copy is, or one that cannot be read, falls back to
// the full reload. Both ways announce the change to the rest of the application.
void MIDIImportModel::refreshSavedRecord(const std::string& id) {
    // Only this record changed: read it alone rather than the whole library.
    try {
        StoredMIDIFile record = library().metadata(id);
        const auto listed = std::ranges::find(savedImports_, id, &StoredMIDIFile::id);
        if (listed != savedImports_.end()) {
            *listed = std::move(record);
            markChanged();
            LibraryEvents::shared().postLibraryChanged();
            return;
        }
    } catch (const std::exception&) {
    }
    reloadSavedImports();
}

// Writes the range, speed, part and session mode without the part choices. The remembered practice
// setup moves forward only once the write succeeds; otherwise the screen shows the previous one
// again.
void MIDIImportModel::savePracticeChoices() {
    if (libraryBusy()) {
        showSavedPracticeChoices();
        return;
    }
    if (!currentSavedID_)
        return;
    if (writesInBackground()) {
        writeInBackground(ChoiceWrite::Kind::practice, ImportTexts::couldNotSaveChoices);
        return;
    }
    const SavedPracticeChoices practice = setup_.savedChoices();
    try {
        library().savePracticeSettings(practice.startBar, practice.endBar, practice.speed, practice.part,
                                       practice.mode, *currentSavedID_, imported_.get());
    } catch (const std::exception& error) {
        showSavedPracticeChoices();
        setIssue(ImportTexts::couldNotSaveChoices + describe(error) + ImportTexts::keptPrevious);
        return;
    }
    savedPractice_ = practice;
    setIssue(std::nullopt);
}

void MIDIImportModel::retryResultSaves() {
    controller_->flushPendingImportSaves();
}

// ---------------------------------------------------------------------------------------------
// Choices of a large file, written and derived off the GUI thread

bool MIDIImportModel::writesInBackground() const {
    // A file with exactly the limit is still written inline; one note more sends it to the
    // background.
    return imported_ && imported_->notes.size() > inlineNoteLimit;
}

// Takes a snapshot of everything the worker will need and either starts it or leaves it waiting.
// With several quick changes the first runs, the last waits and those between are never written
// separately, because each snapshot holds all the choices made so far.
void MIDIImportModel::writeInBackground(ChoiceWrite::Kind kind, const char* failurePrefix) {
    if (!currentSavedID_ || !imported_) {
        // Without a piece there is nothing to derive, so the screen is preparing only for as long
        // as an earlier write is still running.
        assign(preparing_, writeRunning_);
        return;
    }
    ChoiceWrite write;
    write.kind = kind;
    write.failurePrefix = failurePrefix;
    write.number = ++writeNumber_;
    write.id = *currentSavedID_;
    // The write shares ownership of the file, so closing or replacing the piece cannot free it
    // under the worker.
    write.file = imported_;
    if (inputs_.curatedPiece)
        write.curatedTrack = inputs_.curatedPiece->track;
    write.choices = choices_;
    write.mode = setup_.arrangementMode();
    write.practice = setup_.savedChoices();
    write.wholePiece = setup_.wholePiece();
    write.selectedBar = setup_.selectedBar();
    write.selectedEndBar = setup_.selectedEndBar();
    // Publishing the number tells a running worker that its tracks are out of date before it
    // spends time deriving them.
    newestWrite_->store(write.number);
    // From here chain() keeps handing out the tracks it already has, until finishWrite() clears
    // the flag.
    assign(preparing_, true);
    if (!writeRunning_) {
        startWrite(std::move(write));
        return;
    }
    // The waiting write is replaced by this newer one, which writes everything it would have.
    if (waitingWrite_ && waitingWrite_->kind > write.kind) {
        // The kinds are compared by how much they write, and the larger one wins. If a parts write
        // is waiting and the learner then changes the speed, the merged write is still a parts
        // write, with the new speed and the failure text for parts.
        write.kind = waitingWrite_->kind;
        write.failurePrefix = waitingWrite_->failurePrefix;
    }
    waitingWrite_ = std::move(write);
}

// Must be called only when no write is running. It takes the reservation, hands copies to a worker
// and returns at once; the worker saves, derives the tracks if they are still wanted, and posts
// back to finishWrite().
void MIDIImportModel::startWrite(ChoiceWrite write) {
    const bool writes = write.kind != ChoiceWrite::Kind::deriveOnly;
    // The reservation keeps a restore or a backup from changing the library under the write.
    if (writes && !controller_->beginResultSave()) {
        // The refused choice is undone, and the tracks then have to be derived for the saved
        // choices. This calls back into startWrite() just once, since a write that only derives
        // needs no reservation and cannot be refused.
        showSavedPartChoices();
        showSavedPracticeChoices();
        writeInBackground(ChoiceWrite::Kind::deriveOnly, "");
        return;
    }
    writeRunning_ = true;
    // Receipts carry the time of the choice; the worker does not read the screen's clock.
    const Instant now = controller_->clock().now();
    const ImportedMIDILibrary target(importedFolder(), [now] { return now; });
    QPointer<MIDIImportModel> self(this);
    QPointer<PracticeSessionController> controller = controller_;
    // Each write gets its own meeting point with the destructor: a mutex, a place for one last
    // write, and a flag saying that the worker has already looked there.
    writeAfter_ = std::make_shared<WriteAfter>();
    // The worker captures no plain pointer to the model. The guarded pointers are only carried
    // through it and are tested back on the GUI thread, where the objects they point to live.
    runInBackground_([self, controller, target, write = std::move(write), newest = newestWrite_, writes,
                      after = writeAfter_] {
        std::optional<std::string> failure = writeChoices(target, write);
        std::optional<std::pair<ImportedMIDILibrary, ChoiceWrite>> left;
        {
            // Setting the flag and taking the write happen under one lock. The destructor
            // therefore either leaves its write in time to be taken here or sees the flag and
            // starts a worker itself; the write cannot fall between the two.
            const std::lock_guard lock(after->mutex);
            after->looked = true;
            left = std::move(after->left);
        }
        if (left) {
            // What this write failed to save was still on the screen: the newer write saves it too.
            if (failure && write.kind > left->second.kind)
                left->second.kind = write.kind;
            // This result is dropped, as a write is left here only by a model being destroyed and
            // no screen remains to show a failure.
            writeChoices(left->first, left->second);
        }
        // The write left behind brought a reservation of its own from saveWaitingWrite(). A saving
        // write followed by one gives 1 + 1 = 2 to release, while a write that only derives
        // followed by one gives 0 + 1 = 1.
        const int reservations = (writes ? 1 : 0) + (left ? 1 : 0);
        // A newer choice makes these tracks stale before they are shown: spare deriving them.
        std::shared_ptr<PracticeChain> derived;
        if (!failure && newest->load() == write.number) {
            // A separate chain is filled so that the one on the screen is never touched from a
            // worker. Its inputs mirror those in chain(); an input added to one must be added to
            // the other, or the tracks taken over would not match the choices.
            derived = std::make_shared<PracticeChain>();
            derived->setPiece(write.file, write.curatedTrack);
            derived->setChoices(write.choices);
            derived->setArrangementMode(write.mode);
            derived->setPart(write.practice.part);
            derived->setRange(write.wholePiece, write.selectedBar, write.selectedEndBar);
            derived->prepare();
        }
        // Posting to the application object and not to the model lets the reservations be released
        // even after the screen has closed. They are released before finishWrite(), which may ask
        // for a new one for the waiting write.
        Tasks::post(QCoreApplication::instance(), [self, controller, write, failure = std::move(failure),
                                                   derived = std::move(derived), reservations]() mutable {
            // Like an import's, the reservations belong to the writes, not to the screen.
            for (int i = 0; controller && i < reservations; ++i)
                controller->endResultSave();
            if (self)
                self->finishWrite(write, std::move(failure), std::move(derived));
        });
    });
}

// Runs on a worker and uses nothing but its arguments, which is why the channels are read from the
// file in the write. Failures are returned as text so that no standard exception leaves the
// worker. A write that only derives touches no record and counts as a success.
std::optional<std::string> MIDIImportModel::writeChoices(const ImportedMIDILibrary& target,
                                                         const ChoiceWrite& write) {
    try {
        const SavedPracticeChoices& practice = write.practice;
        if (write.kind == ChoiceWrite::Kind::parts)
            target.setPartChoicesAndPracticeSettings(
                write.choices.stored(write.file->noteChannels()), write.mode, practice.startBar,
                practice.endBar, practice.speed, practice.part, practice.mode, write.id, write.file.get());
        else if (write.kind == ChoiceWrite::Kind::practice)
            target.savePracticeSettings(practice.startBar, practice.endBar, practice.speed, practice.part,
                                        practice.mode, write.id, write.file.get());
    } catch (const std::exception& error) {
        return describe(error);
    }
    return std::nullopt;
}

// Hands the last unsaved choice to whoever can still write it when the model goes away. A waiting
// write exists only behind a running one, so it normally goes to that worker. If the reservation
// is refused, the waiting choice is dropped.
void MIDIImportModel::saveWaitingWrite() {
    if (!waitingWrite_ || waitingWrite_->kind == ChoiceWrite::Kind::deriveOnly || !writeAfter_ ||
        !controller_)
        return;
    // As for any choice, nothing is written while a backup or a restore runs.
    if (!controller_->beginResultSave())
        return;
    // The time is read now, while the clock is at hand, and frozen into the library that the
    // worker will use.
    const Instant now = controller_->clock().now();
    std::pair<ImportedMIDILibrary, ChoiceWrite> left(
        ImportedMIDILibrary(importedFolder(), [now] { return now; }), std::move(*waitingWrite_));
    {
        const std::lock_guard lock(writeAfter_->mutex);
        // The worker raises the flag only after its own save is finished, so in both cases the
        // older choices reach the library before these newer ones.
        if (!writeAfter_->looked) {
            // The reservation taken above travels with the write, and the worker counts it among
            // those it releases.
            writeAfter_->left = std::move(left);
            return;
        }
    }
    // The running write is done, its news on the way to a screen that has gone: this one
    // follows it on a worker of its own.
    QPointer<PracticeSessionController> controller = controller_;
    runInBackground_([controller, left = std::move(left)] {
        writeChoices(left.first, left.second);
        Tasks::post(QCoreApplication::instance(), [controller] {
            if (controller)
                controller->endResultSave();
        });
    });
}

// Back on the GUI thread, settles one write in a fixed order: record what was saved, start the
// waiting write if there is one, otherwise report a failure or show the new tracks, and last of
// all open a piece that was waiting.
void MIDIImportModel::finishWrite(const ChoiceWrite& write, std::optional<std::string> failure,
                                  std::shared_ptr<PracticeChain> derived) {
    writeRunning_ = false;
    // Both tests are needed: the identifier rules out another piece, and the pointer rules out an
    // earlier loading of the same record, whose choices are no longer those on the screen.
    const bool samePiece = write.id == currentSavedID_ && write.file == imported_;
    if (!failure && write.kind != ChoiceWrite::Kind::deriveOnly && samePiece) {
        // Writes run one at a time in the order chosen: the last one done is what is saved.
        if (write.kind == ChoiceWrite::Kind::parts) {
            savedChoices_ = write.choices;
            savedMode_ = write.mode;
        }
        savedPractice_ = write.practice;
        refreshSavedRecord(write.id);
    }
    if (waitingWrite_) {
        // The waiting place is emptied before the next write starts, because startWrite() can go
        // back through writeInBackground(), which looks at it.
        ChoiceWrite next = *std::exchange(waitingWrite_, std::nullopt);
        // What this write failed to save is still on the screen: the next one saves it too.
        if (failure && write.kind > next.kind) {
            next.kind = write.kind;
            next.failurePrefix = write.failurePrefix;
        }
        // Returning here keeps the screen preparing, and a piece waiting to be opened keeps
        // waiting. The tracks of the finished write are dropped, as they belong to older choices.
        startWrite(std::move(next));
        return;
    }
    if (failure)
        openAfterWrites_.reset(); // the other piece opens only once this one's choices are saved
    // Reached only when no newer write can carry the lost choices. If the learner has moved to
    // another piece, its screen is neither reverted nor given a message about this one.
    if (failure && samePiece) {
        showSavedPartChoices();
        showSavedPracticeChoices();
        setIssue(write.failurePrefix + *failure + ImportTexts::keptPrevious);
        // The tracks shown must be those of the saved choices again.
        writeInBackground(ChoiceWrite::Kind::deriveOnly, "");
        return;
    }
    // The tracks are missing when the write failed or a newer choice overtook it. They must be in
    // place before the preparing flag is cleared, or the first call of chain() would derive them
    // again on the GUI thread.
    if (derived && samePiece) {
        chain_.takeOver(*derived);
        // The tracks replaced may be large: they are freed on a worker.
        runInBackground_([stale = std::move(derived)] {});
    }
    // A write that only derives follows a failed or refused choice, so it must not wipe away the
    // message about that failure.
    if (write.kind != ChoiceWrite::Kind::deriveOnly && samePiece)
        setIssue(std::nullopt);
    // Cleared before the waiting piece is opened; with the flag still set, openSavedImport() would
    // merely put the request off again.
    assign(preparing_, false);
    markChanged();
    if (openAfterWrites_) {
        // The request is taken out before it is used, so it cannot be carried out a second time
        // after a later write.
        std::string id = *std::exchange(openAfterWrites_, std::nullopt);
        if (!failure)
            openSavedImport(std::move(id));
    }
}

// ---------------------------------------------------------------------------------------------
// Part choices

std::optional<NoteHand> MIDIImportModel::hand(const MIDITrackChannel& source) const {
    const auto found = choices_.hands.find(source);
    return found == choices_.hands.end() ? std::nullopt : std::optional(found->second);
}

// The fallback is a value to display and is not stored. A source has a split only when choices_
// holds an entry for it.
std::int64_t MIDIImportModel::splitPitch(const MIDITrackChannel& source) const {
    const auto found = choices_.splitPitches.find(source);
    return found == choices_.splitPitches.end() ? shownSplitPitch : found->second;
}

// This and the following setters change the choice first and save afterwards. If the save is
// refused or fails, the saving code puts the previous choices back, so nothing has to be undone
// here.
void MIDIImportModel::setRole(const MIDITrackChannel& source, ImportedPartRole role) {
    choices_.roles[source] = role;
    markChanged();
    savePartChoices();
}

// Giving a source to one hand removes its split pitch, since the two answer the same question.
// Clearing the hand does not bring an earlier split back.
void MIDIImportModel::setHand(const MIDITrackChannel& source, std::optional<NoteHand> hand) {
    if (hand) {
        choices_.hands[source] = *hand;
        choices_.splitPitches.erase(source);
    } else {
        choices_.hands.erase(source);
    }
    markChanged();
    savePartChoices();
}

void MIDIImportModel::setSplitPitch(const MIDITrackChannel& source, std::int64_t pitch) {
    choices_.splitPitches[source] = pitch;
    markChanged();
    savePartChoices();
}

// With no suggestion, as for a source that plays a single pitch, both the split and the hand are
// removed and the source is left without either choice.
void MIDIImportModel::applySplitSuggestion(const MIDITrackChannel& source) {
    if (const auto suggestion = suggestedSplitPitch(source))
        choices_.splitPitches[source] = *suggestion;
    else
        choices_.splitPitches.erase(source);
    choices_.hands.erase(source);
    markChanged();
    savePartChoices();
}

void MIDIImportModel::useOneHand(const MIDITrackChannel& source) {
    choices_.splitPitches.erase(source);
    markChanged();
    savePartChoices();
}

// A source without notes and a source with a single pitch both come back as no suggestion.
std::optional<std::int64_t> MIDIImportModel::suggestedSplitPitch(const MIDITrackChannel& source) const {
    const auto found = splitSuggestions_.find(source);
    return found == splitSuggestions_.end() ? std::nullopt : found->second;
}

// ---------------------------------------------------------------------------------------------
// Practice choices

void MIDIImportModel::chooseArrangementMode(ArrangementMode mode) {
    setup_.setArrangementMode(mode);
    setup_.setPracticePart(PracticePart::both);
    savePartChoices();
}

// A passage cannot be chosen until the timing of a transcribed piece has been reviewed, while the
// whole piece always can. Looping belongs to a passage, so choosing the whole piece turns it off.
void MIDIImportModel::chooseWholePiece(bool wholePiece) {
    if (!wholePiece && needsTimingReview())
        return;
    setup_.setWholePiece(wholePiece);
    // The start beat is counted from the beginning of the chosen range. Kept across a change of
    // range, it would point to a different place in the music.
    setup_.setSelectedStartBeat(std::nullopt);
    if (wholePiece)
        setup_.setLoopBar(false);
    savePracticeChoices();
}

void MIDIImportModel::chooseFromBar(std::int64_t bar) {
    setup_.setSelectedBar(bar);
    setup_.setSelectedStartBeat(std::nullopt);
    // The end follows when the start passes it: with bars 2 to 4 chosen, starting from bar 9 gives
    // 9 to 9 rather than a range that runs backwards.
    if (setup_.selectedEndBar() < bar)
        setup_.setSelectedEndBar(bar);
    savePracticeChoices();
}

void MIDIImportModel::chooseThroughBar(std::int64_t bar) {
    setup_.setSelectedEndBar(bar);
    setup_.setSelectedStartBeat(std::nullopt);
    savePracticeChoices();
}

// The start beat is kept here, unlike in the other practice choices, because a position in beats
// does not depend on the speed.
void MIDIImportModel::chooseSpeed(double speed) {
    setup_.setSpeed(speed);
    savePracticeChoices();
}

// Until the timing has been reviewed only learn mode can be chosen, since the other modes judge
// the player against that timing.
void MIDIImportModel::chooseSessionMode(AssessmentMode mode) {
    if (mode != AssessmentMode::learn && needsTimingReview())
        return;
    setup_.setSessionMode(mode);
    setup_.setSelectedStartBeat(std::nullopt);
    savePracticeChoices();
}

void MIDIImportModel::choosePracticePart(PracticePart part) {
    setup_.setPracticePart(part);
    setup_.setSelectedStartBeat(std::nullopt);
    savePracticeChoices();
}

// Each remedy goes through the same methods as a choice made by hand, so saving, undoing and
// messages work alike. The passage sets all its values first and saves once, which avoids writing
// a half-changed range.
void MIDIImportModel::applyRemedy(const ArrangementRemedy& remedy) {
    switch (remedy.kind) {
    case ArrangementRemedy::Kind::arrangementMode:
        chooseArrangementMode(remedy.mode);
        return;
    case ArrangementRemedy::Kind::protectPart:
        setRole(remedy.source, ImportedPartRole::melody);
        return;
    case ArrangementRemedy::Kind::shareMainPart:
        setRole(remedy.source, ImportedPartRole::support);
        return;
    case ArrangementRemedy::Kind::split:
        setSplitPitch(remedy.source, remedy.splitPitch);
        return;
    case ArrangementRemedy::Kind::passage:
        setup_.setWholePiece(false);
        setup_.setSelectedBar(remedy.startBar);
        setup_.setSelectedEndBar(remedy.endBar);
        setup_.setSelectedStartBeat(std::nullopt);
        savePracticeChoices();
        return;
    }
}

// The setup is saved first so that the review is recorded for an arrangement the library already
// knows. While a large file is still being written, saveCurrentSetup() returns false and nothing
// is recorded.
void MIDIImportModel::confirmRangeReviewed() {
    if (!saveCurrentSetup() || !currentSavedID_)
        return;
    const std::optional<std::string>& id = chain().arrangementID();
    if (!id)
        return;
    try {
        library().recordRangeReviewed(*currentSavedID_, *id);
    } catch (const std::exception& error) {
        setIssue(describe(error));
        return;
    }
    setIssue(std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Derived values

PracticeChain& MIDIImportModel::chain() {
    // While a worker derives the tracks of the newest choices, the chain keeps those of the
    // choices before: deriving them here would hold the screen for as long.
    if (preparing_)
        return chain_;
    chain_.setPiece(imported_,
                    inputs_.curatedPiece ? std::optional(inputs_.curatedPiece->track) : std::nullopt);
    chain_.setChoices(choices_);
    chain_.setArrangementMode(setup_.arrangementMode());
    chain_.setPart(setup_.practicePart());
    chain_.setRange(setup_.wholePiece(), setup_.selectedBar(), setup_.selectedEndBar());
    return chain_;
}

// Concerns only pieces that came from an audio transcription; a plain MIDI import has no revision
// and never asks for a review.
bool MIDIImportModel::needsTimingReview() const {
    return audioRevision_ && !audioRevision_->reviewedBPM;
}

// A session in progress is shown first. Without one, learn mode builds a fresh session from the
// selected track, so the screen can show what is expected before practice starts.
std::optional<WaitForNotesSession> MIDIImportModel::displayedWaitSession() {
    if (controller_->importWaitSession())
        return controller_->importWaitSession();
    if (setup_.sessionMode() != AssessmentMode::learn)
        return std::nullopt;
    const auto& track = selectedPracticeTrack();
    if (!track)
        return std::nullopt;
    return WaitForNotesSession::make(*track, std::nullopt, ChordPitchPolicy::exactVoicing, std::nullopt);
}

AssessmentProfileDefinition MIDIImportModel::defaultProfile(AssessmentMode mode) {
    const bool perform = mode == AssessmentMode::perform;
    AssessmentProfileDefinition profile;
    profile.id = "import_" + std::string(toRaw(mode));
    profile.mode = mode;
    profile.onsetToleranceBeats = perform ? 0.2 : 0.3;
    profile.passAccuracy = perform ? 0.85 : 0.7;
    profile.minimumTempoBPM = 11;
    profile.maximumTempoBPM = 280;
    return profile;
}

// Returns nothing for the learner's own files, and the caller then uses defaultProfile(). For a
// curated piece the stored profile is copied, given the chosen mode, stripped of its velocity and
// chord limits, and fitted to what will be played.
std::optional<AssessmentProfileDefinition> MIDIImportModel::sessionProfile(const TrackDefinition& track,
                                                                           double startBeat) {
    if (!inputs_.curatedPiece)
        return std::nullopt;
    AssessmentProfileDefinition profile = inputs_.curatedPiece->profile;
    profile.mode = setup_.sessionMode();
    profile.velocityTolerance.reset();
    profile.chordPitchPolicy.reset();
    profile.chordSpreadToleranceBeats.reset();
    profile.minimumChordOverlapBeats.reset();
    if (startBeat > 0 && !track.sections.empty()) {
        // The latest end among all sections is used, whatever their order: from beat 16, with
        // sections ending at 48 and 32, the excerpt runs from 16 to 48. If no excerpt can be made,
        // the rules below apply to the whole track.
        const double end = std::ranges::max(track.sections, {}, &TrackSection::endBeat).endBeat;
        if (const auto excerpt = PracticeExcerpt::excerpt(track, 1, false, startBeat, end, 1.0))
            return profile.adaptedToTrack(*excerpt);
    }
    // Only the complete piece with both hands keeps the profile unadapted; a passage or a single
    // hand is fitted to its own track.
    if (setup_.wholePiece() && setup_.practicePart() == PracticePart::both)
        return profile;
    return profile.adaptedToTrack(track);
}

// ---------------------------------------------------------------------------------------------
// Listening and practice

void MIDIImportModel::playTrackOnMac(const TrackDefinition& track) {
    audio().start(track, std::nullopt, true, true, false, {}, 1.0, 0);
}

void MIDIImportModel::stopMacPlayback() {
    audio().stop(false);
}

// Settles in order whether a timed take may start at all, whether it is only a loop to listen to,
// and whether its result could be filed. Only a take that passes all three is scored and
// registered as an attempt.
void MIDIImportModel::startTimedPractice(const TrackDefinition& track) {
    if (needsTimingReview()) {
        setup_.setSessionMode(AssessmentMode::learn);
        setIssue(std::string(ImportTexts::reviewTimingFirst));
        return;
    }
    const double startBeat = setup_.selectedStartBeat().value_or(0);
    if (!midi_->isConnected() && setup_.loopBar()) {
        // Without the A50 nothing can be played or scored: the computer loops the passage.
        audio().start(track, std::nullopt, true, true, true, {}, setup_.speed(), startBeat);
        return;
    }
    // The context is built before any sound starts, so a take whose result could not be tied to a
    // file and an arrangement never begins.
    const std::optional<ImportedPracticeContext> context = timedContext(track, startBeat);
    if (!context)
        return;
    const AssessmentProfileDefinition profile =
        sessionProfile(track, startBeat).value_or(defaultProfile(setup_.sessionMode()));
    audio().start(track, profile, true, false, setup_.loopBar(), {}, setup_.speed(), startBeat);
    controller_->registerImportAttempt(*context);
}

// Describes what a take covers, for storing its result. It gives nothing when the piece is not
// saved or has no arrangement.
std::optional<ImportedPracticeContext> MIDIImportModel::timedContext(const TrackDefinition& track,
                                                                     double startBeat) {
    const std::optional<std::string> arrangementID = chain().arrangementID();
    if (!currentSavedID_ || !chain().baseTrack() || !arrangementID)
        return std::nullopt;
    // The bar the take starts in, counted in the bars of the whole piece.
    std::int64_t offset = 1;
    if (const auto meter = MeterTimeline::make(track))
        if (const auto position = meter->position(startBeat))
            offset = position->barNumber;
    // The excerpt counts its bars from 1, so one is subtracted when the two are added. For a
    // passage from bar 9 to 16 with a start beat in the excerpt's third bar, the take is filed as
    // 9 + 3 - 1 = 11 to 16.
    const std::int64_t firstBar = setup_.wholePiece() ? 1 : setup_.selectedBar();
    ImportedPracticeContext context;
    context.fileID = *currentSavedID_;
    context.arrangementID = *arrangementID;
    // The bars stay unset only for the whole piece from its beginning. The whole piece started
    // later is filed from that bar to the last one.
    if (!(setup_.wholePiece() && startBeat == 0)) {
        context.startBar = firstBar + offset - 1;
        context.endBar = setup_.wholePiece() ? chain().bars().count() : setup_.selectedEndBar();
    }
    context.speed = setup_.speed();
    context.part = setup_.practicePart();
    context.mode = setup_.sessionMode();
    return context;
}

// Always covers the whole chosen range, since waiting practice does not use the selected start
// beat. The mode is fixed to learn for the same reason that openPlayer() calls this only in learn
// mode.
void MIDIImportModel::startWaitPractice(bool restart) {
    const std::optional<std::string> arrangementID = chain().arrangementID();
    const auto& track = selectedPracticeTrack();
    if (!currentSavedID_ || !chain().baseTrack() || !arrangementID || !track)
        return;
    ImportedPracticeContext context;
    context.fileID = *currentSavedID_;
    context.arrangementID = *arrangementID;
    if (!setup_.wholePiece()) {
        context.startBar = setup_.selectedBar();
        context.endBar = setup_.selectedEndBar();
    }
    context.speed = setup_.speed();
    context.part = setup_.practicePart();
    context.mode = AssessmentMode::learn;
    controller_->startImportWait(*track, context, restart);
}

// ---------------------------------------------------------------------------------------------
// The focused player

bool MIDIImportModel::showsFocusedPractice() {
    return showingFocusedPractice_ &&
           controller_->focusedImportKey() == std::optional<std::string>(sessionKey) &&
           selectedPracticeTrack().has_value();
}

// Nothing opens until the setup is saved, so that results are filed under an arrangement the
// library holds. The focus is taken before the player is shown, because showsFocusedPractice()
// needs both.
void MIDIImportModel::openPlayer() {
    if (!saveCurrentSetup())
        return;
    controller_->focusImport(sessionKey);
    if (setup_.sessionMode() == AssessmentMode::learn)
        startWaitPractice(false);
    assign(showingFocusedPractice_, true);
}

void MIDIImportModel::closeFocusedPractice() {
    controller_->stopPractice();
    assign(showingFocusedPractice_, false);
}

// One button serves every state, so the order of the tests decides its meaning. Results waiting to
// be saved come first, then an engine that is preparing, then a stopped, paused or running one.
void MIDIImportModel::runPrimaryAction() {
    const auto& track = selectedPracticeTrack();
    if (!track)
        return;
    MetronomeAudioCheck& engine = audio();
    const bool learn = setup_.sessionMode() == AssessmentMode::learn;
    if (!controller_->pendingImportSaves().empty()) {
        retryResultSaves();
    } else if (engine.isPreparing()) {
        engine.stop(false);
    } else if (!engine.isRunning()) {
        if (learn)
            engine.start(*track, std::nullopt, false, true, false, {}, setup_.speed(), 0);
        else
            startTimedPractice(*track);
    } else if (engine.isPaused()) {
        // The title reads "Resume" in every mode, so the press resumes a paused example too.
        engine.resume();
    } else if (learn) {
        engine.stop(false);
    } else if (engine.currentBeat()) {
        // Pausing needs a current beat to resume from; a timed take without one is stopped by the
        // last branch instead.
        engine.pause();
    } else {
        engine.stop(false);
    }
}

// runPrimaryAction() does not check whether the action is allowed, so the key applies the enabling
// rule itself before it calls it.
void MIDIImportModel::primaryKeyAction() {
    const MetronomeAudioCheck& engine = audio();
    if (MIDIImportContent::primaryEnabled(!controller_->pendingImportSaves().empty(),
                                          {engine.isRunning(), engine.isPaused(), engine.isPreparing()},
                                          setup_.sessionMode(), setup_.loopBar(), midi_->isConnected(),
                                          midi_->confirmedPanelMapping().has_value()))
        runPrimaryAction();
}

// While the engine is preparing, or has no current beat, there is no position to hold, and the key
// stops it instead.
void MIDIImportModel::pauseKeyAction() {
    MetronomeAudioCheck& engine = audio();
    if (!engine.isPreparing() && engine.currentBeat())
        engine.pause();
    else
        engine.stop(false);
}

void MIDIImportModel::restartPractice() {
    audio().stop(true);
    if (setup_.sessionMode() == AssessmentMode::learn) {
        startWaitPractice(true);
    } else if (const auto& track = selectedPracticeTrack()) {
        // The copy is independent of the chain, which startTimedPractice() asks again while it
        // still uses the track.
        const TrackDefinition excerpt = *track;
        startTimedPractice(excerpt);
    }
}

void MIDIImportModel::listenOnMac() {
    if (const auto& track = selectedPracticeTrack())
        audio().start(*track, std::nullopt, true, true, false, {}, setup_.speed(),
                      setup_.selectedStartBeat().value_or(0));
}

// Refused while something plays and for the whole piece, which matches chooseWholePiece() turning
// the loop off. No library write follows from it.
void MIDIImportModel::setLoopBar(bool loop) {
    if (audio().isRunning() || setup_.wholePiece())
        return;
    setup_.setLoopBar(loop);
}

void MIDIImportModel::changePracticeChoices() {
    audio().stop(false);
    assign(showingFocusedPractice_, false);
}

// ---------------------------------------------------------------------------------------------
// The page

void MIDIImportModel::toggleConnection() {
    assign(showingConnection_, !showingConnection_);
}

void MIDIImportModel::setPracticeMapping(const A50PanelMapping& mapping) {
    assign(practiceMapping_, mapping);
}

void MIDIImportModel::rescanMIDI() {
    midi_->refreshSources();
}

// The mapping picked on the page stays a draft in this model until it is confirmed, and without a
// connection it is not passed on.
void MIDIImportModel::confirmLayout() {
    if (midi_->isConnected())
        midi_->setConfirmedPanelMapping(practiceMapping_);
}

bool MIDIImportModel::choicesEditable() const {
    return !libraryBusy() && !importing_;
}

// ---------------------------------------------------------------------------------------------
// The learner's own files

void MIDIImportModel::importMIDIFile() {
    if (!panels_ || importing_)
        return;
    QPointer<MIDIImportModel> self(this);
    panels_->openFile({QString::fromUtf8(ImportTexts::importPanelTitle), QStringLiteral("import-midi-panel")},
                      FilePanels::midiFilter(), StandardMIDIFile::byteLimit,
                      [self](const FilePanelOutcome& outcome) {
                          // The panel answers later, when the screen may already be closed. A
                          // cancelled panel matches neither branch below and leaves everything as
                          // it was.
                          if (!self)
                              return;
                          if (outcome.kind == FilePanelOutcome::Kind::failed)
                              self->setIssue(ImportTexts::couldNotImport + chosenFileFailure(outcome));
                          else if (outcome.kind == FilePanelOutcome::Kind::done)
                              self->importBytes(outcome.bytes, outcome.path.filename().string());
                      });
}

// Reserves the library, stores the bytes on a worker and finishes in finishImport(). Only one
// import runs at a time, and each way through the worker releases the reservation once.
void MIDIImportModel::importBytes(std::string bytes, const std::string& name) {
    if (importing_)
        return;
    // The reservation keeps a restore or a backup from changing the library under the import.
    if (!controller_->beginResultSave()) {
        setIssue(ImportTexts::couldNotImport + std::string(ImportTexts::importBusy));
        return;
    }
    assign(importing_, true);
    const ImportedMIDILibrary target = library();
    const Instant now = controller_->clock().now();
    QPointer<MIDIImportModel> self(this);
    QPointer<PracticeSessionController> controller = controller_;
    // The same bytes as a record of the learner's own simply open it again.
    std::map<std::string, ContentMIDICopy> contentCopies = inputs_.contentCopyIDs;
    // The identifiers in this map are compared with the hash of the bytes below. Removing the
    // learner's own records leaves only content pieces that the learner does not already have in
    // the list.
    for (const StoredMIDIFile& own : savedImports_)
        contentCopies.erase(own.id);
    runInBackground_([self, controller, target, now, bytes = std::move(bytes), name,
                      contentCopies = std::move(contentCopies)] {
        std::optional<StoredMIDIFile> stored;
        std::optional<std::string> failure;
        // The content's own copy would open as the learner's, then be neither listed nor
        // removable: it keeps that piece's history, so the learner is sent where it lives.
        if (const auto copy = contentCopies.find(ContentHash::sha256Hex(bytes));
            copy != contentCopies.end()) {
            failure = ImportTexts::sameAsContent(copy->second);
        } else {
            try {
                // The span only views the bytes held by the worker's function, so a large file is
                // not copied again.
                const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
                stored = target.importFile(std::span(data, bytes.size()), name, now);
            } catch (const std::exception& error) {
                failure = describe(error);
            }
        }
        Tasks::post(QCoreApplication::instance(),
                    [self, controller, stored = std::move(stored), failure = std::move(failure)] {
                        // The reservation belongs to the import, not to the screen: a sheet closed
                        // mid-import must not keep backups and restores locked out.
                        if (controller)
                            controller->endResultSave();
                        if (self)
                            self->finishImport(stored, failure);
                    });
    });
}

// The worker sets either a failure or a stored record, so the record may be used unchecked once a
// failure is ruled out.
void MIDIImportModel::finishImport(std::optional<StoredMIDIFile> stored, std::optional<std::string> failure) {
    assign(importing_, false);
    if (failure) {
        setIssue(ImportTexts::couldNotImport + *failure);
        return;
    }
    // The list is refreshed before the piece is opened, so that isContentCopy() already sees the
    // new record as the learner's own.
    reloadSavedImports();
    openSavedImport(stored->id);
}

// Looks in the content map directly, without isContentCopy(): a learner's own record can share its
// identifier with a content piece, and its removal is then explained with that piece's text.
std::string MIDIImportModel::removalDetail() const {
    if (currentSavedID_)
        if (const auto copy = inputs_.contentCopyIDs.find(*currentSavedID_);
            copy != inputs_.contentCopyIDs.end())
            return ImportTexts::removeDetailFor(copy->second);
    return ImportTexts::removeDetail;
}

// A content copy cannot be removed from here. The piece is closed only after the removal has
// succeeded, so a failure leaves it open with its choices.
void MIDIImportModel::removeCurrentPiece() {
    if (!currentSavedID_ || isContentCopy(*currentSavedID_))
        return;
    const std::string id = *currentSavedID_;
    try {
        controller_->removeImportedPiece(id);
    } catch (const std::exception& error) {
        setIssue(ImportTexts::couldNotRemove + describe(error));
        return;
    }
    closePiece();
    // Cleared before the reload, so that a message about a list that cannot be read stays visible.
    setIssue(std::nullopt);
    reloadSavedImports();
}

} // namespace tonemoor
