#pragma once

// Paints the falling-note stage's display list. Fonts are made once and each text is laid
// out once per font and kept, so a frame only draws: text layout is what costs most in a
// frame full of labels.

#include "app/workspace/FallingNoteStage.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QStaticText>

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

class QPainter;

namespace tonemoor {

class FallingStagePainter {
public:
    FallingStagePainter();

    // Paints `list` with its top left at the painter's origin; names its texts from `texts`.
    // The background and key lanes depend only on the stage's size: they are kept as a
    // picture and copied, and the guides drawn over them (both are slate, so the order of
    // the two translucent layers does not change a pixel).
    // The guides and notes move by `shift` device pixels, everything else stays: a moving
    // picture scrolls by whole device pixels, so that pictures of it painted earlier line up.
    void paint(QPainter& painter, const StageDisplayList& list, const StageTextTable& texts,
               double shift = 0);

    // For painting the list in parts: `begin` sets the painter up; then the background and
    // lanes over `area` (points), and single items.
    void begin(QPainter& painter);
    void paintUnderlay(QPainter& painter, const StageDisplayList& list, const StageTextTable& texts,
                       const QRectF& area);
    void paintItem(QPainter& painter, const StageItem& item, bool monochrome, const StageTextTable& texts);
    // A guide or an item of a note moved down by `shift` device pixels, its rows placed on a
    // grid of 64ths of a device pixel: the same place in two pictures that are whole pixels
    // apart then paints the same pixels, however the two positions were computed.
    void paintMoved(QPainter& painter, const StageItem& item, double shift, bool monochrome,
                    const StageTextTable& texts);
    // What an item may touch, antialiasing included, in points.
    QRectF bounds(const StageItem& item, const StageTextTable& texts);
    // The first item past the key lanes, where the notes start.
    static std::size_t notesStart(const StageDisplayList& list);

    static QColor colour(StageInk ink, bool monochrome);
    static QColor standardGreen();
    static QColor standardRed();

private:
    // One rounded end of a block as drawn at a scale, a width and a position within a device
    // pixel, all in whole steps.
    struct BlockEnd {
        bool bottom = false;
        std::int32_t width = 0;  // device pixels, in quarters
        std::int32_t xPhase = 0; // the left edge within its device pixel, in quarters
        std::int32_t yPhase = 0; // the edge within its device row, in quarters
        std::uint32_t fill = 0;  // ARGB, not premultiplied
        std::uint32_t stroke = 0;
        std::int32_t strokeWidth = 0; // device pixels, in 64ths
        std::int32_t scale = 0;       // device pixels a point, in 64ths
        std::int32_t height = 0;      // a whole block too short for a middle, in quarters; 0 for an end
        bool operator==(const BlockEnd&) const = default;
    };
    struct BlockEndHash {
        std::size_t operator()(const BlockEnd& end) const;
    };

    void paintBlock(QPainter& painter, const StageItem& item, bool monochrome);
    const QImage& blockEnd(const BlockEnd& key);
    const QImage& underlay(const StageDisplayList& list, qreal ratio, const StageTextTable& texts);
    const QStaticText& text(const StageTextTable& texts, int index, StageFont font);

    std::array<QFont, 3> fonts_;
    std::array<std::vector<QStaticText>, 3> laidOut_; // by font, then text index
    std::array<std::vector<bool>, 3> ready_;
    std::uint64_t generation_ = 0;
    QImage underlay_;
    QPen pen_;
    std::optional<StageFont> font_; // the painter's font in this paint
    std::unordered_map<BlockEnd, QImage, BlockEndHash> blockEnds_;
    // Whole short blocks apart from the ends: a block cut by the stage's edge takes a new
    // height every frame, and those must not push out the ends every block uses.
    std::unordered_map<BlockEnd, QImage, BlockEndHash> shortBlocks_;
};

} // namespace tonemoor
