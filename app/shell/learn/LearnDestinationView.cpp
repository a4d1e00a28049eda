#include "app/shell/learn/LearnDestinationView.h"

#include "app/home/DashboardSnapshot.h"
#include "app/learn/JourneyPageView.h"
#include "app/learn/PracticePageView.h"
#include "app/library/BackupRecoveryPanel.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/midi/MIDIService.h"
#include "app/shell/library/RootLibrary.h"
#include "app/shell/root/RootController.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/FocusRing.h"
#include "app/ui/toolkit/CurrentItem.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/PressGate.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tonemoor {
namespace {

// The picker's track: a soft capsule behind the two segments.
class SegmentTrack final : public QWidget {
public:
    explicit SegmentTrack(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(A50Visual::hairline(), 1));
        painter.setBrush(A50Visual::neutralSoft());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

QToolButton* segment(const char* title, const char* name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setObjectName(name);
    button->setAccessibleName(title);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(A50Visual::font(13, QFont::DemiBold));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(28);
    // A segment puts its page in place of the other: a quick second stroke is no second press.
    new PressGate(*button);
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 6px; color: %1; background: transparent;"
                       " padding: 4px 12px; }"
                       "QToolButton:checked { background: %2; color: %3; border: 1px solid %4; }")
            .arg(A50Visual::secondaryInk().name(), A50Visual::surface().name(), A50Visual::ink().name(),
                 A50Visual::hairline().name()));
    // The style sheet draws no focus.
    FocusRing::overlay(*button, 6);
    return button;
}

// The Journey page's values from the window: the dashboard's next lesson, the open world and
// the keyboard's connection. Saved runs are gathered by the page's model.
JourneyInputs journeyInputs(const RootController& root) {
    const RootState& state = root.state();
    JourneyInputs inputs;
    inputs.libraryIssue = state.libraryIssue;
    // A complete restore can bring the stored switch back on in a program without the
    // engineering tools, where nothing offers to turn it off: it counts only with the tools,
    // so such a learner still sees the way to install content.
    inputs.showEngineeringContent = root.engineeringTools() && root.showEngineeringContent();
    inputs.selectedWorldKey = state.selectedWorldKey;
    if (state.dashboard && state.dashboard->next) {
        const DashboardNextLesson& next = *state.dashboard->next;
        inputs.nextLesson = JourneyNextLesson{next.key,       next.title,   next.worldTitle,
                                              next.objective, next.minutes, next.resuming};
    }
    inputs.connected = root.services().midi && root.services().midi->isConnected();
    return inputs;
}

PracticeInputs practiceInputs(const RootController& root) {
    const RootState& state = root.state();
    PracticeInputs inputs;
    inputs.learningIssue = state.learningIssue;
    // The stores that could not be opened are told on the Practice tab.
    for (const auto& issue : {root.services().attemptStorageIssue, root.services().learningStorageIssue})
        if (issue)
            inputs.storeIssues.push_back(*issue);
    inputs.showingBackupTools = state.showingBackupTools;
    return inputs;
}

// The saved runs as the coordinator knows them; none without a coordinator.
LessonCheckpointCache::Probes checkpointProbes(RootController& root) {
    return {
        [&root](const std::string& key, const LessonDefinition& lesson, const std::string& version) {
            PracticeSessionController* practice = root.services().practice;
            if (!practice)
                return LessonCheckpoint{};
            const auto status = practice->checkpointStatus(key, lesson, version);
            return LessonCheckpoint{status.inProgress, status.completed, status.needsRecovery, std::nullopt,
                                    status.stepIndex};
        },
        [&root](const std::string& packID, const std::string& lessonID,
                const std::string& version) -> std::optional<std::string> {
            PracticeSessionController* practice = root.services().practice;
            if (!practice)
                return std::nullopt;
            const auto other =
                practice->checkpointInOtherVersion(root.packLibrary(), packID, lessonID, version);
            return other ? std::optional(other->second) : std::nullopt;
        },
    };
}

LearnActions rootActions(RootController& root) {
    return LearnActions{
        .openLesson = [&root](const std::string& key) { root.openLesson(key); },
        .openWorld =
            [&root](const std::optional<std::string>& worldKey) {
                // A world shows on the Journey, whichever page asked for it.
                if (worldKey)
                    root.state().learnPractice = false;
                root.setSelectedWorldKey(worldKey);
            },
        .openA50 = [&root] { root.openA50(); },
        .showContentLibrary = [&root] { root.showContentLibrary(); },
        .setBackupToolsShown = [&root](bool shown) { root.setShowingBackupTools(shown); },
    };
}

} // namespace

bool LearnDestination::pickerAccessible(std::optional<Destination> selection) {
    return selection == Destination::learn;
}

LearnDestinationView::LearnDestinationView(RootController& root, QWidget* parent)
    : QWidget(parent), root_(root), picker_(new SegmentTrack(this)),
      journey_(segment(LearnDestination::journeyTitle, "learn-journey-segment", picker_)),
      practice_(segment(LearnDestination::practiceTitle, "learn-practice-segment", picker_)),
      tabs_(new QStackedWidget(this)) {
    setObjectName("learn-destination");
    QPalette canvas = palette();
    canvas.setColor(QPalette::Window, A50Visual::canvas());
    setPalette(canvas);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    picker_->setObjectName("learn-destination-picker");
    picker_->setAccessibleName(LearnDestination::pickerName);
    picker_->setMaximumWidth(LearnDestination::pickerMaximumWidth);
    auto* segments = new QHBoxLayout(picker_);
    segments->setContentsMargins(3, 3, 3, 3);
    segments->setSpacing(2);
    segments->addWidget(journey_);
    segments->addWidget(practice_);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(journey_);
    group->addButton(practice_);
    // On the check, not the click: a screen reader's toggle checks a segment without clicking it.
    connect(journey_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            choose(false);
    });
    connect(practice_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            choose(true);
    });

    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(LearnDestination::pickerPadding, LearnDestination::pickerPadding,
                                  LearnDestination::pickerPadding, LearnDestination::pickerPadding);
    pickerRow->addStretch(1);
    pickerRow->addWidget(picker_, 3);
    pickerRow->addStretch(1);
    layout->addLayout(pickerRow);

    // Both pages read the window's state as it is when they are built.
    const auto sources = [&root] {
        const RootState& state = root.state();
        return LearnSources{state.installedPacks, state.playablePackIDs, state.learningEvidence, root.now()};
    };
    Clock* clock = root.services().clock;
    journeyModel_ = new JourneyPageModel(
        sources, [&root] { return journeyInputs(root); }, checkpointProbes(root), clock, this);
    practiceModel_ = new PracticePageModel(
        sources, [&root] { return practiceInputs(root); }, clock, this);
    journeyPage_ = new JourneyPageView(*journeyModel_, rootActions(root));
    journeyPage_->setObjectName("learn-journey-tab");
    practicePage_ = new PracticePageView(*practiceModel_, rootActions(root));
    practicePage_->setObjectName("learn-practice-tab");
    // What a page that scrolls says it is, when it takes the focus.
    journeyPage_->setAccessibleName(LearnDestination::journeyTitle);
    practicePage_->setAccessibleName(LearnDestination::practiceTitle);
    auto* backupPanel = new BackupRecoveryPanel(RootLibrary::of(root).operations());
    practicePage_->setBackupPanel(backupPanel);
    connect(backupPanel, &BackupRecoveryPanel::contentChanged, practicePage_,
            [page = practicePage_] { page->frame()->fit(); });
    connect(backupPanel, &BackupRecoveryPanel::outcomeShown, practicePage_,
            [page = practicePage_](QWidget* shown) { page->frame()->reveal(shown); });
    tabs_->addWidget(journeyPage_);
    tabs_->addWidget(practicePage_);
    layout->addWidget(tabs_, 1);

    packVersions_ = root_.state().packVersions;
    focusedLessonKey_ = root_.practiceView().focusedLessonKey();
    connect(&root_.state(), &RootState::changed, this, &LearnDestinationView::showState);
    connect(&root_.practiceView(), &RootPractice::changed, this, &LearnDestinationView::practiceChanged);
    if (MIDIService* midi = root_.services().midi)
        connect(midi, &MIDIService::isConnectedChanged, journeyModel_, &LearnPageModel::inputsChanged);
    showState();
}

LearnDestinationView::~LearnDestinationView() = default;

QWidget* LearnDestinationView::currentTab() const {
    return tabs_->currentWidget();
}

void LearnDestinationView::choose(bool practice) {
    if (root_.state().learnPractice == practice)
        return;
    root_.state().learnPractice = practice;
    root_.state().publish();
}

void LearnDestinationView::practiceChanged() {
    // Leaving a lesson may end a run of another version; while in one, runs only move on.
    const auto focused = root_.practiceView().focusedLessonKey();
    if (focused != focusedLessonKey_) {
        focusedLessonKey_ = focused;
        journeyModel_->checkpointsChanged();
    } else {
        journeyModel_->inputsChanged();
    }
}

void LearnDestinationView::showState() {
    const RootState& state = root_.state();
    journey_->setChecked(!state.learnPractice);
    practice_->setChecked(state.learnPractice);
    // Read as the places they stand for, the current one selected, not as check boxes.
    CurrentItem::setCurrent(*journey_, !state.learnPractice);
    CurrentItem::setCurrent(*practice_, state.learnPractice);
    tabs_->setCurrentWidget(state.learnPractice ? static_cast<QWidget*>(practicePage_) : journeyPage_);
    // Hidden from assistive technology unless Learn is the destination.
    const bool accessible = LearnDestination::pickerAccessible(state.selection);
    picker_->setAccessibleName(accessible ? LearnDestination::pickerName : QString());
    picker_->setAccessibleDescription(accessible ? QString() : QStringLiteral("hidden"));

    if (state.packVersions != packVersions_) {
        packVersions_ = state.packVersions;
        journeyModel_->checkpointsChanged();
    } else {
        journeyModel_->inputsChanged();
    }
    practiceModel_->inputsChanged();
    if (state.showingBackupTools && !backupToolsShown_)
        revealBackupGroup();
    backupToolsShown_ = state.showingBackupTools;
}

void LearnDestinationView::revealBackupGroup() {
    // Asked for from elsewhere (the content library, the home page): the group lies at the
    // page's foot, so the page scrolls to it, following the page's height while it settles.
    practicePage_->frame()->reveal(practicePage_->backupGroup());
}

} // namespace tonemoor
