#pragma once

// The interactive A50 picture: the panel drawing between two rows of topic chips, with a
// caption. Pointing at a chip or a printed label rings the label and lights the chip; choosing
// either opens the topic; choosing a key lights it and names it in the caption. Held keys are
// given by the host and shown at most once per frame, however fast they arrive.

#include "app/explorer/A50InstrumentViewModel.h"
#include "app/ui/a50/A50InstrumentDrawing.h"

#include <QAbstractButton>
#include <QWidget>

#include <map>
#include <optional>
#include <set>
#include <vector>

class QGridLayout;
class QLabel;

namespace tonemoor {

class Clock;
class FrameClock;
class A50PictureCanvas;

class A50InstrumentView final : public QWidget {
    Q_OBJECT

public:
    // Without a clock held keys are shown at once; with one, on the next frame.
    explicit A50InstrumentView(Clock* clock = nullptr, QWidget* parent = nullptr);
    ~A50InstrumentView() override;

    void setHeldIndices(std::set<int> held);
    void setShowNames(bool show);
    void setMapping(const A50PanelMapping& mapping);

    const A50InstrumentViewState& state() const { return state_; }
    const A50InstrumentDrawing& drawing() const;
    A50PictureCanvas* canvas() const { return canvas_; }
    QAbstractButton* chip(A50ExplorerTopic topic) const { return chips_.at(topic); }
    QLabel* captionLabel() const { return caption_; }
    // How many times the drawing was asked to repaint since the view was made.
    int repaintRequests() const { return repaintRequests_; }

    // Pointing or keyboard focus entering (a topic) or leaving (none) a chip or label area.
    void hover(std::optional<A50ExplorerTopic> topic);
    void chooseKey(int physicalIndex);
    void chooseTopic(A50ExplorerTopic topic) { emit topicChosen(topic); }

    // Chains the chips above, the picture's areas and the chips below, in reading order; the
    // picture asks again once it has placed its areas.
    void orderFocusChain();

signals:
    void topicChosen(tonemoor::A50ExplorerTopic topic);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(A50InstrumentViewState state);
    void showHeld();
    void updateDrawing(A50InstrumentDrawing drawing);
    void arrangeChips();

    // Set while the view is taken apart: its children report focus changes as they go.
    bool closing_ = false;
    FrameClock* frames_ = nullptr;
    A50InstrumentViewState state_;
    std::set<int> pendingHeld_;
    A50PanelMapping mapping_ = A50PanelMapping::defaultMapping;
    QWidget* upper_;
    QWidget* lower_;
    QGridLayout* upperGrid_;
    QGridLayout* lowerGrid_;
    int chipColumns_ = 0;
    std::map<A50ExplorerTopic, QAbstractButton*> chips_;
    A50PictureCanvas* canvas_;
    QLabel* caption_;
    int repaintRequests_ = 0;
};

// The drawing with its invisible areas. The pointer is tested against the areas' geometry
// here; each area is also a focusable child with an accessible name, for the keyboard and
// screen readers.
class A50PictureCanvas final : public QWidget {
    Q_OBJECT

public:
    explicit A50PictureCanvas(A50InstrumentView& view, QWidget* parent = nullptr);
    ~A50PictureCanvas() override;

    const A50InstrumentDrawing& drawing() const { return drawing_; }
    void setDrawing(A50InstrumentDrawing drawing);
    // Where the picture lies in the canvas, and its scale in points per design unit.
    QRectF pictureRect() const;
    double scale() const { return pictureRect().width() / 1000; }
    // The target under a point of the canvas.
    std::optional<A50PictureTarget> targetAt(QPointF point) const;
    QAbstractButton* labelArea(A50ExplorerTopic topic) const { return labelAreas_.at(topic); }
    QAbstractButton* keyArea(int physicalIndex) const { return keyAreas_.at(physicalIndex); }
    // The label areas in screen order (top to bottom, then left to right), then the keys in
    // pitch order: the order the keyboard visits them.
    std::vector<QWidget*> areasInScreenOrder() const;
    void setKeyNames(const A50PanelMapping& mapping);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void choose(const A50PictureTarget& target);
    void placeAreas();

    A50InstrumentView& view_;
    A50InstrumentDrawing drawing_;
    std::optional<A50PictureTarget> pressed_;
    std::map<A50ExplorerTopic, QAbstractButton*> labelAreas_;
    std::map<int, QAbstractButton*> keyAreas_;
};

} // namespace tonemoor
