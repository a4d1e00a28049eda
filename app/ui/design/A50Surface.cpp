/*
 * Paints the design's cards, buttons, symbols and busy ring directly with QPainter, and styles
 * plain labels and layouts to match. A card and its shadow share one outline routine: the card's
 * paint event draws it on screen, while the graphics effect draws it into an image, blurs that and
 * keeps the result for later repaints. Buttons work out their size hints from the same paddings
 * their paint events use, so the two must change together.
 */
#include "app/ui/design/A50Surface.h"

#include <QStyle>

#include "app/ui/a50/DrawingAccessibility.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/FocusRing.h"
#include "app/ui/design/Symbols.h"
#include "app/ui/toolkit/PressGate.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

// Qt's widgets library exports the blur its own drop shadow uses; the card's shadow is blurred
// with it so that it looks exactly as that shadow did.
void qt_blurImage(QPainter* painter, QImage& image, qreal radius, bool quality, bool alphaOnly,
                  int transposed = 0);

namespace tonemoor {

namespace {

// The pen straddles the path, so the rectangle is drawn in by half the outline, 0.5 for a width of
// 1 or 0.75 for 1.5, and the stroke stays within the widget. The painter's pen, brush and hints
// are changed and not restored.
void paintCard(QPainter& painter, const QRect& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = A50Surface::outlineWidth() / 2;
    const QRectF card = QRectF(rect).adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(A50Surface::outlineColour(), A50Surface::outlineWidth()));
    painter.setBrush(A50Visual::surface());
    painter.drawRoundedRect(card, A50Surface::cornerRadius, A50Surface::cornerRadius);
}

// The card's faint shadow, made as Qt's drop shadow makes it, but from the card's outline alone
// (its content lies inside the padding and adds nothing to it), kept while the card keeps its
// size, and drawn under the card painted in place. Qt's drop shadow renders the whole card with
// everything in it into a picture and blurs that on every repaint of anything inside it, so a
// change to one line of a tall card cost tens of milliseconds.
class SurfaceShadow final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    // This rectangle bounds what the effect may draw, so it must hold the whole blur. A card of
    // 100 by 50 at (0, 0) gives 132 by 82 at (-16, -14): 16 on each side, shifted down by 2.
    QRectF boundingRectFor(const QRectF& rect) const override {
        return rect.united(rect.translated(offset).adjusted(-radius, -radius, radius, radius));
    }

protected:
    void draw(QPainter* painter) override {
        const QTransform transform = painter->worldTransform();
        const QRectF source = transform.mapRect(sourceBoundingRect());
        const QRect area = boundingRectFor(source).toAlignedRect();
        // Everything the picture depends on goes into the key. The origin is taken relative to the
        // area, so a card that only moves by whole pixels, as in scrolling, keeps its key and its
        // picture.
        const Key key{source.size(), area.size(), transform.map(QPoint()) - area.topLeft(),
                      painter->device()->devicePixelRatio(), A50Surface::outlineWidth()};
        // A card that changes its height and back, as one with a passing line does, finds both.
        if (!(made_[0].key == key)) {
            // Slot 0 is the shadow in use and slot 1 the one before it. After heights A and B the
            // slots hold B, A; going back to A only swaps them, while a new C replaces A, the
            // older. An unfilled slot has ratio 0 and matches no device.
            std::swap(made_[0], made_[1]);
            if (!(made_[0].key == key))
                made_[0] = make(key);
        }
        // The area is in mapped coordinates already, so the bands are drawn with no transform; the
        // card then needs the painter's own one back.
        painter->setWorldTransform(QTransform());
        for (const auto& [at, band] : made_[0].bands)
            painter->drawImage(QPointF(area.topLeft()) + at, band);
        painter->setWorldTransform(transform);
        drawSource(painter);
    }

private:
    static constexpr qreal radius = 16; // twice the design's shadow radius
    static constexpr QPointF offset{0, 2};

    struct Key {
        QSizeF card;
        QSize area;
        QPoint origin; // where the card lies in the area
        qreal ratio = 0;
        qreal outline = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };

    // The shadow in bands around the card's inside, where the opaque card covers it anyway.
    struct Shadow {
        Key key;
        std::vector<std::pair<QPointF, QImage>> bands;
    };

    // Draws the card's shape, blurs its alpha and colours the result. For the 100 by 50 card the
    // origin is (16, 14), and the offset moves the shape to (16, 16), which leaves 16 clear on
    // every side for the blur.
    static Shadow make(const Key& key) {
        QImage outline(key.area * key.ratio, QImage::Format_ARGB32_Premultiplied);
        outline.setDevicePixelRatio(key.ratio);
        outline.fill(0);
        {
            QPainter painter(&outline);
            painter.translate(QPointF(key.origin) + offset);
            paintCard(painter, QRect(QPoint(), key.card.toSize()));
        }
        QImage shadow(outline.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.setDevicePixelRatio(key.ratio);
        shadow.fill(0);
        QPainter painter(&shadow);
        qt_blurImage(&painter, outline, radius, false, true);
        // Starting again gives the fill a painter in its default state, whatever the blur left.
        // SourceIn keeps the blurred alpha and scales it by the fill's, qRound(10.2) = 10 of 255,
        // so the card's own colours vanish.
        painter.end();
        painter.begin(&shadow);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(shadow.rect(), QColor(0, 0, 0, qRound(0.04 * 255)));
        painter.end();

        Shadow made{key, {}};
        // The card is opaque inside its rounded corners; bands must meet whole device pixels.
        const QRect inside = QRectF(QPointF(key.origin), key.card)
                                 .adjusted(A50Surface::cornerRadius, A50Surface::cornerRadius,
                                           -A50Surface::cornerRadius, -A50Surface::cornerRadius)
                                 .toRect();
        // At a ratio such as 1.25 the band edges could fall between device pixels and show as
        // seams, and a card no more than 24 wide or high has no inside to leave out, so the
        // picture stays whole.
        if (key.ratio != std::floor(key.ratio) || inside.isEmpty()) {
            made.bands.emplace_back(QPointF(), std::move(shadow));
            return made;
        }
        const auto ratio = static_cast<int>(key.ratio);
        const QRect device(inside.topLeft() * ratio, inside.size() * ratio);
        const int width = shadow.width();
        const int height = shadow.height();
        // The side bands span only the height between the top and bottom ones, so no pixel of the
        // translucent shadow is drawn twice and darkened. For the same card at ratio 1 the inside
        // is 76 by 26 at (28, 26): the top band is 132 by 26, the bottom one 132 by 30 from y 52,
        // and each side 28 by 26.
        for (const QRect& band :
             {QRect(0, 0, width, device.top()),
              QRect(0, device.bottom() + 1, width, height - device.bottom() - 1),
              QRect(0, device.top(), device.left(), device.height()),
              QRect(device.right() + 1, device.top(), width - device.right() - 1, device.height())})
            if (!band.isEmpty())
                made.bands.emplace_back(QPointF(band.topLeft()) / key.ratio, shadow.copy(band));
        for (auto& [at, band] : made.bands)
            band.setDevicePixelRatio(key.ratio);
        return made;
    }

    std::array<Shadow, 2> made_;
};

} // namespace

A50Surface::A50Surface(QWidget* parent) : QWidget(parent) {
    setContentsMargins(padding, padding, padding, padding);
    setGraphicsEffect(new SurfaceShadow(this));
}

QColor A50Surface::outlineColour() {
    return A50Visual::increasedContrast() ? A50Visual::secondaryInk() : A50Visual::hairline();
}

qreal A50Surface::outlineWidth() {
    return A50Visual::increasedContrast() ? 1.5 : 1.0;
}

void A50Surface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCard(painter, rect());
}

A50PrimaryButton::A50PrimaryButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    setFont(A50Visual::font(15, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    // What it does mostly puts something new in its place, or in its own title.
    new PressGate(*this);
}

QSize A50PrimaryButton::sizeHint() const {
    const int textWidth = fontMetrics().horizontalAdvance(text());
    return {textWidth + 2 * 18, 44};
}

QColor A50PrimaryButton::fill(bool enabled, bool pressed) {
    if (!enabled)
        return A50Visual::hairline();
    return pressed ? A50Visual::pressedAccent() : A50Visual::accent();
}

QColor A50PrimaryButton::foreground(bool enabled) {
    return enabled ? QColor(Qt::white) : A50Visual::secondaryInk();
}

void A50PrimaryButton::setWaiting(bool waiting) {
    if (waiting_ == waiting)
        return;
    waiting_ = waiting;
    update();
}

void A50PrimaryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool looksEnabled = isEnabled() && !waiting_;
    painter.setBrush(fill(looksEnabled, isDown()));
    painter.drawRoundedRect(QRectF(rect()), 9, 9);
    FocusRing::paintIfFocused(painter, *this, 9);
    painter.setPen(foreground(looksEnabled));
    painter.setFont(font());
    painter.drawText(rect().adjusted(18, 0, -18, 0), Qt::AlignCenter, text());
}

SymbolView::SymbolView(std::string name, int pixelSize, QColor colour, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), colour_(std::move(colour)) {
    setFixedSize(pixelSize, pixelSize);
    setObjectName("symbol");
    // Most symbols stand beside words that say the same; a symbol's name is no word to read.
    DrawingAccessibility::hide(this);
}

void SymbolView::setSymbol(std::string name) {
    name_ = std::move(name);
    update();
}

void SymbolView::setMeaning(const QString& meaning) {
    if (meaning.isEmpty())
        DrawingAccessibility::hide(this);
    else
        DrawingAccessibility::combine(this, meaning);
}

void SymbolView::setColour(QColor colour) {
    colour_ = std::move(colour);
    update();
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::draw(painter, QRectF(rect()), name_, colour_);
}

namespace DesignKit {

QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, const QColor& colour,
              QWidget* parent) {
    return styleLabel(new QLabel(text, parent), pixelSize, weight, colour);
}

// Copies the text into the accessible name once, so a later setText() does not change a name set
// here. Returns the same label for use in an expression.
QLabel* styleLabel(QLabel* label, int pixelSize, QFont::Weight weight, const QColor& colour) {
    label->setFont(A50Visual::font(pixelSize, weight));
    setTextColour(label, colour);
    label->setWordWrap(true);
    label->setAccessibleName(label->text());
    return label;
}

QHBoxLayout* row(int spacing, QWidget* owner) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QVBoxLayout* column(int spacing, QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// With the application's style, whose scroll bars are 12 wide, this is 28 + 12 = 40.
int trailingPageInset(const QWidget* page) {
    return pageInset + page->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, page);
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace DesignKit

} // namespace tonemoor

#include <QTimerEvent>

namespace tonemoor {

namespace {

// Shared by all indicators and read as one is shown, so turning it off does not stop one that
// already runs.
bool animationsEnabled = true;

} // namespace

A50BorderedButton::A50BorderedButton(const QString& title, std::string symbol, int fontSize, QWidget* parent)
    : QPushButton(title, parent), symbol_(std::move(symbol)) {
    setFont(A50Visual::font(fontSize, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    new PressGate(*this);
}

void A50BorderedButton::setSymbol(std::string symbol) {
    if (symbol_ == symbol)
        return;
    symbol_ = std::move(symbol);
    updateGeometry();
    update();
}

namespace {

constexpr int borderedPadding = 12;

// Needs a font sized in pixels, as A50Visual::font makes it; pixelSize() is -1 for one sized in
// points.
int borderedSymbolSize(const QFont& font) {
    return font.pixelSize() + 2;
}

} // namespace

// At font size 13 the symbol is 15, so a title 60 wide asks for 12 + 15 + 5 + 60 + 12 = 104, or 84
// without a symbol.
QSize A50BorderedButton::sizeHint() const {
    const int symbolWidth = symbol_.empty() ? 0 : borderedSymbolSize(font()) + 5;
    return {borderedPadding + symbolWidth + fontMetrics().horizontalAdvance(text()) + borderedPadding, 30};
}

void A50BorderedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal outline = A50Surface::outlineWidth();
    painter.setPen(QPen(A50Surface::outlineColour(), outline));
    painter.setBrush(isDown() ? A50Visual::neutralSoft() : A50Visual::surface());
    painter.drawRoundedRect(QRectF(rect()).adjusted(outline / 2, outline / 2, -outline / 2, -outline / 2), 7, 7);
    FocusRing::paintIfFocused(painter, *this, 7);
    const QColor& colour = isEnabled() ? A50Visual::ink() : A50Visual::secondaryInk();
    const int symbolSize = borderedSymbolSize(font());
    // The content is centred when the button is wider than it needs.
    int x = borderedPadding + (width() - sizeHint().width()) / 2;
    // With a hint of 104 in a width of 124, x starts at 12 + 10 = 22 and the title at 22 + 15 + 5
    // = 42, which leaves 22 on the right as well.
    if (!symbol_.empty()) {
        Symbols::draw(painter, QRectF(x, (height() - symbolSize) / 2.0, symbolSize, symbolSize), symbol_, colour);
        x += symbolSize + 5;
    }
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

BusyIndicator::BusyIndicator(int pixelSize, QWidget* parent) : QWidget(parent) {
    setFixedSize(pixelSize, pixelSize);
    setObjectName("busy-indicator");
    setAccessibleName("In progress");
}

void BusyIndicator::setAnimationsEnabled(bool enabled) {
    animationsEnabled = enabled;
}

// The id 0 means no timer, so a second show event starts no second one. At 6 degrees every 16 ms a
// turn takes 60 ticks, just under a second.
void BusyIndicator::showEvent(QShowEvent*) {
    if (animationsEnabled && !timer_)
        timer_ = startTimer(16);
}

void BusyIndicator::hideEvent(QHideEvent*) {
    if (timer_)
        killTimer(timer_);
    timer_ = 0;
}

void BusyIndicator::timerEvent(QTimerEvent*) {
    angle_ = (angle_ + 6) % 360;
    update();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = width() / 8.0;
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(A50Visual::hairline(), pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(A50Visual::accent(), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts in sixteenths of a degree, anticlockwise from three o'clock. The arc starts at
    // twelve for angle 0 and covers 100 degrees clockwise, and a growing angle_ turns it
    // clockwise.
    painter.drawArc(ring, (90 - angle_) * 16, -100 * 16);
}

} // namespace tonemoor
