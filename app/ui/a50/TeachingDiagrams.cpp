/*
 * Turns a TeachingVisual into pictures in two layers. Free functions compute display lists for the
 * keyboard, its close-up and the hands, and the widgets pass those functions to canvases as
 * builders, so a drawing is laid out for whatever size its canvas has when painted.
 * TeachingVisualView picks the pictures in its constructor, stacks them above the caption and
 * gathers the words to be read as one element. Rescaling later only resizes the canvases;
 * setDrawingScale and heightAt share one clamping range and one rounding function.
 */
#include "app/ui/a50/TeachingDiagrams.h"

#include "app/ui/a50/DrawingAccessibility.h"
#include "app/ui/a50/DrawingCanvas.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "core/engine/a50/A50KeyboardLayout.h"

#include <QLabel>
#include <QResizeEvent>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tonemoor {

namespace TeachingDiagrams {

namespace {

using namespace Drawing;

// Labels of at most this many characters are drawn on their keys; longer ones are listed.
constexpr std::size_t longestKeyLabel = 3;

// A key that only touches an edge of the span is not in it, whatever the rounding of the
// layout's fractions.
bool overlaps(const A50KeyPlacement& p, double left, double right) {
    // Neighbouring edges come from separate fractions, so a key ending where the span starts could
    // seem to reach into it by a rounding error. The tolerance is far smaller than any visible
    // part of a key.
    constexpr double touching = 1e-9;
    return left + touching < p.x + p.width && p.x < right - touching;
}

// A visual without key indices highlights nothing. The index is widened to 64 bits to match the
// stored type.
bool isHighlighted(const TeachingVisual& visual, int physicalIndex) {
    return visual.keyIndices &&
           std::find(visual.keyIndices->begin(), visual.keyIndices->end(),
                     static_cast<std::int64_t>(physicalIndex)) != visual.keyIndices->end();
}

ShapeItem keyShape(const TeachingVisual& visual, const A50KeyPlacement& p, const QRectF& rect) {
    QColor fill;
    if (isHighlighted(visual, p.physicalIndex))
        fill = p.isBlack ? A50Visual::accent() : A50Visual::accentSoft();
    else
        fill = p.isBlack ? A50Visual::slate() : QColor(Qt::white);
    return ShapeItem{RoundedRect{rect, 0}, fill, Stroke::solid(A50Visual::hairline(), 1)};
}

QColor labelColour(const A50KeyPlacement& p) {
    return p.isBlack ? QColor(Qt::white) : A50Visual::ink();
}

// Labels are keyed by the decimal text of the key's index, so key 7 is looked up as "7".
std::optional<QString> labelText(const TeachingVisual& visual, int physicalIndex) {
    if (!visual.labels)
        return std::nullopt;
    const auto found = visual.labels->find(std::to_string(physicalIndex));
    if (found == visual.labels->end())
        return std::nullopt;
    return QString::fromStdString(found->second);
}

} // namespace

// Counts grapheme clusters, not QChars: a letter followed by a combining accent counts once. The
// finder starts at position 0 and each step lands on the end of a cluster, so "abc" gives 3 and an
// empty text gives 0.
std::size_t characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::size_t count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

std::optional<QString> keyLabel(const TeachingVisual& visual, int physicalIndex) {
    auto text = labelText(visual, physicalIndex);
    // The same limit as in listedLabels, with the opposite outcome: "Do#" has three characters and
    // goes on its key, while a label of four is left to the list. Change both together, or a label
    // could appear twice or not at all.
    if (!text || characterCount(*text) > longestKeyLabel)
        return std::nullopt;
    return text;
}

std::vector<QString> listedLabels(const TeachingVisual& visual) {
    std::vector<QString> result;
    if (!visual.labels)
        return result;
    // The map's order is byte order of the keys: "10" before "7".
    for (const auto& [key, text] : *visual.labels) {
        const QString label = QString::fromStdString(text);
        if (characterCount(label) > longestKeyLabel)
            result.push_back(label);
    }
    return result;
}

// Placements are fractions of the keyboard's width and are scaled here. White keys come first, so
// the shorter black keys are painted over them instead of being covered.
DisplayList keyboardDisplayList(const TeachingVisual& visual, double width, double height) {
    DisplayList list;
    for (const auto& p : A50KeyboardLayout::placementsWhiteKeysFirst()) {
        const QRectF rect(p.x * width, 0, p.width * width, p.isBlack ? 0.58 * height : height);
        list.push_back(keyShape(visual, p, rect));
        const auto label = keyLabel(visual, p.physicalIndex);
        // Leaves at least one unit free on either side of the text. On a key 20 wide, a label up
        // to 18 wide is drawn and a wider one is left off this picture.
        if (label && textWidth(*label, 13, QFont::DemiBold) <= rect.width() - 2)
            list.push_back(TextItem{*label, QPointF(rect.center().x(), rect.bottom() - 16), 13,
                                    QFont::DemiBold, labelColour(p), TextAnchor::centre});
    }
    return list;
}

// An octave is split at offset 5: offsets 0 to 4 hold the group of two black keys, 5 to 11 the
// group of three. The start moves down to the white key bordering its group and the end moves up
// likewise. For keys 14 to 19 the offsets are 2 and 7, so the range runs from 12 - 1 = 11 to 12 +
// 11 = 23.
CropRange cropRange(int first, int last) {
    const int firstOctave = 12 * (first / 12);
    const int lastOctave = 12 * (last / 12);
    int start = first % 12 < 5 ? firstOctave - 1 : firstOctave + 4;
    int end = last % 12 < 5 ? lastOctave + 4 : lastOctave + 11;
    // At the ends of the keyboard the widened range runs over: key 0 gives a start of -1 and key
    // 36 an end of 40. Clamping keeps both usable as indices into the placements.
    start = std::clamp(start, 0, 36);
    end = std::clamp(end, 0, 36);
    const auto& placements = A50KeyboardLayout::placements();
    const auto& startKey = placements[static_cast<std::size_t>(start)];
    const auto& endKey = placements[static_cast<std::size_t>(end)];
    return CropRange{start, end, startKey.x, endKey.x + endKey.width};
}

std::optional<std::pair<int, int>> cropKeys(const TeachingVisual& visual) {
    if (!visual.keyIndices)
        return std::nullopt;
    // Only keys of the keyboard count; the validator lets no others through.
    std::optional<std::pair<int, int>> range;
    for (const std::int64_t index : *visual.keyIndices) {
        if (index < 0 || index > 36)
            continue;
        // Narrowed only after the range check, so a huge 64-bit value cannot wrap round into a
        // valid key.
        const int key = static_cast<int>(index);
        // The first key opens the range and later ones stretch it, so the order of the indices and
        // duplicates make no difference.
        range = range ? std::pair{std::min(range->first, key), std::max(range->second, key)}
                      : std::pair{key, key};
    }
    // Keys 5 and 17 are exactly 12 apart and still get a close-up; 5 and 18 do not.
    if (!range || range->second - range->first > 12)
        return std::nullopt;
    return range;
}

DisplayList cropDisplayList(const TeachingVisual& visual, int first, int last, double width, double height) {
    const CropRange range = cropRange(first, last);
    const double span = range.right - range.left;
    DisplayList list;
    // The span divides every horizontal position below, so an empty or reversed one yields an
    // empty drawing.
    if (span <= 0)
        return list;
    // A key that lies only partly in the span gets a rectangle reaching past the canvas; the clip
    // cuts it at the edge. It has to precede the keys, since it applies to the items after it.
    list.push_back(ClipItem{RoundedRect{QRectF(0, 0, width, height), 0}});
    // Black keys are 64 high at the design height of 112 and keep that proportion: at a height of
    // 56 they are 32.
    const double blackHeight = 64 * height / cropHeight;
    for (const auto& p : A50KeyboardLayout::placementsWhiteKeysFirst()) {
        if (!overlaps(p, range.left, range.right))
            continue;
        // Maps the span onto the full canvas: the start key's left edge falls at 0 and the end
        // key's right edge at the width.
        const QRectF rect(width * (p.x - range.left) / span, 0, width * p.width / span,
                          p.isBlack ? blackHeight : height);
        list.push_back(keyShape(visual, p, rect));
        if (const auto label = keyLabel(visual, p.physicalIndex))
            list.push_back(TextItem{*label, QPointF(rect.center().x(), rect.bottom() - 18), 16,
                                    QFont::DemiBold, labelColour(p), TextAnchor::centre});
    }
    return list;
}

// The coordinates describe the right hand. For the left one each x is reflected about the middle
// of the 220 wide design space, so the thumb's centre moves from 40 to 180, while every y stays as
// it is.
HandGeometry handGeometry(bool left) {
    struct Finger {
        double centre, top, height;
    };
    static constexpr std::array<Finger, 5> fingers{
        {{40, 100, 57}, {76, 29, 100}, {107, 10, 118}, {138, 24, 105}, {168, 52, 81}}};
    const auto x = [left](double rightHandX) { return left ? handDesignWidth - rightHandX : rightHandX; };
    HandGeometry geometry;
    // A rectangle is placed by its left edge, so the mirrored palm starts at 220 - 62 - 114 = 44.
    geometry.palm = QRectF(left ? 44 : 62, 94, 114, 85);
    for (const auto& [px, py] :
         std::array<std::pair<double, double>, 4>{{{45, 133}, {80, 118}, {80, 166}, {45, 157}}})
        geometry.thumbBase.emplace_back(x(px), py);
    for (std::size_t i = 0; i < fingers.size(); ++i) {
        const double centre = x(fingers[i].centre);
        // Finger rectangles are built around their centre after mirroring, which keeps them right
        // for either hand: the right thumb spans 27 to 53, the left one 167 to 193.
        geometry.fingers[i] = QRectF(centre - 13, fingers[i].top, 26, fingers[i].height);
        geometry.numberCentres[i] = QPointF(centre, fingers[i].top + 18);
    }
    return geometry;
}

DisplayList handDisplayList(bool left, const std::vector<std::int64_t>& fingers, const QSizeF& canvas) {
    // The smaller ratio wins, so the hand fits both ways without distortion: a canvas of 440 by
    // 190 gives min(1, 2) = 1 and leaves the extra width empty on the right.
    const double s = std::min(canvas.height() / handDesignHeight, canvas.width() / handDesignWidth);
    const auto scaled = [s](const QRectF& rect) {
        return QRectF(rect.x() * s, rect.y() * s, rect.width() * s, rect.height() * s);
    };
    const HandGeometry geometry = handGeometry(left);
    DisplayList list;
    list.push_back(
        ShapeItem{RoundedRect{scaled(geometry.palm), 28 * s}, A50Visual::accentSoft(), std::nullopt});
    // Bridges the gap between thumb and palm, which end and begin at 53 and 62 in the right hand.
    // It shares the palm's fill and has no outline, so the two read as one shape.
    Polygon thumb;
    for (const auto& point : geometry.thumbBase)
        thumb.points.push_back(point * s);
    list.push_back(ShapeItem{thumb, A50Visual::accentSoft(), std::nullopt});
    for (std::size_t i = 0; i < geometry.fingers.size(); ++i) {
        const auto number = static_cast<std::int64_t>(i + 1);
        const bool highlighted = std::find(fingers.begin(), fingers.end(), number) != fingers.end();
        // The corner radius of 13 is half the finger's width of 26, which makes its ends round at
        // any scale. Fingers come after the palm and thumb base, so a highlighted one shows in
        // full.
        list.push_back(ShapeItem{RoundedRect{scaled(geometry.fingers[i]), 13 * s},
                                 highlighted ? A50Visual::accent() : A50Visual::accentSoft(), std::nullopt});
        list.push_back(TextItem{QString::number(number), geometry.numberCentres[i] * s, 18, QFont::Bold,
                                highlighted ? QColor(Qt::white) : A50Visual::ink(), TextAnchor::centre});
    }
    return list;
}

QString handTitle(bool left) {
    return left ? QStringLiteral("Left hand") : QStringLiteral("Right hand");
}

// Fingers 1 and 3 of the left hand add " Highlighted: 1, 3." to the fixed sentence. Without
// fingers that part is dropped, so no empty list is read out.
std::string handAccessibleLabel(bool left, const std::vector<std::int64_t>& fingers) {
    std::string label = left ? "Left" : "Right";
    label += " hand, viewed from above. Thumb 1, index 2, middle 3, ring 4, little finger 5.";
    if (fingers.empty())
        return label;
    label += " Highlighted: ";
    for (std::size_t i = 0; i < fingers.size(); ++i) {
        if (i > 0)
            label += ", ";
        label += std::to_string(fingers[i]);
    }
    return label + ".";
}

} // namespace TeachingDiagrams

namespace {

namespace Diagrams = TeachingDiagrams;

QLabel* textLabel(const QString& text, int size, QFont::Weight weight, const QColor& colour) {
    auto* label = DesignKit::label(text, size, weight, colour);
    // QLabel otherwise guesses whether a text is markup, and lesson text holding something like
    // "<b>" would lose those characters.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Hidden from screen readers only; the canvas is still painted. Its meaning is spoken by the
// widget around it. It is returned without a parent, and the caller's layout gives it one when it
// is added.
DrawingCanvas* hiddenCanvas(DrawingCanvas::Builder builder, QSize preferred) {
    auto* canvas = new DrawingCanvas(std::move(builder), preferred);
    DrawingAccessibility::hide(canvas);
    return canvas;
}

} // namespace

// The hands side by side when they fit, else one above the other. A row scaled down keeps its
// centre where the full-size row's was.
class TeachingHandsArrangement final : public QWidget {
public:
    static constexpr int rowSpacing = 24;
    static constexpr int columnSpacing = 16;

    explicit TeachingHandsArrangement(std::vector<QWidget*> hands, QWidget* parent = nullptr)
        : QWidget(parent), hands_(std::move(hands)) {
        // Reparenting makes the arrangement own the hands and places their geometry in its own
        // coordinates. It has no QLayout, so place() positions them.
        for (auto* hand : hands_)
            hand->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // Taken while the drawings are still at full size; place() needs this width later to keep
        // a shrunken row centred where it was.
        fullRowWidth_ = rowWidth();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        int tallest = 0;
        int total = 0;
        for (auto* hand : hands_) {
            tallest = std::max(tallest, hand->sizeHint().height());
            total += hand->sizeHint().height();
        }
        // A row is as high as its tallest hand. A column adds up the heights with 16 between
        // neighbours: two hands of 230 need 230 + 230 + 16 = 476.
        if (fitsInRow(width))
            return tallest;
        return total + columnSpacing * std::max<int>(0, static_cast<int>(hands_.size()) - 1);
    }
    QSize sizeHint() const override { return {rowWidth(), heightForWidth(rowWidth())}; }
    // One hand's width is enough, because the hands can be stacked; asking for the whole row would
    // keep a narrow window from ever reaching that case.
    QSize minimumSizeHint() const override {
        int widest = 0;
        for (auto* hand : hands_)
            widest = std::max(widest, hand->sizeHint().width());
        return {widest, heightForWidth(widest)};
    }
    bool fitsInRow(int width) const { return rowWidth() <= width; }
    int handCount() const { return static_cast<int>(hands_.size()); }

    // The hands at their sizes now, after the drawings were scaled.
    void place() {
        const bool row = fitsInRow(width());
        // With a full row of 464, a row now 364 wide and 600 available, x starts at (464 - 364) /
        // 2 = 50, so the centre stays at 232. When less than the full row is available, the row is
        // centred in that width instead.
        int x = row ? std::max((std::min(width(), fullRowWidth_) - rowWidth()) / 2, 0) : 0;
        int y = 0;
        const int rowHeight = heightForWidth(width());
        for (auto* hand : hands_) {
            const QSize size = hand->sizeHint();
            if (row) {
                hand->setGeometry(x, (rowHeight - size.height()) / 2, size.width(), size.height());
                x += size.width() + rowSpacing;
            } else {
                hand->setGeometry(0, y, size.width(), size.height());
                y += size.height() + columnSpacing;
            }
        }
    }

protected:
    // Covers changes of this widget's own size. A change of the drawings' scale may leave that
    // size alone, so setDrawingScale calls place() itself.
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    int rowWidth() const {
        int total = 0;
        for (auto* hand : hands_)
            total += hand->sizeHint().width();
        return total + rowSpacing * std::max<int>(0, static_cast<int>(hands_.size()) - 1);
    }

    std::vector<QWidget*> hands_;
    int fullRowWidth_ = 0;
};

HandTeachingDiagram::HandTeachingDiagram(bool left, std::vector<std::int64_t> fingers, QWidget* parent)
    : QWidget(parent) {
    setObjectName(left ? "hand-diagram-left" : "hand-diagram-right");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = textLabel(Diagrams::handTitle(left), 13, QFont::Bold, A50Visual::ink());
    title->setWordWrap(false);
    column->addWidget(title, 0, Qt::AlignHCenter);
    const QSize canvasSize(static_cast<int>(Diagrams::handDesignWidth),
                           static_cast<int>(Diagrams::handDesignHeight));
    auto* canvas = hiddenCanvas(
        [left, fingers](const QSizeF& size) { return Diagrams::handDisplayList(left, fingers, size); },
        canvasSize);
    // setDrawingScale finds the canvases by this name; after renaming it here alone, the hands
    // would no longer scale.
    canvas->setObjectName("hand-drawing");
    canvas->setFixedSize(canvasSize);
    column->addWidget(canvas, 0, Qt::AlignHCenter);
    auto* caption =
        textLabel(QString::fromUtf8(Diagrams::fingerCaption), 10, QFont::Normal, A50Visual::secondaryInk());
    caption->setWordWrap(false);
    column->addWidget(caption, 0, Qt::AlignHCenter);
    // The arrangement places this widget at its size hint, which follows the fixed canvas and the
    // texts.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    DrawingAccessibility::combine(this, QString::fromStdString(Diagrams::handAccessibleLabel(left, fingers)));
}

// The builder owns the visual it draws, moved into it, so painting does not depend on the caller's
// copy.
TeachingKeyboardCrop::TeachingKeyboardCrop(TeachingVisual visual, int first, int last, QWidget* parent)
    : QWidget(parent) {
    setObjectName("teaching-keyboard-crop");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        textLabel(QString::fromUtf8(Diagrams::cropTitle), 10, QFont::Normal, A50Visual::secondaryInk()));
    auto* canvas = hiddenCanvas(
        [visual = std::move(visual), first, last](const QSizeF& size) {
            return Diagrams::cropDisplayList(visual, first, last, size.width(), size.height());
        },
        QSize(400, static_cast<int>(Diagrams::cropHeight)));
    // TeachingVisualView looks the canvas up by this name to scale it. If the lookup found
    // nothing, the close-up would keep its full height.
    canvas->setObjectName("teaching-keyboard-crop-drawing");
    canvas->setFixedHeight(static_cast<int>(Diagrams::cropHeight));
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(canvas);
}

TeachingVisualView::TeachingVisualView(TeachingVisual visual, QWidget* parent)
    : QWidget(parent), visual_(std::move(visual)) {
    setObjectName("teaching-visual");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Collects what is to be read out in the order it is shown, with the caption last.
    QStringList spoken;
    if (visual_.kind == TeachingVisualKind::keyboard) {
        auto* keyboard = hiddenCanvas(
            [visual = visual_](const QSizeF& size) {
                return Diagrams::keyboardDisplayList(visual, size.width(), size.height());
            },
            QSize(400, static_cast<int>(Diagrams::keyboardHeight)));
        keyboard->setObjectName("teaching-keyboard");
        keyboard->setFixedHeight(static_cast<int>(Diagrams::keyboardHeight));
        keyboard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(keyboard);
        keyboard_ = keyboard;
        // No close-up is made when nothing is highlighted or the highlights lie too far apart;
        // crop_ and cropCanvas_ then stay null, and the later methods test for that.
        if (const auto keys = Diagrams::cropKeys(visual_)) {
            crop_ = new TeachingKeyboardCrop(visual_, keys->first, keys->second);
            cropCanvas_ = crop_->findChild<QWidget*>("teaching-keyboard-crop-drawing");
            column->addWidget(crop_);
            spoken << QString::fromUtf8(Diagrams::cropTitle);
        }
        if (visual_.labels)
            for (const QString& label : Diagrams::listedLabels(visual_)) {
                column->addWidget(textLabel(label, 13, QFont::Bold, A50Visual::ink()));
                spoken << label;
            }
    } else if (visual_.hands) {
        // A visual without fingers still shows its hands, with none highlighted.
        const std::vector<std::int64_t> fingers = visual_.fingers.value_or(std::vector<std::int64_t>{});
        std::vector<QWidget*> hands;
        const TeachingHands which = *visual_.hands;
        // Each hand is left out only when the other one alone is asked for; otherwise both appear,
        // the left one first.
        for (const bool left : {true, false})
            if ((left && which != TeachingHands::right) || (!left && which != TeachingHands::left)) {
                hands.push_back(new HandTeachingDiagram(left, fingers));
                spoken << QString::fromStdString(Diagrams::handAccessibleLabel(left, fingers));
            }
        hands_ = new TeachingHandsArrangement(std::move(hands));
        hands_->setObjectName("teaching-hands");
        column->addWidget(hands_);
    }
    auto* caption = textLabel(QString::fromStdString(visual_.caption), 16, QFont::Normal, A50Visual::ink());
    caption->setObjectName("teaching-caption");
    column->addWidget(caption);
    spoken << caption->text();
    DrawingAccessibility::combine(this, spoken.join(QStringLiteral(" ")));
    // Measured after everything has been added and before any scaling, so it is the width at full
    // size. sizeHint never goes below it.
    naturalWidth_ = column->sizeHint().width();
}

namespace {

// Shared by setDrawingScale and drawnHeight, so a predicted height has the same rounding as the
// one applied: 115 at 0.55 is 63.25 and becomes 63 in both.
int scaled(double length, double scale) {
    return static_cast<int>(std::lround(length * scale));
}

} // namespace

void TeachingVisualView::setDrawingScale(double scale) {
    // Clamped before the comparison, so asking for 0.3 and then 0.4 does the work once, since both
    // mean 0.55.
    scale = std::clamp(scale, smallestDrawingScale, 1.0);
    if (scale == scale_)
        return;
    scale_ = scale;
    if (keyboard_)
        keyboard_->setFixedHeight(scaled(Diagrams::keyboardHeight, scale));
    if (cropCanvas_) {
        cropCanvas_->setFixedHeight(scaled(Diagrams::cropHeight, scale));
        crop_->updateGeometry();
    }
    if (hands_) {
        for (QWidget* canvas : hands_->findChildren<QWidget*>("hand-drawing")) {
            canvas->setFixedSize(scaled(Diagrams::handDesignWidth, scale),
                                 scaled(Diagrams::handDesignHeight, scale));
            canvas->parentWidget()->updateGeometry();
        }
        hands_->updateGeometry();
        // Has to follow the resizing of the canvases, because it reads the hands' new size hints.
        hands_->place();
    }
}

// Counts the drawings alone, without texts or spacing. Hands in a row count once, stacked hands
// once each: two stacked at 0.6 take 2 * 114 = 228.
int TeachingVisualView::drawnHeight(int width, double scale) const {
    int height = 0;
    if (keyboard_)
        height += scaled(Diagrams::keyboardHeight, scale);
    if (cropCanvas_)
        height += scaled(Diagrams::cropHeight, scale);
    if (hands_)
        height +=
            scaled(Diagrams::handDesignHeight, scale) * (hands_->fitsInRow(width) ? 1 : hands_->handCount());
    return height;
}

// Answers without resizing anything: it measures the column as it is, then swaps the drawings'
// present height for the one at the asked scale. A view of 200 with only the keyboard at scale 1
// gives 200 - 115 + 69 = 154 at 0.6.
int TeachingVisualView::heightAt(int width, double scale) const {
    const QLayout* column = layout();
    const int now =
        column->hasHeightForWidth() ? column->totalHeightForWidth(width) : column->totalSizeHint().height();
    return now - drawnHeight(width, scale_) +
           drawnHeight(width, std::clamp(scale, smallestDrawingScale, 1.0));
}

// Shrunken hands would otherwise narrow the hint, and the texts would wrap differently from one
// scale to the next.
QSize TeachingVisualView::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    hint.setWidth(std::max(hint.width(), naturalWidth_));
    return hint;
}

} // namespace tonemoor
