#include "app/shell/learn/LearnDestinationView.h"

#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Visual.h"
#include "app/shell/root/RootController.h"

#include <QButtonGroup>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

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
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 6px; color: %1; background: transparent;"
                       " padding: 4px 12px; }"
                       "QToolButton:checked { background: %2; color: %3; border: 1px solid %4; }")
            .arg(A50Visual::secondaryInk().name(), A50Visual::surface().name(), A50Visual::ink().name(),
                 A50Visual::hairline().name()));
    return button;
}

// A tab whose page belongs to a later part of the application: says so plainly.
QWidget* pendingTab(const QString& title, const QString& subtitle, const QString& message, const char* name) {
    auto* tab = new QWidget;
    tab->setObjectName(name);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(DesignKit::pageInset, 12, DesignKit::trailingPageInset(tab), 28);
    layout->setSpacing(24);
    layout->addWidget(new A50PageHeader(title, subtitle));
    auto* banner = new A50StatusBanner("Not in this build yet", message, false);
    banner->setObjectName("pending-tab-banner");
    layout->addWidget(banner);
    return tab;
}

void endTab(QWidget* tab) {
    static_cast<QVBoxLayout*>(tab->layout())->addStretch(1);
}

} // namespace

bool LearnDestination::pickerAccessible(std::optional<Destination> selection) {
    return selection == Destination::learn;
}

LearnDestinationView::LearnDestinationView(RootController& root, QWidget* parent)
    : QWidget(parent), root_(root), picker_(new SegmentTrack(this)),
      journey_(segment(LearnDestination::journeyTitle, "learn-journey-segment", picker_)),
      practice_(segment(LearnDestination::practiceTitle, "learn-practice-segment", picker_)),
      tabs_(new QStackedWidget(this)),
      journeyTab_(pendingTab("Journey", "Worlds, lessons and the skills they build",
                             "The journey through your worlds and lessons is not part of this build yet.",
                             "learn-journey-tab")),
      practiceTab_(
          pendingTab("Practice", LearnDestination::practiceSubtitle,
                     "Practice sessions, the learning record and backups are not part of this build yet.",
                     "learn-practice-tab")),
      learningIssue_(DesignKit::label({}, 14, QFont::Medium, A50Visual::warning())) {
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
    connect(journey_, &QAbstractButton::clicked, this, [this] { choose(false); });
    connect(practice_, &QAbstractButton::clicked, this, [this] { choose(true); });

    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(LearnDestination::pickerPadding, LearnDestination::pickerPadding,
                                  LearnDestination::pickerPadding, LearnDestination::pickerPadding);
    pickerRow->addStretch(1);
    pickerRow->addWidget(picker_, 3);
    pickerRow->addStretch(1);
    layout->addLayout(pickerRow);

    endTab(journeyTab_);
    // The learning history's problems and the results of backups are told on the Practice tab,
    // and so is a store that could not be opened.
    auto* practiceLayout = static_cast<QVBoxLayout*>(practiceTab_->layout());
    learningIssue_->setObjectName("learning-issue");
    practiceLayout->insertWidget(1, learningIssue_);
    // The stores open after the window appears, and again on a retry: their banners follow.
    storeIssues_ = new QVBoxLayout;
    storeIssues_->setContentsMargins(0, 0, 0, 0);
    practiceLayout->addLayout(storeIssues_);
    endTab(practiceTab_);
    tabs_->addWidget(journeyTab_);
    tabs_->addWidget(practiceTab_);
    layout->addWidget(tabs_, 1);

    connect(&root_.state(), &RootState::changed, this, &LearnDestinationView::showState);
    showState();
}

QWidget* LearnDestinationView::currentTab() const {
    return tabs_->currentWidget();
}

void LearnDestinationView::choose(bool practice) {
    if (root_.state().learnPractice == practice)
        return;
    root_.state().learnPractice = practice;
    root_.state().publish();
}

void LearnDestinationView::showStoreIssue(std::size_t store, const std::optional<std::string>& issue) {
    A50StatusBanner*& banner = storeBanners_[store];
    if (!issue) {
        if (banner)
            banner->hide();
        return;
    }
    const QString message = QString::fromStdString(*issue);
    if (!banner) {
        banner = new A50StatusBanner("Saved data needs attention", message, true);
        banner->setObjectName("store-issue");
        storeIssues_->insertWidget(static_cast<int>(std::min<std::size_t>(
                                       store, static_cast<std::size_t>(storeIssues_->count()))),
                                   banner);
    } else {
        banner->setContent("Saved data needs attention", message, true);
    }
    banner->show();
}

void LearnDestinationView::showState() {
    const RootState& state = root_.state();
    journey_->setChecked(!state.learnPractice);
    practice_->setChecked(state.learnPractice);
    tabs_->setCurrentWidget(state.learnPractice ? practiceTab_ : journeyTab_);
    const RootServices& services = root_.services();
    showStoreIssue(0, services.attemptStorageIssue);
    showStoreIssue(1, services.learningStorageIssue);
    learningIssue_->setText(QString::fromStdString(state.learningIssue.value_or("")));
    // A closed learning store is said once, by its banner.
    learningIssue_->setVisible(state.learningIssue.has_value() &&
                               state.learningIssue != services.learningStorageIssue);
    // Hidden from assistive technology unless Learn is the destination.
    const bool accessible = LearnDestination::pickerAccessible(state.selection);
    picker_->setAccessibleName(accessible ? LearnDestination::pickerName : QString());
    picker_->setAccessibleDescription(accessible ? QString() : QStringLiteral("hidden"));
}

} // namespace tonemoor
