/*
 * Shows where a control sits on the instrument. A50PanelGuideView looks up the guide for a control
 * ID and stacks the instrument drawing, the locator text and a close-up; the close-up is either a
 * SHIFT badge with a piece of the keyboard, for a guide that has a physical key, or a group of
 * printed caps chosen by PanelControlCrop::forControl(). The crops are plain values that know
 * nothing of widgets: they yield display lists or rows of caps, and the view classes only lay
 * these out and paint them. Each view also gives its whole content one spoken description.
 */
#include "app/ui/a50/A50PanelGuide.h"

#include "app/ui/a50/DrawingAccessibility.h"
#include "app/ui/a50/DrawingCanvas.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "core/engine/a50/A50KeyboardLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tonemoor {

namespace {

using namespace Drawing;

// Shared by PrintedCap::size() and PrintedCap::displayList(); measuring with one size and drawing
// with another would let the text outgrow its cap.
constexpr double capTextSize = 15;
constexpr double capSidePadding = 8;

} // namespace

namespace A50PanelGuide {

// The order of the tests decides: a guide with a physical key rings SHIFT whatever its ID. The
// arpeggio type gets the tempo ring because its crop lights the − and + of the tempo group.
std::optional<A50ExplorerTopic> ringTopic(const A50ControlGuide& guide) {
    if (guide.physicalKeyIndex)
        return A50ExplorerTopic::shift;
    if (guide.id == "arpeggio_type")
        return A50ExplorerTopic::tempo;
    return A50ExplorerTopics::forControl(guide.id);
}

// A guide without a physical key leaves selectedKey empty, so only the ring is marked.
A50InstrumentDrawing drawing(const A50ControlGuide& guide) {
    A50InstrumentDrawing result;
    result.highlight = ringTopic(guide);
    result.selectedKey = guide.physicalKeyIndex;
    return result;
}

// Takes what follows the last plus that has a space on both sides. In "SHIFT + TRANSPOSE +" the
// final plus has no space after it, so the result is "TRANSPOSE +". A label without the separator
// comes back whole.
std::string functionKeyLabel(std::string_view printedLabel) {
    constexpr std::string_view separator = " + ";
    const std::size_t last = printedLabel.rfind(separator);
    if (last == std::string_view::npos)
        return std::string(printedLabel);
    return std::string(printedLabel.substr(last + separator.size()));
}

} // namespace A50PanelGuide

// The slice of the keyboard to show, in fractions of its width; empty for an index without a
// placement.
std::optional<FunctionKeyCrop::Window> FunctionKeyCrop::window() const {
    const auto placement = A50KeyboardLayout::placement(index);
    if (!placement)
        return std::nullopt;
    const double c = placement->x;
    // Measured from the key's left edge and clamped to the keyboard: x 0.5 gives about 0.43 to
    // 0.61, while x 0.02 gives 0 to 0.13. The slice is narrower near an end, so its keys are drawn
    // wider.
    return Window{std::max(c - 0.07, 0.0), std::min(c + 0.11, 1.0)};
}

DisplayList FunctionKeyCrop::displayList(double width) const {
    const auto shown = window();
    // An unknown key yields an empty list, so nothing is painted.
    if (!shown)
        return {};
    const double span = shown->hi - shown->lo;
    DisplayList list;
    // Keys at the ends of the window reach past it and would otherwise be drawn outside the
    // canvas.
    list.push_back(ClipItem{RoundedRect{QRectF(0, 0, width, canvasHeight), 0}});
    // White keys come first because black keys overlap them and must be painted on top.
    for (const auto& p : A50KeyboardLayout::placementsWhiteKeysFirst()) {
        // A key that only touches an edge of the window is not in it, whatever the rounding.
        constexpr double touching = 1e-9;
        if (!(p.x < shown->hi - touching && shown->lo + touching < p.x + p.width))
            continue;
        // Maps the window onto the full width. At width 360 with a span of 0.18, a key 0.07 into
        // the window starts at 140, and one 0.02 wide becomes 40 wide. Heights do not scale.
        const QRectF rect(width * (p.x - shown->lo) / span, 0, width * p.width / span, p.isBlack ? 65 : 110);
        const bool target = p.physicalIndex == index;
        const QColor fill = target ? A50Visual::accent() : p.isBlack ? A50Visual::slate() : QColor(Qt::white);
        list.push_back(ShapeItem{RoundedRect{rect, 0}, fill, Stroke::solid(A50Visual::hairline(), 1)});
        // The arrow goes in right after its key. On a white key it is centred at y 90, below the
        // black keys painted later, which end at 65; on a black key it is centred at y 45.
        if (target)
            list.push_back(TextItem{QStringLiteral("\u2193"), QPointF(rect.center().x(), rect.bottom() - 20),
                                    17, QFont::Bold, Qt::white, TextAnchor::centre});
    }
    return list;
}

// Only the width matters; the picture's height is always canvasHeight.
void FunctionKeyCrop::paint(QPainter& painter, const QSizeF& size) const {
    Drawing::render(painter, displayList(size.width()));
}

QSizeF PrintedCap::size() const {
    const QString text = QString::fromStdString(label);
    const double textWidth = Drawing::textWidth(text, capTextSize, QFont::DemiBold);
    const bool pill = shape == Shape::pill;
    // Short texts share a minimum width so that neighbouring caps look alike: a short wide cap is
    // 76 + 16 = 92 across, a short pill 54 + 16 = 70. A text measuring 90.3 gives 91 + 16 = 107.
    const double frameWidth = std::max(pill ? 54.0 : 76.0, std::ceil(textWidth));
    return {frameWidth + 2 * capSidePadding, pill ? 54.0 : 32.0};
}

DisplayList PrintedCap::displayList() const {
    const QSizeF whole = size();
    // Inset by half the stroke's width, so that the line of width 1 falls inside the cap's bounds
    // and is not cut at the edge.
    const QRectF outline(0.5, 0.5, whole.width() - 1, whole.height() - 1);
    return {
        ShapeItem{RoundedRect{outline, shape == Shape::pill ? 27.0 : 5.0},
                  lit ? A50Visual::accent() : A50Visual::surface(), Stroke::solid(A50Visual::hairline(), 1)},
        TextItem{QString::fromStdString(label), QPointF(whole.width() / 2, whole.height() / 2), capTextSize,
                 QFont::DemiBold, lit ? QColor(Qt::white) : A50Visual::ink(), TextAnchor::centre}};
}

namespace {

PrintedCap wide(std::string label, bool lit) {
    return PanelControlCrop::cap(std::move(label), lit, PrintedCap::Shape::wide);
}

PrintedCap pill(std::string label, bool lit) {
    return PanelControlCrop::cap(std::move(label), lit, PrintedCap::Shape::pill);
}

} // namespace

// Picks the group of caps to draw for a control and lights those it uses. Unlit caps are there as
// landmarks. An ID that belongs to none of the groups gives an empty result, and the guide view
// then shows no close-up.
std::optional<PanelControlCrop> PanelControlCrop::forControl(std::string_view id) {
    using G = Group;
    if (id == "power" || id == "factory_reset" || id.starts_with("volume") || id.starts_with("octave")) {
        // The default octave lights both octave caps, where octave_down and octave_up light one
        // each.
        const bool bothOctaves = id == "octave_default";
        return PanelControlCrop{
            G::volumeAndOctave,
            {Row{{pill("\u23FB", id == "power" || id == "factory_reset")}}, Title{"MASTER VOLUME"},
             Row{{wide("\u2212", id == "volume_down"), wide("+", id == "volume_up")}}, Title{"OCTAVE"},
             Row{{wide("\u2039", id == "octave_down" || bothOctaves),
                  wide("\u203A", id == "octave_up" || bothOctaves)}}}};
    }
    if (id == "voice_category")
        return PanelControlCrop{G::voice,
                                {Title{"VOICE"}, Row{{wide("PIANO", true), wide("ORGAN", false)}},
                                 Row{{wide("W.WIND", false), wide("BRASS", false)}},
                                 Note{"Left end of the two-row voice group."}}};
    if (id == "drum_perc")
        return PanelControlCrop{G::voice,
                                {Title{"VOICE"}, Row{{wide("BASS", false), wide("STRINGS", false)}},
                                 Row{{wide("SY.PAD", false), wide("DRUM/PERC.", true)}},
                                 Note{"Right end of the two-row voice group."}}};
    // Lights TAP alone, unlike the tempo IDs handled next.
    if (id == "tap_start")
        return PanelControlCrop{
            G::tempo, {Title{"TEMPO"}, Row{{wide("\u2212", false), wide("+", false), pill("TAP", true)}}}};
    if (id.starts_with("tempo") || id == "arpeggio_type")
        // Lit unless the ID is the one that leaves the cap out.
        return PanelControlCrop{
            // Traced through: tempo_up lights + and TAP, tempo_down lights − and TAP,
            // arpeggio_type lights − and + but not TAP, and another ID starting with "tempo"
            // lights all three.
            G::tempo,
            {Title{"TEMPO"}, Row{{wide("\u2212", id != "tempo_up"), wide("+", id != "tempo_down"),
                                  pill("TAP", id != "arpeggio_type")}}}};
    if (id == "record" || id == "play_stop" || id == "repeat" || id == "delete_phrase") {
        // Built apart from the rest because its length varies: repeat puts a lit SHIFT and a plain
        // "+" in front of the play cap.
        Row playRow;
        if (id == "repeat") {
            playRow.items.emplace_back(wide("SHIFT", true));
            playRow.items.emplace_back(std::string("+"));
        }
        playRow.items.emplace_back(wide("\u25B6/\u25A0", id != "record"));
        // record lights REC alone, play_stop and repeat leave REC dark, and delete_phrase lights
        // both REC and the play cap.
        return PanelControlCrop{
            G::phrase,
            {Title{"PHRASE"}, Row{{wide("REC", id == "record" || id == "delete_phrase")}}, playRow}};
    }
    if (id == "arp_hold" || id == "arpeggio")
        return PanelControlCrop{G::arpeggio,
                                {Title{"ARPEGGIO"}, Row{{wide("ARP.HOLD", id == "arp_hold"),
                                                         pill("ARPEGGIO", id == "arpeggio")}}}};
    // The jacks, the display, the keys and the batteries are no button of these groups: a
    // crop with nothing lit would only mislead.
    if (id != "motion_effect" && id != "motion_type" && id != "sustain" && id != "portamento")
        return std::nullopt;
    // Just four IDs get this far, and they share one pair of pills.
    PanelControlCrop crop{G::motionAndSustain, {}};
    // These two are the SHIFT functions of the pills, so the SHIFT cap and the instruction go in
    // before the pills, in the order the reader acts.
    if (id == "portamento" || id == "motion_type") {
        crop.entries.emplace_back(Row{{wide("SHIFT", true)}});
        crop.entries.emplace_back(Note{"Hold Shift, then press the highlighted button."});
    }
    // Each pill serves two IDs, its own and its SHIFT function: portamento lights SUSTAIN,
    // motion_type lights MOTION EFFECT.
    crop.entries.emplace_back(Row{{pill("MOTION EFFECT", id == "motion_effect" || id == "motion_type"),
                                   pill("SUSTAIN", id == "sustain" || id == "portamento")}});
    return crop;
}

PrintedCap PanelControlCrop::cap(std::string label, bool lit, PrintedCap::Shape shape) {
    return PrintedCap{std::move(label), lit, shape};
}

// Built from the guide's texts, not from the lit caps. With no printed label the "Highlighted"
// part is left out, so that no empty name is read aloud.
std::string PanelControlCrop::accessibleLabel(const A50ControlGuide& guide) {
    if (guide.printedLabel.empty())
        return "Printed-control crop. " + guide.locator;
    return "Printed-control crop. Highlighted: " + guide.printedLabel + ". " + guide.locator;
}

// Goes through the rows from top to bottom and left to right, passing over titles, notes and plain
// strings such as the "+". For repeat the result is "SHIFT" followed by the play cap's label.
std::vector<std::string> PanelControlCrop::litLabels() const {
    std::vector<std::string> result;
    for (const auto& entry : entries)
        if (const auto* row = std::get_if<Row>(&entry))
            for (const auto& item : row->items)
                if (const auto* cap = std::get_if<PrintedCap>(&item); cap && cap->lit)
                    result.push_back(cap->label);
    return result;
}

PrintedCapView::PrintedCapView(PrintedCap cap, QWidget* parent) : QWidget(parent), cap_(std::move(cap)) {
    // Keeps the widget at its size hint, since the cap is drawn at its own size and does not
    // stretch.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PrintedCapView::sizeHint() const {
    const QSizeF size = cap_.size();
    // Rounded up, because rounding down could cut off the right or bottom edge of the outline.
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void PrintedCapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Drawing::render(painter, cap_.displayList());
}

namespace {

// The parent may stay null: a widget added to a layout is adopted by the widget that the layout
// belongs to.
QLabel* textLabel(const std::string& text, int size, QFont::Weight weight, const QColor& colour,
                  QWidget* parent = nullptr) {
    return DesignKit::label(QString::fromStdString(text), size, weight, colour, parent);
}

// The SHIFT cap beside the key crop: the word on a soft accent rounded rectangle.
class ShiftBadge final : public QWidget {
public:
    explicit ShiftBadge(QWidget* parent = nullptr) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const double width = Drawing::textWidth(text(), 15, QFont::DemiBold);
        // Leaves 12 free on each side of the word; the height is always 45.
        return {static_cast<int>(std::ceil(width)) + 24, 15 + 6 + 24};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Drawing::render(painter,
                        {ShapeItem{RoundedRect{QRectF(rect()), 8}, A50Visual::accentSoft(), std::nullopt},
                         TextItem{text(), QRectF(rect()).center(), 15, QFont::DemiBold, A50Visual::ink(),
                                  TextAnchor::centre}});
    }

private:
    static QString text() { return QStringLiteral("SHIFT"); }
};

} // namespace

// Turns the crop's entries into child widgets once; the crop itself is not kept, so a later change
// to it does not show here.
PanelControlCropView::PanelControlCropView(const A50ControlGuide& guide, const PanelControlCrop& crop,
                                           QWidget* parent)
    : QWidget(parent) {
    setObjectName("panel-control-crop");
    setMaximumWidth(420);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    for (const auto& entry : crop.entries) {
        if (const auto* title = std::get_if<PanelControlCrop::Title>(&entry)) {
            column->addWidget(textLabel(title->text, 13, QFont::Medium, A50Visual::ink()));
        } else if (const auto* note = std::get_if<PanelControlCrop::Note>(&entry)) {
            column->addWidget(textLabel(note->text, 14, QFont::Normal, A50Visual::ink()));
        } else {
            // Created without a parent; addLayout() below hands it over to the column.
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            for (const auto& item : std::get<PanelControlCrop::Row>(entry).items) {
                if (const auto* cap = std::get_if<PrintedCap>(&item))
                    row->addWidget(new PrintedCapView(*cap), 0, Qt::AlignVCenter);
                else {
                    auto* text = textLabel(std::get<std::string>(item), 13, QFont::Normal, A50Visual::ink());
                    // Keeps the short text between two caps on one line.
                    text->setWordWrap(false);
                    row->addWidget(text, 0, Qt::AlignVCenter);
                }
            }
            // Takes up the spare width, so the caps stay together at the leading edge instead of
            // spreading out.
            row->addStretch(1);
            column->addLayout(row);
        }
    }
    DrawingAccessibility::combine(this, QString::fromStdString(PanelControlCrop::accessibleLabel(guide)));
}

// Paints only the rounded background; Qt paints the child widgets over it afterwards.
void PanelControlCropView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Drawing::render(painter,
                    {ShapeItem{RoundedRect{QRectF(rect()), 10}, A50Visual::neutralSoft(), std::nullopt}});
}

// The argument is moved into the member first, so the body must read crop_ throughout.
FunctionKeyCropView::FunctionKeyCropView(FunctionKeyCrop crop, QWidget* parent)
    : QWidget(parent), crop_(std::move(crop)) {
    setObjectName("function-key-crop");
    setMaximumWidth(360);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(textLabel(crop_.label, 15, QFont::DemiBold, A50Visual::ink()));
    auto* canvas =
        new DrawingCanvas([crop = crop_](const QSizeF& size) { return crop.displayList(size.width()); },
                          QSize(360, static_cast<int>(FunctionKeyCrop::canvasHeight)));
    canvas->setObjectName("function-key-crop-canvas");
    // Fixed because the display list follows only the width; extra height would stay blank.
    canvas->setFixedHeight(static_cast<int>(FunctionKeyCrop::canvasHeight));
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(canvas);
}

// Everything is built here for one control. Without an ID, or with one that has no guide, the view
// collapses to nothing.
A50PanelGuideView::A50PanelGuideView(std::optional<std::string> selectedControlID, QWidget* parent)
    : QWidget(parent) {
    setObjectName("a50-panel-guide");
    std::optional<A50ControlGuide> guide;
    if (selectedControlID)
        guide = A50ControlGuide::guide(*selectedControlID);
    if (!guide) {
        // Nothing to show, and no room taken.
        setFixedSize(0, 0);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        DrawingAccessibility::hide(this);
        return;
    }
    // Reached only once a guide has been found; the early return above leaves the flag as it was.
    empty_ = false;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* drawingRow = new QHBoxLayout;
    auto* drawing = new A50InstrumentDrawingView(A50PanelGuide::drawing(*guide));
    drawing->setObjectName("a50-panel-guide-drawing");
    drawing->setMaximumWidth(520);
    // With stretches of 1, 100 and 1 the drawing takes nearly all the width until it reaches its
    // maximum of 520; beyond that the two sides share the rest and keep it centred.
    drawingRow->addStretch(1);
    drawingRow->addWidget(drawing, 100);
    drawingRow->addStretch(1);
    column->addLayout(drawingRow);

    auto* locator = textLabel(guide->locator, 16, QFont::Normal, A50Visual::ink());
    locator->setObjectName("a50-panel-guide-locator");
    column->addWidget(locator);

    // Starts with the locator and grows by whatever close-up is added below, so the spoken text
    // matches what is shown.
    QString spoken = QString::fromStdString(guide->locator);
    // The physical key is tested first, so for such a guide PanelControlCrop::forControl() is
    // never asked.
    if (guide->physicalKeyIndex) {
        const FunctionKeyCrop crop{*guide->physicalKeyIndex,
                                   A50PanelGuide::functionKeyLabel(guide->printedLabel)};
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new ShiftBadge, 0, Qt::AlignVCenter);
        auto* plus = textLabel("+", 13, QFont::Normal, A50Visual::ink());
        plus->setWordWrap(false);
        row->addWidget(plus, 0, Qt::AlignVCenter);
        // Stretch 1 gives the crop the width left over by the badge and the plus, up to its own
        // maximum of 360.
        row->addWidget(new FunctionKeyCropView(crop), 1, Qt::AlignVCenter);
        column->addLayout(row);
        // Uses the shortened label, since the full printed one may already begin with SHIFT and
        // would have it spoken twice.
        spoken += QStringLiteral(" SHIFT + ") + QString::fromStdString(crop.label);
    } else if (const auto crop = PanelControlCrop::forControl(guide->id)) {
        // Up to 420 wide at the leading edge; no alignment flag, so its wrapped note keeps its height.
        auto* row = new QHBoxLayout;
        row->addWidget(new PanelControlCropView(*guide, *crop), 1);
        row->addStretch(0);
        column->addLayout(row);
        spoken += QStringLiteral(" ") + QString::fromStdString(PanelControlCrop::accessibleLabel(*guide));
    }
    // Comes last because the spoken text is complete only after the close-up has been chosen.
    DrawingAccessibility::combine(this, spoken);
}

} // namespace tonemoor
