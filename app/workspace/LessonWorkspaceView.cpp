#include "app/workspace/LessonWorkspaceView.h"

#include "app/practice/midi/MIDIService.h"
#include "app/ui/KeyboardNavigation.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/FocusRing.h"
#include "app/ui/design/Symbols.h"
#include "app/ui/toolkit/AccessibleText.h"
#include "app/ui/toolkit/Popover.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/ReadingOrder.h"
#include "app/ui/toolkit/SettingsLink.h"
#include "app/ui/toolkit/WholeLines.h"
#include "app/workspace/A50WorkspaceSecondaryStyle.h"
#include "app/workspace/PracticeDisplayOptions.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonemoor {

namespace {

constexpr const char* connectedTitle = "A50 connected";
constexpr const char* reconnectTitle = "Reconnect A50";
constexpr const char* connectionHelp = "Check USB connection and look for the keyboard again";
constexpr const char* optionsTitle = "Options";
constexpr const char* phasePrefix = "Current phase: ";
constexpr const char* teachingTitle = "Instructions";

// Typing in these keeps Return and Space for itself.
// A control that takes Return or Space itself when it has the focus.
bool isControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QAbstractItemView*>(widget);
}

std::optional<WorkspaceShortcuts::Key> shortcutKey(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return WorkspaceShortcuts::Key::returnKey;
    case Qt::Key_Space:
        return WorkspaceShortcuts::Key::space;
    case Qt::Key_Escape:
        return WorkspaceShortcuts::Key::escape;
    default:
        return std::nullopt;
    }
}

QPalette inked(QPalette palette, const QColor& colour) {
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    return palette;
}

} // namespace

LessonWorkspaceView::LessonWorkspaceView(PracticeEnvironment environment, QWidget* stage,
                                         StageLayout layoutStage, QWidget* teaching, QWidget* actions,
                                         QWidget* parent)
    : QWidget(parent), environment_(environment), stage_(stage), layoutStage_(std::move(layoutStage)),
      teaching_(teaching), actions_(actions) {
    setObjectName(QStringLiteral("lesson-workspace"));
    // The frame takes the keyboard so that its shortcuts work, when clicked or given it; Tab
    // passes it by for the controls inside, so it draws no focus ring.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);

    // Header.
    header_ = new QWidget(this);
    auto* header = new QHBoxLayout(header_);
    header->setContentsMargins(16, 0, 16, 0);
    header->setSpacing(16);
    closeButton_ = new QPushButton(header_);
    closeButton_->setObjectName(QStringLiteral("workspace-close"));
    closeButton_->setIcon(Symbols::icon("chevron.left", A50Visual::accent()));
    closeButton_->setMinimumHeight(44);
    closeButton_->setFont(A50Visual::font(15, QFont::Medium));
    header->addWidget(closeButton_);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    title_ = new QLabel(header_);
    title_->setObjectName(QStringLiteral("workspace-title"));
    title_->setPalette(inked(title_->palette(), A50Visual::ink()));
    title_->setTextFormat(Qt::PlainText);
    titles->addWidget(title_);
    phase_ = new QLabel(header_);
    phase_->setObjectName(QStringLiteral("workspace-phase"));
    phase_->setFont(A50Visual::font(13, QFont::Medium));
    phase_->setPalette(inked(phase_->palette(), A50Visual::secondaryInk()));
    titles->addWidget(phase_);
    header->addLayout(titles, 1);
    header->addSpacing(8);
    connection_ = new QPushButton(header_);
    connection_->setObjectName(QStringLiteral("workspace-connection"));
    connection_->setFlat(true);
    connection_->setFont(A50Visual::font(13));
    connection_->setPalette(inked(connection_->palette(), A50Visual::secondaryInk()));
    connection_->setCursor(Qt::PointingHandCursor);
    // A flat button draws no focus of its own.
    FocusRing::overlay(*connection_, 8);
    // It looks for the keyboard again, and may say so in its place.
    new PressGate(*connection_);
    header->addWidget(connection_);
    options_ = new QPushButton(QString::fromUtf8(optionsTitle), header_);
    options_->setObjectName(QStringLiteral("workspace-options"));
    options_->setAccessibleName(QString::fromUtf8(optionsTitle));
    options_->setIcon(Symbols::icon("slider.horizontal.3", A50Visual::accent()));
    options_->setMinimumHeight(44);
    options_->setFont(A50Visual::font(15, QFont::Medium));
    header->addWidget(options_);

    // Main area: the teaching column scrolls; the stage is the caller's.
    main_ = new QWidget(this);
    teachingScroll_ = new QScrollArea(main_);
    teachingScroll_->setObjectName(QStringLiteral("workspace-teaching"));
    teachingScroll_->setFrameShape(QFrame::NoFrame);
    teachingScroll_->setWidgetResizable(true);
    teachingScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    teachingScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A short strip scrolls from the keyboard too: Tab reaches it, the arrow and page keys move
    // it, and it shows the focus over its text.
    teachingScroll_->setFocusPolicy(Qt::StrongFocus);
    ReadingOrder::keepPageStop(*teachingScroll_);
    teachingScroll_->setAccessibleName(QString::fromUtf8(teachingTitle));
    FocusRing::overlay(*teachingScroll_, 8);
    auto* teachingHolder = new QWidget;
    teachingHolder->setAutoFillBackground(false);
    auto* holder = new QVBoxLayout(teachingHolder);
    holder->addWidget(teaching_);
    holder->addStretch(1);
    teachingScroll_->setWidget(teachingHolder);
    teachingScroll_->viewport()->setAutoFillBackground(false);
    // The short teaching strip of a small window ends between lines, never on half a line.
    WholeLines::keep(teachingScroll_);
    stage_->setParent(main_);
    // The stage asks for more room when its contents change (a taller keyboard): the main area
    // then hears of it, the frame having no layout of its own to tell.
    main_->installEventFilter(this);
    // A part brought into view stays there as the teaching view is laid out again.
    teachingHolder->installEventFilter(this);
    QScrollBar* teachingBar = teachingScroll_->verticalScrollBar();
    connect(teachingBar, &QScrollBar::rangeChanged, this, [this] {
        QMetaObject::invokeMethod(this, &LessonWorkspaceView::revealNow, Qt::QueuedConnection);
    });
    // The learner's own scrolling ends a reveal.
    connect(teachingBar, &QScrollBar::actionTriggered, this, [this] { revealing_.clear(); });

    // Action area: white, and the secondary look for its buttons.
    actionArea_ = new QWidget(this);
    actionArea_->setObjectName(QStringLiteral("workspace-actions"));
    actionArea_->setAutoFillBackground(true);
    QPalette surface = actionArea_->palette();
    surface.setColor(QPalette::Window, A50Visual::surface());
    actionArea_->setPalette(surface);
    actionLayout_ = new QVBoxLayout(actionArea_);
    actionLayout_->addWidget(actions_);
    A50WorkspaceSecondaryStyle::applyToButtonsIn(actionArea_);

    setCloseLabel(QString::fromUtf8(defaultCloseLabel));
    refreshConnection();

    // The way back puts the page, or the piece, in the frame's place.
    new PressGate(*closeButton_);
    connect(closeButton_, &QPushButton::clicked, this, [this] {
        if (close_)
            close_();
    });
    connect(connection_, &QPushButton::clicked, this, [this] { environment_.midi.refreshSources(); });
    connect(&environment_.midi, &MIDIService::isConnectedChanged, this,
            &LessonWorkspaceView::refreshConnection);
    connect(options_, &QPushButton::clicked, this, [this] { setShowingOptions(true); });
}

LessonWorkspaceView::~LessonWorkspaceView() = default;

void LessonWorkspaceView::setTitle(const QString& title) {
    title_->setText(title);
    AccessibleText::setName(*title_, title);
    // The frame takes the focus for its shortcuts: it is the lesson's or the piece's.
    AccessibleText::setName(*this, title);
}

void LessonWorkspaceView::setPhase(const QString& phase) {
    phase_->setText(phase);
    AccessibleText::setName(*phase_, QString::fromUtf8(phasePrefix) + phase);
}

void LessonWorkspaceView::setCloseLabel(const QString& label) {
    closeButton_->setText(label);
    AccessibleText::setName(*closeButton_, label);
}

void LessonWorkspaceView::setCloseAction(std::function<void()> close) {
    close_ = std::move(close);
}

void LessonWorkspaceView::setPrimaryKeyAction(std::function<void()> action) {
    primaryKeyAction_ = std::move(action);
}

void LessonWorkspaceView::setPauseKeyAction(std::function<void()> action) {
    pauseKeyAction_ = std::move(action);
}

void LessonWorkspaceView::setShortcutsBlocked(bool blocked) {
    shortcutsBlocked_ = blocked;
}

void LessonWorkspaceView::setPrimaryGate(PressGate* gate) {
    primaryGate_ = gate;
}

void LessonWorkspaceView::setFirstFocus(QWidget* widget) {
    firstFocus_ = widget;
}

bool LessonWorkspaceView::showingOptions() const {
    return popover_ && popover_->isOpen();
}

void LessonWorkspaceView::setShowingOptions(bool showing) {
    if (showing == showingOptions())
        return;
    if (!showing) {
        popover_->close();
        return;
    }
    if (!popover_) {
        popover_ = new Popover(*options_);
        displayOptions_ = new PracticeDisplayOptions(environment_.display);
        popover_->setContent(displayOptions_);
        connect(displayOptions_, &PracticeDisplayOptions::advancedSettingsRequested, this, [this] {
            setShowingOptions(false);
            emit advancedSettingsRequested();
            // Opened the same way wherever the frame is shown: in the main window or in a sheet.
            SettingsLink::open();
        });
    }
    popover_->open();
}

bool LessonWorkspaceView::workspaceFocused() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void LessonWorkspaceView::refreshConnection() {
    const bool connected = environment_.midi.isConnected();
    const char* title = connected ? connectedTitle : reconnectTitle;
    connection_->setText(QString::fromUtf8(title));
    AccessibleText::setName(*connection_, QString::fromUtf8(title));
    // The advice is for a keyboard that is not there; a screen reader reads the tooltip as the
    // button's description, so while connected there is none.
    connection_->setToolTip(connected ? QString() : QString::fromUtf8(connectionHelp));
}

void LessonWorkspaceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    takeFirstFocus();
    arrange();
}

void LessonWorkspaceView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Shown under a sheet, the frame could not take the focus; it does once the sheet has gone.
    if (event->type() == QEvent::EnabledChange)
        takeFirstFocus();
}

void LessonWorkspaceView::takeFirstFocus() {
    if (tookFirstFocus_ || !isVisible() || !isEnabled())
        return;
    tookFirstFocus_ = true;
    QWidget* first =
        firstFocus_ && firstFocus_->isVisible() && firstFocus_->isEnabled() ? firstFocus_.data() : nullptr;
    // A first control that waits (for the layout above the keys to be confirmed, for the A50)
    // leaves the focus to where the learner acts meanwhile: the stage's first control. The frame
    // itself reads as a mere area to a screen reader, so it takes the focus only when nothing
    // else can.
    if (!first && firstFocus_)
        first = KeyboardNavigation::firstControl(*stage_);
    (first ? first : this)->setFocus(Qt::OtherFocusReason);
}

bool LessonWorkspaceView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == main_ && event->type() == QEvent::LayoutRequest && arranged_ &&
        (stageMinimumHeight() != arrangedStageMinimum_ || stagePreferredHeight() != arrangedStagePreferred_))
        arrange();
    // A compact strip grows and shrinks with its text.
    if (watched == teachingScroll_->widget() && event->type() == QEvent::LayoutRequest && arranged_ &&
        arrangement_.compact && !arrangement_.wide &&
        teachingContentHeight(width()) != arrangedTeachingContent_)
        QMetaObject::invokeMethod(this, &LessonWorkspaceView::arrange, Qt::QueuedConnection);
    // Asked after the event: the teaching view's parts have their places once it is handled.
    if (watched == teachingScroll_->widget() && revealing_ &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        QMetaObject::invokeMethod(this, &LessonWorkspaceView::revealNow, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// The keys of the frame and of whatever inside it leaves them (a button leaves Return and Escape,
// the teaching strip Return and Space), after the application's press rules have decided them.
void LessonWorkspaceView::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

bool LessonWorkspaceView::handleKey(QKeyEvent* event) {
    const std::optional<WorkspaceShortcuts::Key> key = shortcutKey(*event);
    if (!key)
        return false;
    WorkspaceShortcuts::State state;
    state.workspaceFocused = workspaceFocused();
    state.showingOptions = showingOptions();
    state.shortcutsBlocked = shortcutsBlocked_;
    QWidget* focus = QApplication::focusWidget();
    auto* focusedButton = qobject_cast<QAbstractButton*>(focus);
    state.focusOnControl = isControl(focus);
    state.hasPrimaryAction = static_cast<bool>(primaryKeyAction_);
    state.hasPauseAction = static_cast<bool>(pauseKeyAction_);
    state.focusOnButton = focusedButton != nullptr;
    const WorkspaceShortcuts::Decision decision = WorkspaceShortcuts::decide(*key, state);
    using Effect = WorkspaceShortcuts::Effect;
    if (decision.effect == Effect::clickFocused || decision.effect == Effect::runPrimary) {
        // A held key works once.
        if (event->isAutoRepeat())
            return decision.handled;
        // A key on the frame presses the primary, and one on a gated button that button: only on
        // what the learner has seen.
        if (decision.effect == Effect::runPrimary && primaryGate_ &&
            !PressGate::admits(primaryGate_->shown(), *event))
            return decision.handled;
        if (decision.effect == Effect::clickFocused && focusedButton &&
            !PressGate::admits(*focusedButton, *event))
            return decision.handled;
    }
    switch (decision.effect) {
    case WorkspaceShortcuts::Effect::clickFocused:
        if (focusedButton && focusedButton->isEnabled())
            focusedButton->click();
        break;
    case WorkspaceShortcuts::Effect::runPrimary:
        primaryKeyAction_();
        break;
    case WorkspaceShortcuts::Effect::runPause:
        pauseKeyAction_();
        break;
    case WorkspaceShortcuts::Effect::closeOptions:
        setShowingOptions(false);
        break;
    case WorkspaceShortcuts::Effect::none:
        break;
    }
    return decision.handled;
}

void LessonWorkspaceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void LessonWorkspaceView::arrange() {
    const int W = width();
    const int H = height();
    arrangement_ = WorkspaceLayout::measure(W, H);
    const WorkspaceLayout& a = arrangement_;

    title_->setFont(A50Visual::font(static_cast<int>(a.titleSize), QFont::DemiBold));
    const int headerHeight = static_cast<int>(a.headerHeight);
    header_->setGeometry(0, 0, W, headerHeight);

    const int padding = static_cast<int>(a.actionVerticalPadding);
    actionLayout_->setContentsMargins(16, padding, 16, padding);
    const int actionContent =
        actions_->hasHeightForWidth() ? actions_->heightForWidth(W - 32) : actions_->sizeHint().height();
    const int actionHeight = std::max(static_cast<int>(a.actionMinimumHeight), actionContent + 2 * padding);
    actionArea_->setGeometry(0, H - actionHeight, W, actionHeight);

    const int mainTop = headerHeight + 1;
    const int mainBottom = H - actionHeight - 1;
    main_->setGeometry(0, mainTop, W, std::max(mainBottom - mainTop, 0));
    const int mainHeight = main_->height();

    if (layoutStage_)
        layoutStage_(a.stageHeight, a.compact);
    // What the stage needs and asks for may depend on its width (a drawing scaled to fit).
    const int stageWidth =
        a.wide ? std::max(W - 32 - 20 - static_cast<int>(WorkspaceLayout::teachingColumnWidth), 0)
               : std::max(W - 24, 0);
    if (stage_->width() != stageWidth)
        stage_->resize(stageWidth, stage_->height());
    arrangedStageMinimum_ = stageMinimumHeight();
    arrangedStagePreferred_ = stagePreferredHeight();
    auto* holder = teachingScroll_->widget()->layout();
    if (a.wide) {
        const int column = static_cast<int>(WorkspaceLayout::teachingColumnWidth);
        // Room for the focus ring beside the text.
        holder->setContentsMargins(6, 8, 6, 8);
        const int inner = std::max(mainHeight - 32, 0);
        stage_->setGeometry(16, 16, stageWidth, inner);
        teachingScroll_->setGeometry(W - 16 - column, 16, column, inner);
    } else {
        holder->setContentsMargins(12, 12, 12, 12);
        const double preferred =
            arrangedStagePreferred_ ? *arrangedStagePreferred_ : std::numeric_limits<double>::infinity();
        arrangedTeachingContent_ = teachingContentHeight(W);
        const int teachingHeight = static_cast<int>(std::lround(
            a.stackedTeachingHeight(mainHeight, arrangedStageMinimum_, preferred, arrangedTeachingContent_)));
        teachingScroll_->setGeometry(0, 0, W, teachingHeight);
        stage_->setGeometry(12, teachingHeight, stageWidth, std::max(mainHeight - teachingHeight, 0));
    }
    arranged_ = true;
    update();
}

int LessonWorkspaceView::stageMinimumHeight() const {
    return std::max({stage_->minimumSizeHint().height(), stage_->minimumHeight(), 0});
}

int LessonWorkspaceView::teachingContentHeight(int width) const {
    const QLayout* holder = teachingScroll_->widget()->layout();
    return holder->hasHeightForWidth() ? holder->totalHeightForWidth(width)
                                       : holder->totalSizeHint().height();
}

std::optional<int> LessonWorkspaceView::stagePreferredHeight() const {
    const QSize hint = stage_->sizeHint();
    if (!hint.isValid())
        return std::nullopt;
    return std::max(hint.height(), stageMinimumHeight());
}

void LessonWorkspaceView::revealInTeaching(QWidget* widget) {
    revealing_ = widget;
    QMetaObject::invokeMethod(this, &LessonWorkspaceView::revealNow, Qt::QueuedConnection);
}

void LessonWorkspaceView::revealNow() {
    if (!revealing_ || !revealing_->isVisible() || !teaching_->isAncestorOf(revealing_))
        return;
    QWidget* viewport = teachingScroll_->viewport();
    const QRect at(revealing_->mapTo(viewport, QPoint(0, 0)), revealing_->size());
    if (viewport->rect().contains(at))
        return;
    // Its top a little below the strip's edge; taller than the strip, it shows from its first line.
    constexpr int margin = 4;
    QScrollBar* bar = teachingScroll_->verticalScrollBar();
    bar->setValue(bar->value() + at.top() - margin);
}

void LessonWorkspaceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), A50Visual::canvas());
    painter.setPen(A50Visual::hairline());
    const int headerBottom = static_cast<int>(arrangement_.headerHeight);
    painter.drawLine(0, headerBottom, width(), headerBottom);
    const int actionTop = actionArea_->geometry().top() - 1;
    painter.drawLine(0, actionTop, width(), actionTop);
}

} // namespace tonemoor
