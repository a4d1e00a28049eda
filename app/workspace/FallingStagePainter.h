#pragma once

// Paints the falling-note stage's display list. Fonts are made once and each text is laid
// out once per font and kept, so a frame only draws: text layout is what costs most in a
// frame full of labels.

#include "app/workspace/FallingNoteStage.h"

#include <QColor>
#include <QFont>
#include <QStaticText>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace tonemoor {

class FallingStagePainter {
public:
    FallingStagePainter();

    // Paints `list` with its top left at the painter's origin; names its texts from `texts`.
    void paint(QPainter& painter, const StageDisplayList& list, const StageTextTable& texts);

    static QColor colour(StageInk ink, bool monochrome);
    static QColor standardGreen();
    static QColor standardRed();

private:
    const QStaticText& text(const StageTextTable& texts, int index, StageFont font);

    std::array<QFont, 3> fonts_;
    std::array<std::vector<QStaticText>, 3> laidOut_; // by font, then text index
    std::array<std::vector<bool>, 3> ready_;
    std::uint64_t generation_ = 0;
};

} // namespace tonemoor
