#pragma once

// Where one control of the A50 sits and what its printed label looks like: the whole panel
// with the control's topic ringed, a line saying where to find it, and a close-up: the keys
// around a SHIFT function's key, or the printed buttons of the control's group.

#include "app/ui/a50/A50ExplorerTopic.h"
#include "app/ui/a50/A50InstrumentDrawing.h"
#include "app/ui/a50/DisplayList.h"
#include "core/engine/a50/A50ControlGuide.h"

#include <QWidget>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tonemoor {

namespace A50PanelGuide {

// The topic ringed on the panel: shift for a function reached through a key, tempo for the
// arpeggio type (chosen with the tempo buttons), else the control's own topic.
std::optional<A50ExplorerTopic> ringTopic(const A50ControlGuide& guide);
// The panel drawing for the guide: its topic ringed and its key, if any, selected.
A50InstrumentDrawing drawing(const A50ControlGuide& guide);
// The key's printed name: what follows the last " + " of the printed label.
std::string functionKeyLabel(std::string_view printedLabel);

} // namespace A50PanelGuide

// The close-up of the keys around one function key, that key lit with an arrow on it.
struct FunctionKeyCrop {
    int index = 0;
    std::string label;

    static constexpr double canvasHeight = 110;

    // The part of the keybed shown, as fractions of its width: from 0.07 left of the key's left
    // edge to 0.11 right of it, clamped to the keybed. None for an index without a key.
    struct Window {
        double lo = 0;
        double hi = 0;
        bool operator==(const Window&) const = default;
    };
    std::optional<Window> window() const;
    // Nothing for an index without a key.
    Drawing::DisplayList displayList(double width) const;
    void paint(QPainter& painter, const QSizeF& size) const;
};

// One printed button of a control crop.
struct PrintedCap {
    enum class Shape { pill, wide };
    std::string label;
    bool lit = false;
    Shape shape = Shape::wide;

    // 15-point semibold label in a frame of at least 54 × 54 (pill) or 76 × 32 (wide), with 8
    // more on each side.
    QSizeF size() const;
    Drawing::DisplayList displayList() const;
    bool operator==(const PrintedCap&) const = default;
};

// The drawn group of printed buttons around a control that sits on the panel.
struct PanelControlCrop {
    enum class Group { volumeAndOctave, voice, tempo, phrase, arpeggio, motionAndSustain };
    // A group title, a note, or a row of caps (with texts such as "+" between them).
    struct Title {
        std::string text;
        bool operator==(const Title&) const = default;
    };
    struct Note {
        std::string text;
        bool operator==(const Note&) const = default;
    };
    using RowItem = std::variant<PrintedCap, std::string>;
    struct Row {
        std::vector<RowItem> items;
        bool operator==(const Row&) const = default;
    };
    using Entry = std::variant<Title, Note, Row>;

    Group group = Group::motionAndSustain;
    std::vector<Entry> entries;

    // The first layout that applies to the control's ID; none for a control that is no button
    // of these groups (a jack, the display, the batteries).
    static std::optional<PanelControlCrop> forControl(std::string_view controlID);
    // One printed cap of the crops.
    static PrintedCap cap(std::string label, bool lit, PrintedCap::Shape shape);
    // "Printed-control crop. Highlighted: " + printed label + ". " + locator.
    static std::string accessibleLabel(const A50ControlGuide& guide);
    // The labels of the lit caps, in order.
    std::vector<std::string> litLabels() const;

    bool operator==(const PanelControlCrop&) const = default;
};

// A printed cap as a widget.
class PrintedCapView final : public QWidget {
    Q_OBJECT

public:
    explicit PrintedCapView(PrintedCap cap, QWidget* parent = nullptr);
    const PrintedCap& cap() const { return cap_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PrintedCap cap_;
};

// The crop of printed buttons, on a soft rounded panel at most 420 wide; one element for
// screen readers.
class PanelControlCropView final : public QWidget {
    Q_OBJECT

public:
    PanelControlCropView(const A50ControlGuide& guide, const PanelControlCrop& crop,
                         QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The key crop's caption over its 110-high canvas, at most 360 wide.
class FunctionKeyCropView final : public QWidget {
    Q_OBJECT

public:
    explicit FunctionKeyCropView(FunctionKeyCrop crop, QWidget* parent = nullptr);
    const FunctionKeyCrop& crop() const { return crop_; }

private:
    FunctionKeyCrop crop_;
};

// The whole guide for a control ID; shows nothing (and takes no space) for none or an ID
// without a guide. Read as one element.
class A50PanelGuideView final : public QWidget {
    Q_OBJECT

public:
    explicit A50PanelGuideView(std::optional<std::string> selectedControlID, QWidget* parent = nullptr);
    bool isEmpty() const { return empty_; }

private:
    bool empty_ = true;
};

} // namespace tonemoor
