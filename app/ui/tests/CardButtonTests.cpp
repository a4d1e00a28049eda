/*
 * Renders a card button with a red label inside it and clicks on that label, so one widget shows
 * both that a child keeps its own text colour and that a press landing on the child counts as a
 * press of the button.
 */
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/CardButton.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

TEST(CardButton, ItsTextsKeepTheirColoursAndItsClicksReachIt) {
    CardButton card(12);
    auto* layout = new QHBoxLayout(&card);
    layout->setContentsMargins(20, 20, 20, 20);
    QLabel* label = DesignKit::label("Practising", 30, QFont::Bold, QColor(220, 0, 0));
    layout->addWidget(label);
    card.finish();
    card.resize(300, 80);
    QSignalSpy clicked(&card, &QAbstractButton::clicked);

    // A button's children would otherwise draw in its text colour, black.
    const QImage picture = card.grab().toImage();
    bool red = false;
    for (int y = 0; y < picture.height() && !red; ++y)
        for (int x = 0; x < picture.width() && !red; ++x) {
            const QColor colour = picture.pixelColor(x, y);
            // One pixel near the label's 220, 0, 0 is enough; the wide limits allow for
            // antialiased glyph edges.
            red = colour.red() > 150 && colour.green() < 80 && colour.blue() < 80;
        }
    EXPECT_TRUE(red);

    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

} // namespace
} // namespace tonemoor
