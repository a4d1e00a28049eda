/*
 * Turns the host's inputs and the practice coordinator's state into the plain texts of the Pieces
 * page, and turns the page's clicks into calls on the coordinator, its playback engine or the
 * host's callbacks. setInputs replaces the data and marks the model changed; cards and details are
 * then built afresh on each request, with only the statuses and the lesson tables kept between
 * requests. A single selected ID decides between grid, course detail and curated detail: course
 * pieces use their own ID, curated ones carry the "library:" prefix. The piece pointers handed out
 * point into the stored inputs, so they must not be kept across a setInputs.
 */
#include "app/pieces/PiecesViewModel.h"

#include "core/base/Text.h"
#include "core/engine/time/TempoTimeline.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace tonemoor {

namespace {

// Shown by performCoursePiece when the coordinator declines to open a step that had passed the
// unlock check.
constexpr const char* performRefusal =
    "Complete this lesson\u2019s required work and finish any pending save first.";
constexpr const char* rehearsalRefusal =
    "Complete the preceding lesson prerequisites and finish saving before starting a rehearsal.";
constexpr const char* lessonNoteText =
    "Learn the sections in the lesson first. During learning, Practice tools lets you rehearse hands and "
    "passages. You can also rehearse available sections here before the whole pass; Perform and recall "
    "unlock after the complete lesson.";

std::string number(std::int64_t value) {
    return std::to_string(value);
}

} // namespace

const std::vector<std::string>& PiecesViewModel::levelOptions() {
    // The first and last levels are shared constants because filteredCoursePieces compares the
    // chosen level with them by text. The two in between are only passed on to matchesFilter as
    // they stand.
    static const std::vector<std::string> options{PiecesTexts::allLevels, "First melodies", "Easy two hands",
                                                  PiecesTexts::growingConfidence};
    return options;
}

const std::vector<std::string>& PiecesViewModel::collectionOptions() {
    static const std::vector<std::string> options{PiecesTexts::allMusic, PiecesTexts::familiarTunes,
                                                  PiecesTexts::originals};
    return options;
}

// Splits on any Unicode white space, working on QChars so that the bytes of a UTF-8 character are
// never tested one by one. "  moon  river " gives "moon" and "river"; a blank search gives no
// words.
std::vector<std::string> PiecesViewModel::searchWords(const std::string& search) {
    std::vector<std::string> words;
    const QString text = QString::fromStdString(search);
    QString word;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // The empty check swallows runs of spaces. The exchange hands the finished word over
            // and leaves an empty one to collect the next.
            if (!word.isEmpty())
                words.push_back(std::exchange(word, {}).toStdString());
        } else {
            word += c;
        }
    }
    // A last word with no space after it is still waiting here.
    if (!word.isEmpty())
        words.push_back(word.toStdString());
    return words;
}

// llround has no defined result for NaN, infinity or values beyond 64 bits, so those are answered
// with 0 first; the 9e15 limit lies far inside the 64-bit range. 2.5 becomes 3 and -2.5 becomes
// -3.
std::int64_t PiecesViewModel::wholeSeconds(double seconds) {
    if (!std::isfinite(seconds) || std::abs(seconds) > 9e15)
        return 0;
    return std::llround(seconds);
}

std::optional<std::string> PiecesViewModel::openableURL(const std::string& address) {
    // Only web addresses reach the browser: a file, network-share or custom-scheme address from
    // the catalogue would hand the learner to whatever program claims it.
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    // Strict parsing makes a malformed address invalid instead of repairing it. The host check
    // also drops addresses that have a web scheme but name no server.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    // Returns the parsed address in its encoded form, where non-ASCII characters of the path
    // appear as percent escapes, rather than the catalogue's own text.
    return url.toString(QUrl::FullyEncoded).toStdString();
}

// The closing space matters: courseDetail appends the piece's panel policy directly after it.
const char* PiecesViewModel::wholeTakeRule() {
    return "The written full take uses all assigned live notes. A small slip is allowed: 92% note accuracy "
           "and "
           "90% of played releases within three-quarter of a beat. Section entries and held ending anchors "
           "are "
           "required. Partial, one-hand, helped or interrupted takes stay practice. Guide/backing playback "
           "earns "
           "no achievement. Hardware combinations and sound choices are separately self-reported; dry "
           "practice "
           "needs no exact Yamaha emulation. ";
}

// The controller must stay alive for as long as the model is used, since the methods dereference
// it without a check. Either callback may be empty; each place that calls one tests it first.
PiecesViewModel::PiecesViewModel(PracticeSessionController& controller,
                                 std::function<void(const std::string&)> openLesson,
                                 std::function<void(const std::optional<std::string>&)> select,
                                 QObject* parent)
    : ViewModel(parent), controller_(&controller), openLesson_(std::move(openLesson)),
      select_(std::move(select)) {
    // The page follows practice: who holds the active key, the engine, the open sheets and
    // the library's results.
    for (auto signal : {&PracticeSessionController::activeKeyChanged,
                        &PracticeSessionController::repertoireRehearsalChanged,
                        &PracticeSessionController::curatedPracticeRequestChanged,
                        &PracticeSessionController::importResultRevisionChanged})
        connect(&controller, signal, this, &PiecesViewModel::markChanged);
    // The engine is followed as well because previewing depends on whether it is running or
    // preparing, and the Listen button's text depends on previewing.
    connect(&controller.audio(), &MetronomeAudioCheck::changed, this, &PiecesViewModel::markChanged);
}

// Before the host has handed over packs this is a shared empty list, so callers can loop without a
// null check. evidence() does the same.
const std::vector<ContentPack>& PiecesViewModel::packs() const {
    static const std::vector<ContentPack> none;
    return inputs_.packs ? *inputs_.packs : none;
}

const std::vector<LearningEvidence>& PiecesViewModel::evidence() const {
    static const std::vector<LearningEvidence> none;
    return inputs_.evidence ? *inputs_.evidence : none;
}

void PiecesViewModel::setInputs(PiecesInputs inputs) {
    // Compares the shared pointers, not their contents, and has to do so before the move
    // overwrites the old inputs. The host must therefore hand over a new vector when the packs
    // change; with the same pointer the lesson tables stay as they are.
    const bool samePacks = inputs.packs == inputs_.packs;
    inputs_ = std::move(inputs);
    // The status cache learns the new revisions before the change is announced, so that a redraw
    // asks it with the current ones.
    courseStatuses_.setRevisions(inputs_.contentRevision, inputs_.evidenceRevision);
    if (!samePacks)
        buildLessonTables();
    // Announced even when the packs are the same, because the pieces, the next lesson or a
    // revision may differ.
    markChanged();
}

// Curated pieces suggest lessons by bare lesson ID, while openLesson needs a key that also carries
// the pack's ID and version. These tables bridge the two.
void PiecesViewModel::buildLessonTables() {
    lessonKeys_.clear();
    lessonTitles_.clear();
    for (const ContentPack& pack : packs())
        for (const LessonDefinition& lesson : pack.lessons) {
            // On a repeated lesson ID the first pack's entry wins.
            if (lessonKeys_.contains(lesson.id))
                continue;
            // Both tables are filled together, so the test on lessonKeys_ above covers the titles
            // too, and key and title come from the same pack.
            lessonKeys_.emplace(lesson.id, PracticeSessionController::lessonKey(pack.manifest.id, lesson.id,
                                                                                pack.manifest.version));
            lessonTitles_.emplace(lesson.id, lesson.title);
        }
}

// The select callback leads the host to hand the same ID back here. The early return ends that
// round trip without a second change, and keeps the curated message when the selection has not
// moved.
void PiecesViewModel::setSelectedID(const std::optional<std::string>& id) {
    if (selectedID_ == id)
        return;
    // The curated detail's own message lives as long as that detail is shown.
    curatedMessage_.reset();
    selectedID_ = id;
    markChanged();
}

bool PiecesViewModel::selectionIs(const std::optional<std::string>& id) const {
    return selectedID_ == id;
}

void PiecesViewModel::setSearch(const std::string& search) {
    assign(search_, search);
}
void PiecesViewModel::setLevel(const std::string& level) {
    assign(level_, level);
}
void PiecesViewModel::setStyle(const std::string& style) {
    assign(style_, style);
}
void PiecesViewModel::setCollection(const std::string& collection) {
    assign(collection_, collection);
}

// Puts back the same values the fields start with. The selection and the message are left alone.
void PiecesViewModel::clearSearchAndFilters() {
    assign(search_, std::string());
    assign(level_, std::string(PiecesTexts::allLevels));
    assign(style_, std::string(PiecesTexts::allStyles));
    assign(collection_, std::string(PiecesTexts::allMusic));
}

void PiecesViewModel::setMessage(std::optional<std::string> message) {
    assign(message_, std::move(message));
}

// Keeps the catalogue's order and leaves the matching to each piece, which gets all four criteria
// at once.
std::vector<const CuratedMusicPiece*> PiecesViewModel::filteredCuratedPieces() const {
    std::vector<const CuratedMusicPiece*> matches;
    for (const CuratedMusicPiece& piece : inputs_.curatedPieces)
        if (piece.matchesFilter(search_, level_, style_, collection_))
            matches.push_back(&piece);
    return matches;
}

std::vector<const InstalledRepertoirePiece*> PiecesViewModel::filteredCoursePieces() const {
    std::vector<const InstalledRepertoirePiece*> matches;
    // No course piece counts as a familiar tune, so that collection leaves this half of the grid
    // empty.
    if (collection_ == PiecesTexts::familiarTunes)
        return matches;
    // Course pieces have no level of their own here: they appear under "All levels" and "Growing
    // confidence", and choosing "First melodies", for instance, yields none.
    if (level_ != PiecesTexts::allLevels && level_ != PiecesTexts::growingConfidence)
        return matches;
    const auto words = searchWords(search_);
    for (const InstalledRepertoirePiece& piece : inputs_.pieces) {
        if (style_ != PiecesTexts::allStyles && CoursePieces::style(piece.definition) != style_)
            continue;
        // The fixed words take part in the search as a composer would, so "Original" finds every
        // course piece of the chosen style. Each word is tested by itself, so "Original Tonemoor"
        // matches despite the order, and a blank search matches everything because there is no
        // word to fail.
        const std::string searched = piece.definition.title + " Tonemoor Original";
        if (std::ranges::all_of(words, [&](const std::string& word) {
                return Text::localizedStandardContains(searched, word);
            }))
            matches.push_back(&piece);
    }
    return matches;
}

// Collects from all pieces rather than the filtered ones, so picking a style does not shrink the
// list it was picked from. The set removes duplicates and sorts; "All styles" is put in first and
// stays outside the sorting.
std::vector<std::string> PiecesViewModel::styleOptions() const {
    std::set<std::string> styles;
    for (const CuratedMusicPiece& piece : inputs_.curatedPieces)
        styles.insert(piece.style);
    for (const InstalledRepertoirePiece& piece : inputs_.pieces)
        styles.insert(CoursePieces::style(piece.definition));
    // UTF-8 byte order is code-point order, the plain Unicode order.
    std::vector<std::string> options{PiecesTexts::allStyles};
    options.insert(options.end(), styles.begin(), styles.end());
    return options;
}

// Counts both halves of the grid as filtered now: "0 pieces", "1 piece", "12 pieces".
std::string PiecesViewModel::countText() const {
    const auto count = static_cast<std::int64_t>(filteredCuratedPieces().size() + filteredCoursePieces().size());
    return number(count) + (count == 1 ? PiecesTexts::countSuffixOne : PiecesTexts::countSuffix);
}

bool PiecesViewModel::showsEmptyState() const {
    return filteredCuratedPieces().empty() && filteredCoursePieces().empty();
}

// Remembers one status per piece ID for a pair of revisions, the host's for the library and the
// controller's for import results. A change in either empties the whole cache, and the first call
// does too because no pair is stored yet. The returned reference lasts only until the next such
// clearing, so copy the text to keep it.
const std::string& PiecesViewModel::curatedStatus(const CuratedMusicPiece& piece) {
    const std::pair revision{inputs_.libraryRevision, controller_->importResultRevision()};
    if (curatedRevision_ != revision) {
        curatedRevision_ = revision;
        curatedStatuses_.clear();
    }
    auto found = curatedStatuses_.find(piece.id);
    if (found == curatedStatuses_.end()) {
        // Counted on a miss only, which is what lets statusComputations show that a redraw reused
        // the remembered statuses.
        ++curatedComputations_;
        found = curatedStatuses_.emplace(piece.id, piece.practiceStatus(inputs_.importedLibraryFolder)).first;
    }
    return found->second;
}

const std::string& PiecesViewModel::courseStatus(const InstalledRepertoirePiece& piece) {
    return courseStatuses_.status(piece, packs(), evidence(), controller_->clock().now());
}

std::int64_t PiecesViewModel::statusComputations() const {
    return curatedComputations_ + courseStatuses_.computations();
}

// Not const, because asking for a status may fill the cache; courseCards is the same. The card's
// ID already carries the "library:" prefix, unlike the ID selectCurated expects.
std::vector<CuratedCard> PiecesViewModel::curatedCards() {
    std::vector<CuratedCard> cards;
    for (const CuratedMusicPiece* piece : filteredCuratedPieces())
        cards.push_back(
            {PiecesTexts::libraryPrefix + piece->id, piece->colour, piece->artwork, piece->title,
             piece->composer, piece->subtitle, piece->difficulty + " \u00B7 " + piece->handsLabel(),
             "About " + number(wholeSeconds(piece->wholeDurationSeconds())) + " sec \u00B7 " + piece->style,
             curatedStatus(*piece)});
    return cards;
}

std::vector<CourseCard> PiecesViewModel::courseCards() {
    std::vector<CourseCard> cards;
    for (const InstalledRepertoirePiece* piece : filteredCoursePieces())
        cards.push_back({piece->id(), piece->definition.colour, piece->definition.title,
                         "Tonemoor original \u00B7 " + piece->definition.mood,
                         "Course performance \u00B7 " + CoursePieces::handsLabel(piece->definition),
                         "16 bars \u00B7 about " +
                             number(wholeSeconds(CoursePieces::wholeSectionSeconds(*piece))) + " sec",
                         courseStatus(*piece)});
    return cards;
}

// Takes the piece's own ID and adds the prefix itself: "waltz" is selected as "library:waltz". The
// selection is stored here before the host is told, so the page switches at once and the host's
// echo finds nothing to change.
void PiecesViewModel::selectCurated(const std::string& pieceID) {
    setMessage(std::nullopt);
    const std::optional<std::string> id = PiecesTexts::libraryPrefix + pieceID;
    setSelectedID(id);
    if (select_)
        select_(id);
}

// Works like selectCurated, but a course piece's ID is the selection key as it stands.
void PiecesViewModel::selectCourse(const std::string& pieceID) {
    setMessage(std::nullopt);
    const std::optional<std::string> id = pieceID;
    setSelectedID(id);
    if (select_)
        select_(id);
}

// Null when nothing is selected, and also when the selected piece is absent from the current
// inputs. The selected ID itself is kept, so the detail returns if later inputs contain the piece
// again.
const InstalledRepertoirePiece* PiecesViewModel::selectedCoursePiece() const {
    if (!selectedID_)
        return nullptr;
    const auto found = std::ranges::find_if(
        inputs_.pieces, [&](const InstalledRepertoirePiece& piece) { return piece.id() == *selectedID_; });
    return found == inputs_.pieces.end() ? nullptr : &*found;
}

// A course piece with exactly the selected ID takes precedence, prefix or not, so the two
// selected-piece methods never both return a piece. Otherwise "library:waltz" is cut to "waltz"
// and looked up.
const CuratedMusicPiece* PiecesViewModel::selectedCuratedPiece() const {
    const std::string prefix = PiecesTexts::libraryPrefix;
    if (!selectedID_ || !selectedID_->starts_with(prefix) || selectedCoursePiece())
        return nullptr;
    const std::string id = selectedID_->substr(prefix.size());
    const auto found = std::ranges::find(inputs_.curatedPieces, id, &CuratedMusicPiece::id);
    return found == inputs_.curatedPieces.end() ? nullptr : &*found;
}

// An ID that matches no piece falls through to the grid, so a stale selection never leads to an
// empty detail.
PiecesViewModel::Display PiecesViewModel::display() const {
    if (selectedCoursePiece())
        return Display::courseDetail;
    if (selectedCuratedPiece())
        return Display::curatedDetail;
    return Display::grid;
}

// Needs both the active key and a busy engine: the key alone does not mean that anything sounds.
// Preparing counts too, so a second press during loading stops the preview instead of starting
// another.
bool PiecesViewModel::previewing(const std::string& pieceKey) const {
    const MetronomeAudioCheck& audio = controller_->audio();
    return controller_->activeKey() == PiecesTexts::previewPrefix + pieceKey &&
           (audio.isRunning() || audio.isPreparing());
}

// Builds the key from the piece's own pack rather than from lessonKeys_, so it stays right when
// several packs use the same lesson ID.
std::string PiecesViewModel::courseLessonKey(const InstalledRepertoirePiece& piece) const {
    const auto& manifest = piece.installed.pack.manifest;
    return PracticeSessionController::lessonKey(manifest.id, piece.definition.lessonID, manifest.version);
}

bool PiecesViewModel::performUnlocked(const InstalledRepertoirePiece& piece) const {
    const auto task = CoursePieces::programmeTask(piece);
    // Only a live-note task opens at its step; any other could only ever refuse.
    if (!task || task->kind != LearningEvidenceKind::liveNote)
        return false;
    // The programme is dereferenced on the strength of the task found above, so programmeTask must
    // return one only for a pack that has a programme.
    return controller_->isProgrammeTaskUnlocked(*task, *piece.installed.pack.programme, evidence(), packs());
}

// Two flags give the page its three stages. With the lesson locked it shows the locked card and
// disabled sections; with the lesson open but the performance locked it shows the lesson note;
// with both open it shows neither and enables Perform.
std::optional<CourseDetail> PiecesViewModel::courseDetail() {
    const InstalledRepertoirePiece* piece = selectedCoursePiece();
    if (!piece)
        return std::nullopt;
    const RepertoirePieceDefinition& definition = piece->definition;
    const bool unlocked =
        courseStatuses_.lessonUnlocked(*piece, packs(), evidence(), controller_->clock().now());
    const bool perform = performUnlocked(*piece);
    const bool heard = previewing(definition.id);
    CourseDetail detail;
    detail.title = definition.title;
    detail.colour = definition.colour;
    detail.status = courseStatus(*piece);
    detail.summary = definition.mood + " \u00B7 16 bars \u00B7 about " +
                     number(wholeSeconds(CoursePieces::wholeSectionSeconds(*piece))) + " seconds";
    detail.story = definition.story;
    detail.listenTitle = heard ? "Stop listening" : "Listen";
    detail.listenSymbol = heard ? "stop.fill" : "play.fill";
    detail.learnTitle = unlocked ? "Learn / continue" : "See learning route";
    detail.performEnabled = perform;
    detail.showsLockedCard = !unlocked;
    if (!unlocked && inputs_.nextLesson)
        detail.continueTitle = "Continue \u00B7 " + inputs_.nextLesson->title;
    detail.showsLessonNote = unlocked && !perform;
    const auto track = CoursePieces::track(*piece);
    for (const RepertoireSection& section : definition.sections) {
        const auto bars = CoursePieces::sectionBars(section, track);
        // All sections share the lesson's lock; none opens by itself. A section from bar 5 to bar
        // 8 reads "Bars 5–8".
        detail.sections.push_back({section.id, section.title,
                                   "Bars " + number(bars.first) + "\u2013" + number(bars.last), unlocked});
    }
    detail.setup = definition.setup;
    detail.transition = definition.transition;
    detail.ending = definition.ending;
    detail.variation = definition.variation;
    detail.evidence = std::string(wholeTakeRule()) + definition.panelPolicy;
    detail.attribution = definition.attribution;
    return detail;
}

const char* PiecesViewModel::lessonNote() {
    return lessonNoteText;
}

// Looks up the piece before the selection is cleared, since afterwards there is none to compare
// with. The engine is stopped only if this piece's preview holds the active key, so playback under
// another key goes on.
void PiecesViewModel::courseAllPieces() {
    if (const InstalledRepertoirePiece* piece = selectedCoursePiece())
        if (controller_->activeKey() == PiecesTexts::previewPrefix + piece->definition.id)
            controller_->audio().stop(false);
    setMessage(std::nullopt);
    setSelectedID(std::nullopt);
    if (select_)
        select_(std::nullopt);
}

// Acts as a toggle: a press during this piece's preview only stops it. Otherwise the result of
// previewPiece becomes the page message, and an empty result clears an earlier one. A piece
// without a track does nothing.
void PiecesViewModel::listenToCoursePiece() {
    const InstalledRepertoirePiece* piece = selectedCoursePiece();
    if (!piece)
        return;
    if (previewing(piece->definition.id)) {
        controller_->audio().stop(false);
        return;
    }
    const auto track = CoursePieces::track(*piece);
    if (!track)
        return;
    setMessage(controller_->previewPiece(*track, piece->definition.id, piece->installed.directory,
                                         piece->installed.pack));
}

// Does not ask whether the lesson is unlocked; a locked one is opened by the same key under the
// button text "See learning route".
void PiecesViewModel::learnCoursePiece() {
    if (const InstalledRepertoirePiece* piece = selectedCoursePiece(); piece && openLesson_)
        openLesson_(courseLessonKey(*piece));
}

void PiecesViewModel::seeCoursePieceLesson() {
    learnCoursePiece();
}

void PiecesViewModel::continueNextLesson() {
    if (inputs_.nextLesson && openLesson_)
        openLesson_(inputs_.nextLesson->key);
}

// Checks the lock again at the moment of the press, because the evidence may have changed since
// the button was drawn. A locked performance is ignored silently; the refusal text appears only
// when the coordinator itself says no.
void PiecesViewModel::performCoursePiece() {
    const InstalledRepertoirePiece* piece = selectedCoursePiece();
    if (!piece || !performUnlocked(*piece))
        return;
    const auto task = CoursePieces::programmeTask(*piece);
    if (task &&
        controller_->openProgrammeTaskStep(*task, *piece->installed.pack.programme, evidence(), packs()))
        return;
    setMessage(std::string(performRefusal));
}

// Leaves the decision on prerequisites to the coordinator, which gets the packs and evidence for
// it. Nothing is done on success, because the sheet shows through showsRehearsal once the
// coordinator holds a rehearsal.
void PiecesViewModel::practiseSection(const std::string& sectionID) {
    const InstalledRepertoirePiece* piece = selectedCoursePiece();
    if (!piece)
        return;
    if (!controller_->startRepertoireRehearsal(piece->definition, piece->installed.pack, packs(), evidence(),
                                               sectionID))
        setMessage(std::string(rehearsalRefusal));
}

std::optional<CuratedDetail> PiecesViewModel::curatedDetail() {
    const CuratedMusicPiece* piece = selectedCuratedPiece();
    if (!piece)
        return std::nullopt;
    CuratedDetail detail;
    detail.title = piece->title;
    detail.byline = piece->composer + " \u00B7 " + piece->subtitle;
    detail.facts = piece->difficulty + " \u00B7 " + piece->handsLabel() + " \u00B7 " +
                   number(piece->barCount()) + " bars \u00B7 about " +
                   number(wholeSeconds(piece->wholeDurationSeconds())) + " seconds";
    // This key has to match the one listenToCuratedPiece plays under, or the button would never
    // offer to stop. "library-" also keeps a curated piece apart from a course piece with the same
    // ID.
    detail.listenTitle = previewing("library-" + piece->id) ? "Stop listening" : "Listen";
    detail.preparation = piece->preparation;
    detail.practiceGuide = piece->practiceGuide;
    detail.showsLessonHeading = !piece->suggestedLessonIDs.empty();
    // A suggested lesson that no current pack contains gets no row, since openSuggestedLesson
    // would have no key to open it with.
    for (const std::string& lessonID : piece->suggestedLessonIDs) {
        if (!lessonKeys_.contains(lessonID))
            continue;
        // A lesson whose title is empty still gets a row, under the general text "Open lesson".
        const auto title = lessonTitles_.find(lessonID);
        detail.lessons.push_back({lessonID, title != lessonTitles_.end() && !title->second.empty()
                                                ? title->second
                                                : "Open lesson"});
    }
    detail.attribution = piece->source.attribution;
    detail.changes = piece->source.changes;
    // The title is filled in even when the address is refused; only the url is then empty. The
    // licence works the same way.
    detail.source = {"Score source \u00B7 " + piece->source.edition, openableURL(piece->source.url)};
    detail.licence = {piece->source.licence, openableURL(piece->source.licenceURL)};
    detail.message = curatedMessage_;
    return detail;
}

// Stops the engine whatever key is active, where courseAllPieces stops only its own piece's
// preview.
void PiecesViewModel::curatedAllPieces() {
    controller_->audio().stop(false);
    setMessage(std::nullopt);
    setSelectedID(std::nullopt);
    if (select_)
        select_(std::nullopt);
}

void PiecesViewModel::listenToCuratedPiece() {
    const CuratedMusicPiece* piece = selectedCuratedPiece();
    if (!piece)
        return;
    const std::string key = "library-" + piece->id;
    if (previewing(key)) {
        controller_->audio().stop(false);
        return;
    }
    // The result goes to curatedMessage_, not message_, so it disappears when the selection
    // changes. No pack is passed; the curated directory is handed over in its place.
    assign(curatedMessage_,
           controller_->previewPiece(piece->track, key, inputs_.curatedDirectory, std::nullopt));
}

void PiecesViewModel::startCuratedPractice() {
    if (const CuratedMusicPiece* piece = selectedCuratedPiece())
        assign(curatedMessage_, controller_->practiseCuratedPiece(*piece, inputs_.curatedDirectory));
}

// Takes a bare lesson ID and does nothing if the tables do not know it, for instance when new
// packs have dropped the lesson since the row was drawn.
void PiecesViewModel::openSuggestedLesson(const std::string& lessonID) {
    const auto key = lessonKeys_.find(lessonID);
    if (key != lessonKeys_.end() && openLesson_)
        openLesson_(key->second);
}

// The model keeps no flag of its own for the sheet: showsRehearsal reads the coordinator, so a
// dismissal has to reach it or the rehearsal would still count as shown.
void PiecesViewModel::rehearsalDismissed() {
    controller_->closeRepertoireRehearsal();
}

} // namespace tonemoor
