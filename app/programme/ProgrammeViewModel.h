#pragma once

// The "Fluency & recall" sheet as values: every function of the programme with its status and
// its brief, the musical briefs, the counts and the filters. Statuses, recall days, summary and
// unlocks are computed once whenever the packs, the evidence or the library's state change;
// typing into the search only re-filters the cached cards.

#include "app/ui/toolkit/ViewModel.h"
#include "core/base/Instant.h"
#include "core/content/ProgrammeFluency.h"
#include "core/model/ContentPack.h"
#include "core/model/LearningEvidence.h"
#include "core/model/ProgrammeDefinition.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

class PracticeSessionController;

// One musical brief (a playing task of the programme).
struct ProgrammeBriefRow {
    std::string taskID;
    std::string title;
    ProgrammeStatus status = ProgrammeStatus::notStarted;
    std::string statusLabel;
    std::optional<std::string> recallLine;
    bool recallEnabled = false;

    bool operator==(const ProgrammeBriefRow&) const = default;
};

// One function's card.
struct ProgrammeFunctionCard {
    std::string functionID;
    std::string title;
    ProgrammeStatus status = ProgrammeStatus::notStarted;
    std::string statusLabel;
    std::string routeLabel;
    // The operating brief's task, when the function has one that is not played.
    std::optional<std::string> briefTaskID;
    bool briefEnabled = false;
    std::optional<std::string> recallLine;
    std::string sourceLine;

    bool operator==(const ProgrammeFunctionCard&) const = default;
};

class ProgrammeViewModel : public ViewModel {
    Q_OBJECT

public:
    static constexpr const char* allDomains = "All domains";
    static constexpr const char* allStages = "All stages";
    static constexpr const char* toLearn = "To learn";
    static constexpr const char* independentOrRecall = "Independent / recall";
    static constexpr const char* needsRefresh = "Needs refresh";
    static constexpr const char* unavailableText =
        "The complete programme is unavailable while the content library needs recovery. Your saved "
        "evidence is retained.";
    static constexpr const char* recallRefusal =
        "Complete this lesson’s required activities first, and finish any pending save.";
    static constexpr const char* explanation =
        "World completion and lasting fluency are different. Keep your guided achievements, then return "
        "to specific briefs independently and on a later day. Operating confidence is self-confirmed; it "
        "is never labelled MIDI-verified.";

    using OpenLesson = std::function<void(const std::string& packID, const std::string& lessonID)>;

    // The controller outlives the model; its library state moves the unlocks.
    ProgrammeViewModel(PracticeSessionController& controller, OpenLesson openLesson,
                       std::function<void()> dismiss, QObject* parent = nullptr);

    // New packs or evidence from the root window: every status is computed again, the filters stay.
    void setSnapshot(std::vector<ContentPack> packs, std::vector<LearningEvidence> evidence);

    static std::vector<std::string> domainOptions();
    static std::vector<std::string> stageOptions();
    // Whether one function passes the domain, stage and search filters.
    static bool functionMatchesFilters(const A50FunctionCoverage& function, ProgrammeStatus status,
                                       const std::string& domain, const std::string& stage,
                                       const std::string& search);

    // Filters and toggles.
    void setSearch(const std::string& text);
    void setDomain(const std::string& domain);
    void setFilter(const std::string& stage);
    void setShowingMusic(bool showing);
    void setShowingReference(bool showing);
    const std::string& search() const { return search_; }
    const std::string& domain() const { return domain_; }
    const std::string& filter() const { return filter_; }
    bool showingMusic() const { return showingMusic_; }
    bool showingReference() const { return showingReference_; }
    const std::optional<std::string>& message() const { return message_; }

    // What the sheet shows.
    bool hasProgramme() const { return programme_.has_value(); }
    const std::optional<ProgrammeDefinition>& programme() const { return programme_; }
    const std::vector<ContentPack>& packs() const { return packs_; }
    const std::vector<LearningEvidence>& evidence() const { return evidence_; }
    std::string retainedCountsLine() const;
    std::string summaryLine() const;
    std::optional<std::string> routeLine() const;
    std::string musicGroupTitle() const;
    std::string functionsHeading() const;
    const std::vector<ProgrammeBriefRow>& briefs() const { return briefs_; }
    const std::vector<ProgrammeFunctionCard>& visibleFunctions() const { return visible_; }
    const std::vector<ProgrammeFunctionCard>& allFunctions() const { return cards_; }
    const ProgrammeSummary& summary() const { return summary_; }

    // Actions.
    void openGuidedApplication(const std::string& functionID);
    void refreshTaughtLesson(const std::string& taskID);
    // Opens the brief's lesson at its step and closes the sheet, or explains the refusal.
    void recallBrief(const std::string& taskID);
    // Opens the operating report of an unlocked brief.
    void chooseBrief(const std::string& taskID);
    void closeReport();
    const std::optional<ProgrammeTaskDefinition>& chosenTask() const { return chosenTask_; }

    // Recomputes every status as of now; runs again at the start of the next day.
    void refresh();

private:
    const ProgrammeTaskDefinition* task(const std::string& id) const;
    void refilter();
    void scheduleDayChange();

    QPointer<PracticeSessionController> controller_;
    std::optional<std::uint64_t> dayChangeCall_;
    OpenLesson openLesson_;
    std::function<void()> dismiss_;
    std::vector<ContentPack> packs_;
    std::vector<LearningEvidence> evidence_;
    std::optional<ProgrammeDefinition> programme_;

    std::string search_;
    std::string domain_ = "Playing and sound";
    std::string filter_ = allStages;
    bool showingMusic_ = false;
    bool showingReference_ = false;
    std::optional<ProgrammeTaskDefinition> chosenTask_;
    std::optional<std::string> message_;

    ProgrammeSummary summary_;
    std::int64_t retainedFunctions_ = 0;
    std::int64_t retainedMusic_ = 0;
    std::vector<ProgrammeBriefRow> briefs_;
    std::vector<ProgrammeFunctionCard> cards_;
    std::vector<const A50FunctionCoverage*> cardFunctions_;
    std::vector<ProgrammeFunctionCard> visible_;
};

} // namespace tonemoor
