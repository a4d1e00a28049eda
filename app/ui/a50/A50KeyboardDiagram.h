#pragma once

// The A50's 37 physical keys as a flat keyboard that fills the width it is given, coloured by
// what is held, what the music expects now and what the exercise uses, with note names, hand
// letters and a spoken description per key. Keys are physical: the panel mapping decides
// which pitch each one sounds.

#include "app/ui/a50/DisplayList.h"
#include "core/engine/a50/A50KeyboardLayout.h"
#include "core/engine/a50/A50PanelMapping.h"
#include "core/engine/notation/NoteDisplayFormatter.h"
#include "core/model/TrackDefinition.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QPainter;

namespace tonemoor {

struct A50KeyboardDiagram {
    std::set<int> heldPitches;
    double height = 132;
    A50PanelMapping mapping = A50PanelMapping::defaultMapping;
    KeyboardLabelMode labelMode = KeyboardLabelMode::all;
    NoteSpellingPreference spelling = NoteSpellingPreference::automatic;
    bool everyOctave = false;
    std::set<int> exercisePitches;
    std::map<int, NoteHand> noteHands;
    // As the content spelled them, with "#" or "b".
    std::map<int, std::string> authoredSpellings;
    std::set<int> expectedPitches;
    bool monochromeRoles = false; // hand colours without colour
    // Stronger key outlines; follows the application's contrast setting when the diagram is made.
    bool increasedContrast = defaultIncreasedContrast();

    static constexpr const char* accessibleName = "A50 physical keyboard, 37 keys";

    // What one key shows.
    struct Key {
        A50KeyPlacement placement;
        std::optional<int> pitch; // none outside MIDI 0 to 127 under the mapping
        bool held = false;
        bool expected = false;
        bool exercise = false;
        std::optional<NoteHand> hand;
        QColor fill;
        std::optional<QString> handLetter; // "R" or "L"
        QColor handLetterColour;
        std::optional<QString> label; // the note name, or "—" without a pitch
        QColor labelColour;
        bool operator==(const Key&) const = default;
    };

    // The 37 keys in physical order.
    std::array<Key, 37> keys() const;
    // What a screen reader says for one key; empty outside 0 to 36.
    std::string keyDescription(int physicalIndex) const;

    // Where a key lies when the keyboard is this wide (origin at the keyboard's top left).
    QRectF keyRect(const A50KeyPlacement& placement, double width) const;

    // White keys, then black keys over them, clipped to the rounded outline. With `within`,
    // only the keys whose shapes or texts reach into it: what a paint clipped to it needs.
    Drawing::DisplayList displayList(double width, const std::optional<QRectF>& within = std::nullopt) const;
    // Where the picture `width` wide differs from that of `before` (points, from the top left):
    // one area for each key that shows something else, so that a chord drawn again costs its
    // own keys rather than the stretch between them, or the whole picture when the outline
    // changed. Empty when the two look the same.
    std::vector<QRectF> changedAreas(const A50KeyboardDiagram& before, double width) const;
    // Paints at the frame's top left, as wide as the frame and `height` high; with `within`
    // (points, from the frame's top left) only what reaches into it.
    void paint(QPainter& painter, const QRectF& frame,
               const std::optional<QRectF>& within = std::nullopt) const;

    static bool defaultIncreasedContrast();
    // The platform's grey and orange.
    static QColor systemGray();
    static QColor systemOrange();
    static QColor unplayedWhite();
    static QColor unplayedBlack();

    bool operator==(const A50KeyboardDiagram&) const = default;
};

// Keeps the last rendering of a diagram: a repaint with nothing changed is one copy of an
// image, and only a change of keys, settings or size draws the keys again.
class A50KeyboardDiagramCache {
public:
    void paint(QPainter& painter, const A50KeyboardDiagram& diagram, const QRectF& frame);
    // Whether the last paint drew the keys rather than copying them.
    bool lastPaintRendered() const { return rendered_; }

private:
    std::optional<A50KeyboardDiagram> diagram_;
    QSize pixels_;
    qreal pixelRatio_ = 0;
    QImage image_;
    bool rendered_ = false;
};

// A widget of the diagram's height that paints it across its whole width. Assistive
// technology reads it as a container of 37 keys, each with its own description.
class A50KeyboardDiagramView final : public QWidget {
    Q_OBJECT

public:
    explicit A50KeyboardDiagramView(A50KeyboardDiagram diagram = {}, QWidget* parent = nullptr);

    const A50KeyboardDiagram& diagram() const { return diagram_; }
    // Repaints only when something changed.
    void setDiagram(A50KeyboardDiagram diagram);
    // Off: the view paints nothing and lets the mouse through, and only gives assistive technology
    // the keys of a keyboard that another widget draws in the same place.
    void setDrawn(bool drawn);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    A50KeyboardDiagram diagram_;
    A50KeyboardDiagramCache cache_;
    bool drawn_ = true;
};

} // namespace tonemoor
