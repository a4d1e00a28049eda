/*
 * Shows the A50 picture between two groups of topic chips, with a caption below, and turns pointer
 * and keyboard input into one shared view state. Chips, canvas and invisible areas report to
 * hover, chooseKey or chooseTopic; hover and chooseKey derive a new state, and apply carries it to
 * the chips, the drawing and the caption. Changes to the drawing go through updateDrawing, which
 * drops one equal to what is shown. Held keys take a path of their own and, when there is a clock,
 * wait for its next frame. The canvas tests the pointer against the same geometry by which it
 * places the areas that serve the keyboard.
 */
#include "app/explorer/A50InstrumentView.h"

#include "app/explorer/ExplorerTexts.h"
#include "app/explorer/ExplorerWidgets.h"
#include "app/ui/a50/A50PanelGeometry.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/FocusRing.h"
#include "app/ui/toolkit/FrameClock.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/ReadingOrder.h"

#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tonemoor {

using ExplorerWidgets::qText;

namespace {

// Room under the picture for its shadow.
constexpr int shadowRoom = 22;

// A topic's chip: its title on a soft wash, white on the accent while pointed at or focused.
class TopicChip final : public QAbstractButton {
public:
    TopicChip(A50ExplorerTopic topic, A50InstrumentView& view, QWidget* parent)
        : QAbstractButton(parent), topic_(topic), view_(view) {
        const QString title = qText(A50ExplorerTopics::title(topic));
        setText(title);
        setObjectName("explorer-chip-" + qText(toRaw(topic)));
        setAccessibleName(title);
        setToolTip(qText(A50ExplorerTopics::summary(topic)));
        setFont(A50Visual::font(11, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        // Reached with Tab but not by clicking, so a mouse click leaves the keyboard focus where
        // it was.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, &view_, [this] { view_.chooseTopic(topic_); });
    }

    // Called from the view's apply, not from the chip's own events: the chip reports a hover to
    // the view and is lit from there, so it also lights when the matching label on the picture is
    // pointed at.
    void setLit(bool lit) {
        if (lit_ != lit) {
            lit_ = lit;
            update();
        }
    }

    // Leaves room for two lines of text, as paintEvent wraps the title: a font 14 high gives 2 *
    // 14 + 6 = 34, and one 12 high gives the floor of 31 rather than 30.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 16, std::max(31, 2 * fontMetrics().height() + 6)};
    }
    // The small least width lets a grid column become narrower than the title, which then wraps.
    QSize minimumSizeHint() const override { return {10, sizeHint().height()}; }

protected:
    void enterEvent(QEnterEvent*) override { view_.hover(topic_); }
    void leaveEvent(QEvent*) override { view_.hover(std::nullopt); }
    void focusInEvent(QFocusEvent* event) override {
        QAbstractButton::focusInEvent(event);
        view_.hover(topic_);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QAbstractButton::focusOutEvent(event);
        view_.hover(std::nullopt);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(lit_ ? A50Visual::accent() : A50Visual::accentWash());
        painter.drawRoundedRect(QRectF(rect()), 9, 9);
        FocusRing::paintIfFocused(painter, *this, 9);
        painter.setPen(lit_ ? QColor(Qt::white) : A50Visual::accent());
        painter.setFont(font());
        painter.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap, text());
    }

private:
    A50ExplorerTopic topic_;
    A50InstrumentView& view_;
    bool lit_ = false;
};

// An invisible area over the picture, reached with the keyboard: it takes no pointer events
// (the canvas tests the pointer itself), has an accessible name, and outlines itself while
// it has the focus.
class PictureArea final : public QAbstractButton {
public:
    PictureArea(bool round, QWidget* parent) : QAbstractButton(parent), round_(round) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::TabFocus);
        // Choosing a key or a label puts what it names on show: a quick second stroke is no
        // second press.
        new PressGate(*this);
    }

    // Set for label areas only and left empty for keys, hence the test before each call. The
    // canvas clears it before the areas are destroyed.
    std::function<void(bool)> onFocus;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QAbstractButton::focusInEvent(event);
        if (onFocus)
            onFocus(true);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QAbstractButton::focusOutEvent(event);
        if (onFocus)
            onFocus(false);
        update();
    }
    void paintEvent(QPaintEvent*) override {
        // The drawing lights a focused label's control as it does for a pointer; the ring says
        // that the keyboard is here, on labels and keys alike.
        if (!hasFocus())
            return;
        QPainter painter(this);
        // Half the shorter side makes a circle of a square area: 40 by 40 gets a radius of 20.
        // Keys get slightly rounded corners.
        FocusRing::paint(painter, QRectF(rect()), round_ ? std::min(width(), height()) / 2.0 : 3);
    }

private:
    bool round_;
};

} // namespace

A50InstrumentView::A50InstrumentView(Clock* clock, QWidget* parent)
    : QWidget(parent), upper_(new QWidget(this)), lower_(new QWidget(this)),
      upperGrid_(new QGridLayout(upper_)), lowerGrid_(new QGridLayout(lower_)),
      canvas_(new A50PictureCanvas(*this, this)), caption_(new QLabel(this)) {
    setObjectName("explorer-picture");
    setAccessibleName("Interactive A50 picture");
    // Without a clock frames_ stays null, which setHeldIndices takes as the sign to draw at once.
    if (clock) {
        frames_ = new FrameClock(*clock, this);
        connect(frames_, &FrameClock::frame, this, [this] {
            // Each start serves one frame: the clock stops here and rests until held keys change
            // again.
            frames_->stop();
            showHeld();
        });
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QGridLayout* grid : {upperGrid_, lowerGrid_}) {
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(8);
    }
    for (const A50ExplorerTopic topic : A50ExplorerTopics::upperRow())
        chips_[topic] = new TopicChip(topic, *this, upper_);
    for (const A50ExplorerTopic topic : A50ExplorerTopics::lowerRow())
        chips_[topic] = new TopicChip(topic, *this, lower_);
    layout->addWidget(upper_);
    layout->addWidget(canvas_);
    layout->addWidget(lower_);
    caption_->setObjectName("explorer-picture-caption");
    caption_->setFont(A50Visual::font(12));
    caption_->setWordWrap(true);
    QPalette palette = caption_->palette();
    palette.setColor(QPalette::WindowText, A50Visual::secondaryInk());
    caption_->setPalette(palette);
    caption_->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(caption_);
    // The chips and the canvas with its areas exist by now, which these calls rely on. The last
    // one fills in the caption for the starting state.
    arrangeChips();
    orderFocusChain();
    apply(state_);
}

A50InstrumentView::~A50InstrumentView() {
    // A focused child that goes moves the focus, and the chips and areas report focus changes
    // to the view: take them apart here, while the view is whole, and let it listen no more.
    closing_ = true;
    delete canvas_;
    delete upper_;
    delete lower_;
}

// Links the upper chips, the picture's areas and the lower chips into one Tab order, pair by pair.
// The canvas calls it again after a resize, because the order of the labels is read from their
// current places.
void A50InstrumentView::orderFocusChain() {
    std::vector<QWidget*> chain;
    for (const A50ExplorerTopic topic : A50ExplorerTopics::upperRow())
        chain.push_back(chips_.at(topic));
    for (QWidget* area : canvas_->areasInScreenOrder())
        chain.push_back(area);
    for (const A50ExplorerTopic topic : A50ExplorerTopics::lowerRow())
        chain.push_back(chips_.at(topic));
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    ReadingOrder::keepOwnOrder(*this);
}

const A50InstrumentDrawing& A50InstrumentView::drawing() const {
    return canvas_->drawing();
}

// Keeps only the latest set until it is drawn: {3}, {3, 7} and {7} arriving within one frame lead
// to a single drawing with {7}.
void A50InstrumentView::setHeldIndices(std::set<int> held) {
    pendingHeld_ = std::move(held);
    if (!frames_)
        showHeld();
    else
        frames_->start();
}

// Copies the current drawing and changes one field, so the highlight, the names and the mapping
// stay as they are. The other setters work the same way.
void A50InstrumentView::showHeld() {
    A50InstrumentDrawing drawing = canvas_->drawing();
    drawing.heldIndices = pendingHeld_;
    updateDrawing(std::move(drawing));
}

void A50InstrumentView::setShowNames(bool show) {
    A50InstrumentDrawing drawing = canvas_->drawing();
    drawing.showNames = show;
    updateDrawing(std::move(drawing));
}

void A50InstrumentView::setMapping(const A50PanelMapping& mapping) {
    // Stored before apply runs below, since the caption is built from mapping_.
    mapping_ = mapping;
    canvas_->setKeyNames(mapping);
    A50InstrumentDrawing drawing = canvas_->drawing();
    drawing.mapping = mapping;
    updateDrawing(std::move(drawing));
    // The caption follows the new mapping.
    apply(state_);
}

// Chips, canvas and label areas all set this one highlight, so the latest report wins; an empty
// topic clears it.
void A50InstrumentView::hover(std::optional<A50ExplorerTopic> topic) {
    apply(state_.hovering(topic));
}

// The state decides what the choice does; apply then shows its focused key in both the drawing and
// the caption.
void A50InstrumentView::chooseKey(int physicalIndex) {
    apply(state_.choosingKey(physicalIndex));
}

// Does nothing once the destructor has begun, as late focus reports from the children would
// otherwise reach chips already deleted.
void A50InstrumentView::apply(A50InstrumentViewState state) {
    if (closing_)
        return;
    state_ = state;
    // The cast holds because the constructor fills chips_ with TopicChip objects only. An empty
    // hovered equals no topic and so turns every chip off.
    for (const auto& [topic, chip] : chips_)
        static_cast<TopicChip*>(chip)->setLit(state_.hovered == topic);
    A50InstrumentDrawing drawing = canvas_->drawing();
    drawing.highlight = state_.hovered;
    drawing.selectedKey = state_.focusedKey;
    updateDrawing(std::move(drawing));
    caption_->setText(qText(A50InstrumentAreas::caption(state_.focusedKey, mapping_)));
    caption_->setAccessibleName(caption_->text());
}

// An equal drawing costs no repaint and is not counted, so repaintRequests_ tells how often the
// picture really changed.
void A50InstrumentView::updateDrawing(A50InstrumentDrawing drawing) {
    if (drawing == canvas_->drawing())
        return;
    canvas_->setDrawing(std::move(drawing));
    ++repaintRequests_;
}

void A50InstrumentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeChips();
}

void A50InstrumentView::arrangeChips() {
    const int columns = A50InstrumentAreas::chipColumns(width());
    // Most steps of a resize keep the same number of columns, and the grids are then left alone.
    if (columns == chipColumns_)
        return;
    chipColumns_ = columns;
    const auto place = [this, columns](QGridLayout* grid, const std::array<A50ExplorerTopic, 6>& row) {
        for (int i = 0; i < 6; ++i) {
            // The chip leaves its old cell before it gets the new one. With 3 columns, chip 4 goes
            // to row 4 / 3 = 1, column 4 % 3 = 1.
            grid->removeWidget(chips_[row[i]]);
            grid->addWidget(chips_[row[i]], i / columns, i % columns);
        }
        // Columns no longer used must lose their stretch: going from 6 to 3, columns 3 to 5 would
        // otherwise still claim a share of the width.
        for (int column = 0; column < 6; ++column)
            grid->setColumnStretch(column, column < columns ? 1 : 0);
    };
    place(upperGrid_, A50ExplorerTopics::upperRow());
    place(lowerGrid_, A50ExplorerTopics::lowerRow());
}

A50PictureCanvas::A50PictureCanvas(A50InstrumentView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName("explorer-picture-canvas");
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // sizePolicy returns a copy, so the flag takes effect only once the copy is set back. The
    // layout needs it to ask heightForWidth.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Stacked as they are tested: labels in topic order, then the white keys, then the black.
    for (const A50ExplorerTopic topic : allCases<A50ExplorerTopic>()) {
        auto* area = new PictureArea(true, this);
        area->setObjectName("explorer-label-" + qText(toRaw(topic)));
        area->setAccessibleName(qText(A50InstrumentAreas::labelAccessibleName(topic)));
        area->setToolTip(qText(A50ExplorerTopics::summary(topic)));
        // Focus on a label lights its topic as the pointer would. Moving between labels reports
        // the loss first and the gain second, so the new topic stays lit.
        area->onFocus = [this, topic](bool in) { view_.hover(in ? std::optional(topic) : std::nullopt); };
        connect(area, &QAbstractButton::clicked, this, [this, topic] { choose({topic}); });
        labelAreas_[topic] = area;
    }
    for (const A50KeyPlacement& placement : A50KeyboardLayout::placementsWhiteKeysFirst()) {
        auto* area = new PictureArea(false, this);
        const int index = placement.physicalIndex;
        area->setObjectName("explorer-key-" + QString::number(index));
        area->setToolTip(ExplorerTexts::identifyKey);
        connect(area, &QAbstractButton::clicked, this, [this, index] { choose({index}); });
        keyAreas_[index] = area;
    }
    // Gives the keys accessible names from the start; setMapping replaces them when another
    // mapping arrives.
    setKeyNames(A50PanelMapping::defaultMapping);
}

A50PictureCanvas::~A50PictureCanvas() {
    // The areas go after the canvas; they must not call into it on their way.
    for (const auto& [topic, area] : labelAreas_)
        static_cast<PictureArea*>(area)->onFocus = nullptr;
}

std::vector<QWidget*> A50PictureCanvas::areasInScreenOrder() const {
    // The labels as a reader meets them where they stand on the panel, row by row: a label set
    // a little lower than its left neighbour still reads after it. They keep a least size as
    // the picture shrinks, so the rows are read at the size shown.
    const auto& topics = allCases<A50ExplorerTopic>();
    // places[i] belongs to topics[i], so the positions that come back can be used as indexes into
    // topics.
    std::vector<QRect> places;
    for (const A50ExplorerTopic topic : topics)
        places.push_back(labelAreas_.at(topic)->geometry());
    std::vector<QWidget*> order;
    for (const std::size_t position : ReadingOrder::byPlace(places))
        order.push_back(labelAreas_.at(topics[position]));
    for (const auto& [index, area] : keyAreas_)
        order.push_back(area);
    return order;
}

// Repaints without comparing; the view's updateDrawing has already sorted out equal drawings.
void A50PictureCanvas::setDrawing(A50InstrumentDrawing drawing) {
    drawing_ = std::move(drawing);
    update();
}

void A50PictureCanvas::setKeyNames(const A50PanelMapping& mapping) {
    for (const auto& [index, area] : keyAreas_)
        area->setAccessibleName(qText(A50InstrumentAreas::keyName(index, mapping)));
}

// Painting, hit testing and placing the areas all start from this rectangle, which keeps them
// aligned. The lower bound covers a canvas shorter than the shadow's room: a height of 10 would
// otherwise give -12.
QRectF A50PictureCanvas::pictureRect() const {
    return A50InstrumentDrawing::fittedFrame(QRectF(0, 0, width(), std::max(0, height() - shadowRoom)));
}

std::optional<A50PictureTarget> A50PictureCanvas::targetAt(QPointF point) const {
    const QRectF picture = pictureRect();
    if (picture.isEmpty())
        return std::nullopt;
    // The geometry counts the picture as 1000 units wide, so a picture 800 wide has a scale of
    // 0.8. The point is first made relative to the picture's corner, as the picture need not start
    // at the canvas's own.
    return A50InstrumentAreas::hitTest(point - picture.topLeft(), picture.width() / 1000);
}

// Adds the shadow's room that pictureRect takes off again, so the picture gets the height its
// width calls for.
int A50PictureCanvas::heightForWidth(int width) const {
    return static_cast<int>(width / A50PanelGeometry::aspectRatio) + shadowRoom;
}

QSize A50PictureCanvas::sizeHint() const {
    return {800, heightForWidth(800)};
}

QSize A50PictureCanvas::minimumSizeHint() const {
    return {250, heightForWidth(250)};
}

bool A50PictureCanvas::event(QEvent* event) {
    // The areas let the pointer through, so their own tips never show for it; the canvas finds the
    // target and shows the matching tip.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto target = targetAt(help->pos());
        if (!target) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const QString tip = target->topic() ? qText(A50ExplorerTopics::summary(*target->topic()))
                                            : QString(ExplorerTexts::identifyKey);
        QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

void A50PictureCanvas::paintEvent(QPaintEvent*) {
    const QRectF picture = pictureRect();
    if (picture.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A soft shadow 10 points below: translucent copies of the body's outline, each smaller
    // one darker, blurred over 13 points.
    const double s = picture.width() / 1000;
    QColor shade = A50Visual::slate();
    constexpr int layers = 13;
    for (int step = 0; step < layers; ++step) {
        // Runs from 6.5 at the first step to 1 - 6.5 = -5.5 at the last. Half goes to each side,
        // so the outlines shrink from 3.25 outside the body to 2.75 inside it, and the 13 faint
        // layers add up to an opacity of about 0.16 where they all overlap.
        const double grow = 13.0 * (layers - step) / layers - 6.5;
        shade.setAlphaF(0.16f / layers);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        const QRectF shadow = picture.translated(0, 10).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2);
        painter.drawRoundedRect(shadow, 55 * s + grow / 2, 55 * s + grow / 2);
    }
    painter.save();
    // The drawing paints from its own origin and is given only a size, so the origin is moved to
    // the picture's corner.
    painter.translate(picture.topLeft());
    drawing_.paint(painter, picture.size());
    painter.restore();
}

void A50PictureCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The areas are placed first, because the focus order is worked out from where the labels now
    // stand.
    placeAreas();
    view_.orderFocusChain();
}

// Uses the same scale as targetAt, so an area's focus ring surrounds what the pointer would hit.
// toAlignedRect rounds outwards, so no edge of a shape is cut off.
void A50PictureCanvas::placeAreas() {
    const QRectF picture = pictureRect();
    const double s = picture.width() / 1000;
    for (const auto& [topic, area] : labelAreas_)
        area->setGeometry(
            A50InstrumentAreas::labelCircle(topic, s).translated(picture.topLeft()).toAlignedRect());
    for (const A50KeyPlacement& placement : A50KeyboardLayout::placementsWhiteKeysFirst())
        keyAreas_[placement.physicalIndex]->setGeometry(
            A50InstrumentAreas::keyArea(placement, s).translated(picture.topLeft()).toAlignedRect());
}

void A50PictureCanvas::mouseMoveEvent(QMouseEvent* event) {
    const auto target = targetAt(event->position());
    // Over a key or beside every target the topic is empty, which clears a highlight left by a
    // label. The view is told only when the topic differs, although moves arrive constantly.
    const std::optional<A50ExplorerTopic> topic = target ? target->topic() : std::nullopt;
    if (view_.state().hovered != topic)
        view_.hover(topic);
    setCursor(target ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void A50PictureCanvas::mousePressEvent(QMouseEvent* event) {
    // A press of another button discards a left press still under way.
    pressed_ = event->button() == Qt::LeftButton ? targetAt(event->position()) : std::nullopt;
}

void A50PictureCanvas::mouseReleaseEvent(QMouseEvent* event) {
    // Taken and cleared before any return, so one press can lead to one choice at most. Pressing
    // key 12 and releasing on key 13 chooses neither.
    const auto pressed = std::exchange(pressed_, std::nullopt);
    if (event->button() != Qt::LeftButton || !pressed)
        return;
    // A choice is made where it began, as with any button.
    if (targetAt(event->position()) == pressed)
        choose(*pressed);
}

void A50PictureCanvas::leaveEvent(QEvent*) {
    if (view_.state().hovered)
        view_.hover(std::nullopt);
}

// Mouse releases and areas activated from the keyboard both end here, so they have the same
// effect.
void A50PictureCanvas::choose(const A50PictureTarget& target) {
    if (const auto key = target.key())
        view_.chooseKey(*key);
    else if (const auto topic = target.topic())
        view_.chooseTopic(*topic);
}

} // namespace tonemoor
