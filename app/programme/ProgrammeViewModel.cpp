/*
 * Turns packs and evidence into the brief rows, function cards, counts and summary that the sheet
 * shows. setSnapshot() picks the programme and calls refresh(), which computes statuses and
 * unlocks and then calls refilter() to narrow the cards by domain, stage and search. The filter
 * setters run just refilter(), so typing does not evaluate the evidence again. refresh() also runs
 * when the controller's library state changes and, through a timer it renews, when the date
 * changes. Lessons open through a callback, recall steps through the controller.
 */
#include "app/programme/ProgrammeViewModel.h"

#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/state/ProgrammeStatusTitle.h"
#include "core/base/Calendar.h"
#include "core/content/CurriculumRegistry.h"
#include "core/model/A50RequiredFunctions.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tonemoor {

namespace {

// Splits the tasks in two: live-note tasks become rows of the music group, the others are offered
// as a brief on a function card.
bool isPlayed(const ProgrammeTaskDefinition& task) {
    return task.kind == LearningEvidenceKind::liveNote;
}

} // namespace

ProgrammeViewModel::ProgrammeViewModel(PracticeSessionController& controller, OpenLesson openLesson,
                                       std::function<void()> dismiss, QObject* parent)
    : ViewModel(parent), controller_(&controller), openLesson_(std::move(openLesson)),
      dismiss_(std::move(dismiss)) {
    // A backup, a restore or a recovery locks and unlocks every brief.
    connect(&controller, &PracticeSessionController::libraryReadyChanged, this, &ProgrammeViewModel::refresh);
    connect(&controller, &PracticeSessionController::libraryOperationChanged, this,
            &ProgrammeViewModel::refresh);
}

void ProgrammeViewModel::setSnapshot(std::vector<ContentPack> packs, std::vector<LearningEvidence> evidence) {
    packs_ = std::move(packs);
    evidence_ = std::move(evidence);
    // The first pack that carries a programme wins; any later one is ignored.
    const auto carrier = std::find_if(packs_.begin(), packs_.end(),
                                      [](const ContentPack& pack) { return pack.programme.has_value(); });
    programme_.reset();
    if (carrier != packs_.end())
        programme_ = *carrier->programme;
    // task() searches the programme just set, so this check must come after it. A choice whose ID
    // is gone is dropped; one that is still listed keeps the definition copied when it was chosen.
    if (chosenTask_ && !task(chosenTask_->id))
        chosenTask_.reset();
    refresh();
}

std::vector<std::string> ProgrammeViewModel::domainOptions() {
    // The entry for all domains comes first. The others are category titles, the same strings
    // functionMatchesFilters() compares, so a title serves as its own key.
    std::vector<std::string> options{allDomains};
    for (const A50FunctionCategory& category : A50RequiredFunctions::categories())
        options.push_back(category.title);
    return options;
}

std::vector<std::string> ProgrammeViewModel::stageOptions() {
    return {allStages, toLearn, independentOrRecall, needsRefresh};
}

// Domain, stage and search must all match. It reads no members, so the result depends on the
// arguments alone.
bool ProgrammeViewModel::functionMatchesFilters(const A50FunctionCoverage& function, ProgrammeStatus status,
                                                const std::string& domain, const std::string& stage,
                                                const std::string& search) {
    if (domain != allDomains) {
        const auto& categories = A50RequiredFunctions::categories();
        const auto category = std::find_if(categories.begin(), categories.end(),
                                           [&](const A50FunctionCategory& c) { return c.title == domain; });
        // A domain title that names no category matches no function, rather than all of them.
        if (category == categories.end() ||
            std::find(category->functionIDs.begin(), category->functionIDs.end(), function.id) ==
                category->functionIDs.end())
            return false;
    }
    using S = ProgrammeStatus;
    // Starts false, so an unknown stage shows nothing. A guided function, for example, appears
    // under toLearn and an applied one under independentOrRecall, while one that needs a refresh
    // appears under neither.
    bool stageMatches = false;
    if (stage == allStages)
        stageMatches = true;
    else if (stage == toLearn)
        stageMatches = status == S::notStarted || status == S::introduced || status == S::guided;
    else if (stage == independentOrRecall)
        stageMatches = status == S::applied || status == S::independent || status == S::retained;
    else if (stage == needsRefresh)
        stageMatches = status == S::needsRefresh;
    if (!stageMatches)
        return false;
    if (search.empty())
        return true;
    // Title and ID are joined by a space, so either can be searched. The search is one substring,
    // not separate words: two words match only when they stand together in that order.
    const QString haystack = QString::fromStdString(function.title + " " + function.id);
    return haystack.contains(QString::fromStdString(search), Qt::CaseInsensitive);
}

void ProgrammeViewModel::setSearch(const std::string& text) {
    if (!assign(search_, text))
        return;
    // A search looks through all domains and closes the music group so the matching cards come
    // into view. The stage filter stays in force, and clearing the search does not bring back the
    // earlier domain.
    if (!search_.empty()) {
        assign(domain_, std::string(allDomains));
        assign(showingMusic_, false);
    }
    refilter();
}

// The search text is kept, so a domain picked after typing narrows the matches further.
void ProgrammeViewModel::setDomain(const std::string& domain) {
    if (!assign(domain_, domain))
        return;
    assign(showingMusic_, false);
    refilter();
}

void ProgrammeViewModel::setFilter(const std::string& stage) {
    if (!assign(filter_, stage))
        return;
    assign(showingMusic_, false);
    refilter();
}

void ProgrammeViewModel::setShowingMusic(bool showing) {
    assign(showingMusic_, showing);
}
void ProgrammeViewModel::setShowingReference(bool showing) {
    assign(showingReference_, showing);
}

// Music is counted against the brief rows and functions against the programme's list, both as of
// the last refresh(). Without a programme the line is empty.
std::string ProgrammeViewModel::retainedCountsLine() const {
    if (!programme_)
        return {};
    return std::to_string(retainedFunctions_) + " of " + std::to_string(programme_->functions.size()) +
           " functions retained · " + std::to_string(retainedMusic_) + " of " +
           std::to_string(briefs_.size()) + " musical briefs retained";
}

std::string ProgrammeViewModel::summaryLine() const {
    // The route always asks for 58 functions, whatever a programme lists.
    return std::to_string(summary_.clearedWorlds) + "/" + std::to_string(summary_.requiredWorlds) +
           " worlds complete · " + std::to_string(summary_.independentFunctions) +
           "/58 functions independent · " + std::to_string(summary_.independentMusic) + "/" +
           std::to_string(summary_.requiredMusic) + " musical briefs independent";
}

std::optional<std::string> ProgrammeViewModel::routeLine() const {
    // Tested before routeComplete, so when both hold the retained text is the one shown.
    if (summary_.retained)
        return "Your complete programme is currently retained. Keep returning when a refresh is due.";
    if (summary_.routeComplete)
        return "The independent route is complete. Later-day returns build retained confidence.";
    return std::nullopt;
}

std::string ProgrammeViewModel::musicGroupTitle() const {
    return "Independent music and later recall · " + std::to_string(briefs_.size()) + " briefs";
}

std::string ProgrammeViewModel::functionsHeading() const {
    return domain_ == allDomains ? std::string("Your instrument functions") : domain_;
}

// The pointer leads into programme_ and is good until the next setSnapshot(). Null means no
// programme or no task with this ID, so a found task also proves that programme_ is set.
const ProgrammeTaskDefinition* ProgrammeViewModel::task(const std::string& id) const {
    if (!programme_)
        return nullptr;
    const auto found = std::find_if(programme_->tasks.begin(), programme_->tasks.end(),
                                    [&](const ProgrammeTaskDefinition& t) { return t.id == id; });
    return found == programme_->tasks.end() ? nullptr : &*found;
}

// Computes everything into locals and assigns at the end. With no programme the locals stay empty,
// which clears the rows, cards and counts of an earlier one.
void ProgrammeViewModel::refresh() {
    std::vector<ProgrammeBriefRow> briefs;
    std::vector<ProgrammeFunctionCard> cards;
    std::vector<const A50FunctionCoverage*> cardFunctions;
    ProgrammeSummary summary;
    std::int64_t retainedFunctions = 0;
    std::int64_t retainedMusic = 0;
    if (programme_ && controller_) {
        // One instant serves all statuses, so a refresh that runs across midnight cannot mix two
        // days.
        const Instant now = controller_->clock().now();
        // One registry serves every unlock check and the worlds of the summary.
        std::optional<CurriculumRegistry> registry;
        std::optional<SkillProgressByPack> progress;
        // If either step throws, both results are dropped and the unlock checks get null pointers
        // for them. The rows and cards are still built.
        try {
            registry.emplace(packs_);
            progress = ProgrammeFluency::skillProgressByPack(*registry, evidence_, now);
        } catch (const Error&) {
            registry.reset();
            progress.reset();
        }
        // The evidence is arranged once for every status and unlock below.
        const ProgrammeEvidence arranged(evidence_);
        const CurriculumRegistry* shared = registry ? &*registry : nullptr;
        const auto unlocked = [&](const ProgrammeTaskDefinition& t) {
            return controller_->isProgrammeTaskUnlocked(t, *programme_, evidence_, packs_, shared,
                                                        progress ? &*progress : nullptr, &arranged);
        };
        // Progress is worked out once per task ID, as a task may serve both a brief row and a
        // function card. Inserting into a std::map leaves references to its entries valid, so
        // returning one is sound.
        std::map<std::string, ProgrammeTaskProgress> progressOf;
        const auto taskProgress = [&](const ProgrammeTaskDefinition& t) -> const ProgrammeTaskProgress& {
            auto found = progressOf.find(t.id);
            if (found == progressOf.end())
                found =
                    progressOf.emplace(t.id, ProgrammeFluency::taskProgress(t, arranged, packs_, now)).first;
            return found->second;
        };

        for (const ProgrammeTaskDefinition& t : programme_->tasks) {
            if (!isPlayed(t))
                continue;
            ProgrammeBriefRow row;
            row.taskID = t.id;
            row.title = t.title;
            const ProgrammeTaskProgress& p = taskProgress(t);
            row.status = p.status;
            row.statusLabel = programmeStatusTitle(p.status);
            if (p.nextRecallDay)
                row.recallLine =
                    "Return on or after " + *p.nextRecallDay + " in the first attempt’s time zone.";
            row.recallEnabled = unlocked(t);
            retainedMusic += p.status == ProgrammeStatus::retained ? 1 : 0;
            briefs.push_back(std::move(row));
        }
        for (const A50FunctionCoverage& function : programme_->functions) {
            ProgrammeFunctionCard card;
            card.functionID = function.id;
            card.title = function.title;
            card.status = ProgrammeFluency::functionStatus(function, *programme_, arranged, packs_, now);
            card.statusLabel = programmeStatusTitle(card.status);
            card.routeLabel = function.evidenceKind == LearningEvidenceKind::liveNote
                                  ? "Measured live-playing route"
                                  : "Operating confidence · self-confirmed";
            // A function whose independent task is not found gets neither a brief button nor a
            // recall line. A played task gives no brief ID but still adds its recall line.
            if (const ProgrammeTaskDefinition* independent = task(function.independentTaskID)) {
                if (!isPlayed(*independent)) {
                    card.briefTaskID = independent->id;
                    card.briefEnabled = unlocked(*independent);
                }
                const ProgrammeTaskProgress& p = taskProgress(*independent);
                if (p.nextRecallDay)
                    card.recallLine = "Later recall: return on or after " + *p.nextRecallDay + ".";
            }
            // The source is told by a piece of its URL, and anything else counts as the manual:
            // page 12 then reads "Owner’s manual, page 12".
            card.sourceLine = (function.sourceURL.find("mr_a0") != std::string::npos ? "MIDI reference"
                                                                                     : "Owner’s manual") +
                              std::string(", page ") + std::to_string(function.sourcePage);
            retainedFunctions += card.status == ProgrammeStatus::retained ? 1 : 0;
            cards.push_back(std::move(card));
            // Pushed together with the card so that both lists share an index; refilter() relies
            // on this to find the function behind a card.
            cardFunctions.push_back(&function);
        }
        summary = ProgrammeFluency::summary(*programme_, arranged, packs_, now, progress);
    }
    assign(briefs_, std::move(briefs));
    assign(cards_, std::move(cards));
    // These pointers lead into programme_->functions, so a new programme makes the old ones stale.
    // They must be replaced before refilter() follows them.
    cardFunctions_ = std::move(cardFunctions);
    assign(summary_, summary);
    assign(retainedFunctions_, retainedFunctions);
    assign(retainedMusic_, retainedMusic);
    refilter();
    scheduleDayChange();
}

void ProgrammeViewModel::scheduleDayChange() {
    if (!controller_)
        return;
    // Recall days and refresh needs move with the date: the sheet may stay open past midnight.
    Clock& clock = controller_->clock();
    // Each refresh() comes through here, so the earlier call is cancelled first and one timer at
    // most is waiting.
    if (dayChangeCall_)
        clock.cancel(*dayChangeCall_);
    const Instant now = clock.now();
    const std::optional<Instant> tomorrow = Calendar::current().startOfDay(now, 1);
    constexpr double hour = 3600;
    // At 22:30 on an ordinary day this gives 5400 seconds. A missing, non-finite, sub-second or
    // over-long result becomes one hour, so the timer can neither spin nor wait for days. The
    // 26-hour limit still admits a 25-hour day when the clocks go back.
    double seconds = tomorrow ? tomorrow->secondsSinceReference - now.secondsSinceReference : hour;
    if (!std::isfinite(seconds) || seconds < 1 || seconds > 26 * hour)
        seconds = hour;
    dayChangeCall_ = clock.callAfter(std::chrono::nanoseconds(std::llround(seconds * 1e9)),
                                     [self = QPointer<ProgrammeViewModel>(this)] {
                                         if (!self)
                                             return;
                                         // Forgotten before refresh(), which schedules the next
                                         // day's call and would otherwise cancel one that has
                                         // already fired.
                                         self->dayChangeCall_.reset();
                                         self->refresh();
                                     });
}

// Keeps the order of cards_ and copies the matches, using the statuses of the last refresh().
void ProgrammeViewModel::refilter() {
    std::vector<ProgrammeFunctionCard> visible;
    for (std::size_t i = 0; i < cards_.size(); ++i)
        if (functionMatchesFilters(*cardFunctions_[i], cards_[i].status, domain_, filter_, search_))
            visible.push_back(cards_[i]);
    assign(visible_, std::move(visible));
}

// An ID the programme does not list opens nothing. The lesson comes from the function's
// application, not from its independent task.
void ProgrammeViewModel::openGuidedApplication(const std::string& functionID) {
    if (!programme_ || !openLesson_)
        return;
    for (const A50FunctionCoverage& function : programme_->functions)
        if (function.id == functionID) {
            openLesson_(function.application.packID, function.application.lessonID);
            return;
        }
}

void ProgrammeViewModel::refreshTaughtLesson(const std::string& taskID) {
    if (const ProgrammeTaskDefinition* t = task(taskID); t && openLesson_)
        openLesson_(t->packID, t->lessonID);
}

void ProgrammeViewModel::recallBrief(const std::string& taskID) {
    const ProgrammeTaskDefinition* t = task(taskID);
    // The sheet is dismissed only when the controller opened the step. An unknown ID and a refused
    // step both end in the same message, with the sheet still open.
    if (t && controller_ && controller_->openProgrammeTaskStep(*t, *programme_, evidence_, packs_)) {
        if (dismiss_)
            dismiss_();
        return;
    }
    assign(message_, std::optional<std::string>(recallRefusal));
}

void ProgrammeViewModel::chooseBrief(const std::string& taskID) {
    const auto card = std::find_if(cards_.begin(), cards_.end(), [&](const ProgrammeFunctionCard& c) {
        // Checks again that the card's brief is enabled, so a locked one cannot be chosen even by
        // a direct call. Cards without a brief ID match no string.
        return c.briefTaskID == taskID && c.briefEnabled;
    });
    if (card == cards_.end())
        return;
    // Stores a copy, so the choice outlives a change of programme_. The lookup succeeds because
    // the card's ID was taken from a task of this programme.
    assign(chosenTask_, std::optional<ProgrammeTaskDefinition>(*task(taskID)));
}

// Called when the report finishes; the empty choice keeps the view from opening it again and lets
// the same brief be chosen anew.
void ProgrammeViewModel::closeReport() {
    assign(chosenTask_, std::optional<ProgrammeTaskDefinition>());
}

} // namespace tonemoor
