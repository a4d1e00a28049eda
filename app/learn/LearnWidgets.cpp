#include "app/learn/LearnWidgets.h"

#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tonemoor {

LearnPageFrame::LearnPageFrame(int spacing, QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea(this)), page_(new QWidget), column_(new QVBoxLayout) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The frame is no stop of Tab: the focus goes from the page's controls to the next, and a
    // control given the focus is scrolled into view.
    scroll_->setFocusPolicy(Qt::NoFocus);
    QPalette palette = scroll_->palette();
    palette.setColor(QPalette::Window, A50Visual::canvas());
    scroll_->setPalette(palette);
    scroll_->viewport()->setAutoFillBackground(true);
    scroll_->viewport()->setPalette(palette);

    page_->setPalette(palette);
    auto* centring = new QHBoxLayout(page_);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* columnWidget = new QWidget;
    columnWidget->setMaximumWidth(LearnStyle::columnWidth);
    columnWidget->setLayout(column_);
    column_->setContentsMargins(LearnStyle::padding, LearnStyle::padding, LearnStyle::padding,
                                LearnStyle::padding);
    column_->setSpacing(spacing);
    centring->addStretch(0);
    centring->addWidget(columnWidget, 1);
    centring->addStretch(0);

    // The page is laid out over several turns after a change; each pass ends in one of these.
    page_->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { QMetaObject::invokeMethod(this, &LearnPageFrame::revealNow, Qt::QueuedConnection); });
    // The learner's own scrolling ends a reveal: the page no longer pulls the view back.
    connect(scroll_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { revealing_.clear(); });
}

void LearnPageFrame::finish() {
    column_->addStretch(1);
    // Given to the scroll area complete, so it is sized for its content from the first show.
    scroll_->setWidget(page_);
}

void LearnPageFrame::fit() {
    QCoreApplication::postEvent(scroll_, new QEvent(QEvent::LayoutRequest));
}

void LearnPageFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

void LearnPageFrame::reveal(QWidget* widget) {
    revealing_ = widget;
    fit();
    QMetaObject::invokeMethod(this, &LearnPageFrame::revealNow, Qt::QueuedConnection);
}

bool LearnPageFrame::eventFilter(QObject* watched, QEvent* event) {
    // Asked after the event: the page's parts have their places only once it is handled.
    if (watched == page_ && revealing_ &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        QMetaObject::invokeMethod(this, &LearnPageFrame::revealNow, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void LearnPageFrame::revealNow() {
    if (revealing_ && revealing_->isVisible() && page_->isAncestorOf(revealing_))
        scroll_->ensureWidgetVisible(revealing_, 0, LearnStyle::padding);
}

LearnPageView::LearnPageView(LearnPageModel& model, LearnActions actions, int spacing, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)),
      perform_([this](const LearnActionValue& action) { actions_.perform(action); }),
      frame_(new LearnPageFrame(spacing, this)) {
    DesignKit::column(0, this)->addWidget(frame_);
    // The page holds what the window holds from the start, shown or not.
    model_.refresh();
    connect(&model_, &ViewModel::changed, this, [this] { showPage(); });
}

LearnPageView::~LearnPageView() {
    model_.setShown(false);
}

void LearnPageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.setShown(true);
    // What the page holds now is what is shown, without waiting for the next turn.
    model_.deliverPendingChange();
}

void LearnPageView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising the window hides nothing the learner would miss on return.
    if (!event->spontaneous())
        model_.setShown(false);
}

QLabel* learnLabel(int pixelSize, QFont::Weight weight, const QColor& colour, const char* name) {
    QLabel* label = DesignKit::label({}, pixelSize, weight, colour);
    if (name)
        label->setObjectName(name);
    return label;
}

QLabel* fixedLabel(const char* text, int pixelSize, QFont::Weight weight, const QColor& colour,
                   const char* name) {
    QLabel* label = learnLabel(pixelSize, weight, colour, name);
    setLabelText(label, text);
    return label;
}

void PlainCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(A50Visual::surface());
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

void setLabelText(QLabel* label, const std::string& text) {
    const QString value = QString::fromStdString(text);
    label->setText(value);
    label->setAccessibleName(value);
}

SymbolLine::SymbolLine(int pixelSize, QFont::Weight weight, QWidget* parent)
    : QWidget(parent), symbol_(new SymbolView({}, pixelSize + 2, A50Visual::secondaryInk())),
      label_(DesignKit::label({}, pixelSize, weight, A50Visual::secondaryInk())) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(symbol_, 0, Qt::AlignTop);
    layout->addWidget(label_, 1);
}

void SymbolLine::setContent(const std::string& symbol, const std::string& text, const QColor& colour) {
    symbol_->setSymbol(symbol);
    symbol_->setColour(colour);
    setLabelText(label_, text);
    DesignKit::setTextColour(label_, colour);
    setAccessibleName(label_->text());
}

QWidget* learnDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, A50Visual::hairline());
    line->setPalette(palette);
    return line;
}

} // namespace tonemoor
