#pragma once

// The still picture of the A50's front face: body, control plate, display, speaker grille,
// function labels, keybed and 37 keys, with held or selected keys lit, optional note names
// and a ring around one topic's printed label.

#include "app/ui/a50/A50ExplorerTopic.h"
#include "app/ui/a50/DisplayList.h"
#include "core/engine/a50/A50PanelMapping.h"

#include <QSizeF>
#include <QWidget>

#include <optional>
#include <set>

class QPainter;

namespace tonemoor {

struct A50InstrumentDrawing {
    std::optional<A50ExplorerTopic> highlight; // ringed topic; none draws no ring
    std::set<int> heldIndices;                 // physical keys 0 to 36 drawn lit
    std::optional<int> selectedKey;            // one more key drawn lit
    bool showNames = false;                    // note names on the keys
    A50PanelMapping mapping = A50PanelMapping::defaultMapping;

    bool isLit(int physicalIndex) const;

    // In the 1000 × 400 design space, in paint order.
    Drawing::DisplayList displayList() const;
    // Scales the design space to the size (the axes independently) and paints the list.
    void paint(QPainter& painter, const QSizeF& size) const;

    // The largest 2.5 : 1 rectangle centred in the available one, where hosts put the picture.
    static QRectF fittedFrame(const QRectF& available);

    bool operator==(const A50InstrumentDrawing&) const = default;
};

// A widget that shows the drawing fitted at 2.5 : 1 in its rectangle. It is a picture only:
// screen readers pass over it.
class A50InstrumentDrawingView final : public QWidget {
    Q_OBJECT

public:
    explicit A50InstrumentDrawingView(A50InstrumentDrawing drawing = {}, QWidget* parent = nullptr);

    const A50InstrumentDrawing& drawing() const { return drawing_; }
    // Repaints only when something changed.
    void setDrawing(A50InstrumentDrawing drawing);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    A50InstrumentDrawing drawing_;
};

} // namespace tonemoor
