#pragma once

// The teaching pictures a lesson step can carry: the keyboard with keys highlighted and
// labelled (and a close-up of the highlighted region), or one or both hands seen from above
// with the fingers to use highlighted.

#include "app/ui/a50/DisplayList.h"
#include "core/model/LessonDefinition.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tonemoor {

namespace TeachingDiagrams {

inline constexpr double keyboardHeight = 115;
inline constexpr double cropHeight = 112;
inline constexpr double handDesignWidth = 220;
inline constexpr double handDesignHeight = 190;
inline constexpr const char* cropTitle = "A closer look at the highlighted region";
inline constexpr const char* fingerCaption = "Thumb 1 \u00B7 little finger 5";

// Characters as a reader perceives them.
std::size_t characterCount(const QString& text);

// A key's label, when the visual has one of fewer than four characters for it.
std::optional<QString> keyLabel(const TeachingVisual& visual, int physicalIndex);
// The labels of more than three characters, by their keys in ascending text order.
std::vector<QString> listedLabels(const TeachingVisual& visual);

// The whole keyboard, `width` × `height`: highlighted keys in the accent colours, short labels
// on keys they fit.
Drawing::DisplayList keyboardDisplayList(const TeachingVisual& visual, double width,
                                         double height = keyboardHeight);

// The highlighted range widened to whole groups of black keys: from the B below a C or from
// an E, to an E or a B, within the keyboard.
struct CropRange {
    int start = 0;
    int end = 0;
    double left = 0;  // the start key's left edge, as a fraction of the keyboard
    double right = 0; // the end key's right edge
    bool operator==(const CropRange&) const = default;
};
CropRange cropRange(int first, int last);
// The lowest and highest highlighted keys, when there are some no more than 12 apart.
std::optional<std::pair<int, int>> cropKeys(const TeachingVisual& visual);
Drawing::DisplayList cropDisplayList(const TeachingVisual& visual, int first, int last, double width,
                                     double height = cropHeight);

// One hand in its 220 × 190 design space; the left hand mirrors the right.
struct HandGeometry {
    QRectF palm;
    std::vector<QPointF> thumbBase;
    std::array<QRectF, 5> fingers; // thumb first
    std::array<QPointF, 5> numberCentres;
    bool operator==(const HandGeometry&) const = default;
};
HandGeometry handGeometry(bool left);
// Scaled to fit the canvas from its top left; the finger numbers stay 18 points.
Drawing::DisplayList handDisplayList(bool left, const std::vector<std::int64_t>& fingers,
                                     const QSizeF& canvas);
QString handTitle(bool left);
std::string handAccessibleLabel(bool left, const std::vector<std::int64_t>& fingers);

} // namespace TeachingDiagrams

// One hand: its title, the drawing, and the finger numbering; one element for screen readers.
class HandTeachingDiagram final : public QWidget {
    Q_OBJECT

public:
    HandTeachingDiagram(bool left, std::vector<std::int64_t> fingers, QWidget* parent = nullptr);
};

// The close-up of the highlighted region under its caption.
class TeachingKeyboardCrop final : public QWidget {
    Q_OBJECT

public:
    TeachingKeyboardCrop(TeachingVisual visual, int first, int last, QWidget* parent = nullptr);
};

class TeachingHandsArrangement;

// A teaching visual and its caption, read as one element. Where room is short (a small window's
// stage) its drawings scale down, its texts keep their size.
class TeachingVisualView final : public QWidget {
    Q_OBJECT

public:
    // Below this the hands' finger numbers no longer fit their fingers.
    static constexpr double smallestDrawingScale = 0.55;

    explicit TeachingVisualView(TeachingVisual visual, QWidget* parent = nullptr);
    const TeachingVisual& visual() const { return visual_; }

    double drawingScale() const { return scale_; }
    // Clamped to smallestDrawingScale…1.
    void setDrawingScale(double scale);
    // The view's height at `width` with its drawings at `scale`.
    int heightAt(int width, double scale) const;
    // As wide at every scale, so that its texts wrap alike whatever the drawings' size.
    QSize sizeHint() const override;

private:
    // The height the drawings take at `scale`, at `width`.
    int drawnHeight(int width, double scale) const;

    TeachingVisual visual_;
    double scale_ = 1;
    int naturalWidth_ = 0;
    QWidget* keyboard_ = nullptr;
    QWidget* crop_ = nullptr;
    QWidget* cropCanvas_ = nullptr;
    TeachingHandsArrangement* hands_ = nullptr;
};

} // namespace tonemoor
