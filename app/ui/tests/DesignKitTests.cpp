/*
 * Checks the design kit by value and by pixel: colours, texts and symbol names are compared with
 * literals, and widgets are grabbed into images whose pixels show what was really drawn. The
 * increased-contrast setting is static and so shared by the whole process; the tests that turn it
 * on turn it off before they end, or later ones would be drawn with the stronger outline. Where
 * painting or focus needs a real window, the test shows one and waits for it before measuring.
 */
#include "app/state/Destination.h"
#include "app/testing/Pictures.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/design/DesignTexts.h"
#include "app/ui/design/Symbols.h"

#include <QComboBox>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace tonemoor {
namespace {

TEST(A50Visual, PaletteHoldsTheKitsOpaqueColoursMadeOnce) {
    // The table holds the accessor functions rather than their colours, so the loop can call each
    // one twice and compare addresses: a function returning a fresh object on each call would fail
    // there.
    const std::vector<std::pair<const QColor& (*)(), std::uint32_t>> palette{
        {A50Visual::canvas, 0xF7F9FC},     {A50Visual::sidebar, 0xE9EDF4},
        {A50Visual::surface, 0xFFFFFF},    {A50Visual::neutralSoft, 0xF1F5FA},
        {A50Visual::accentWash, 0xEDF5FF}, {A50Visual::accentWashDeep, 0xE3EEFF},
        {A50Visual::ink, 0x101828},        {A50Visual::secondaryInk, 0x52627B},
        {A50Visual::hairline, 0xD9E1EC},   {A50Visual::accent, 0x1762DC},
        {A50Visual::accentSoft, 0xDCE7FC}, {A50Visual::stageFill, 0xEDF3FA},
        {A50Visual::success, 0x20764F},    {A50Visual::successSoft, 0xE5F4EC},
        {A50Visual::warning, 0x8A5700},    {A50Visual::danger, 0xB42318},
        {A50Visual::slate, 0x334A6B},
    };
    for (const auto& [colour, rgb] : palette) {
        // rgba() is packed as 0xAARRGGBB, so adding 0xFF000000 to the table's six digits also
        // demands full opacity.
        EXPECT_EQ(colour().rgba(), 0xFF000000u | rgb) << std::hex << rgb;
        EXPECT_EQ(&colour(), &colour()) << "made once";
    }
    // Red from bits 16-23, green 8-15, blue 0-7; anything above is ignored.
    EXPECT_EQ(A50Visual::hexColor(0x123456), QColor(0x12, 0x34, 0x56));
    // With the top byte dropped 0x0000FF remains, an opaque blue, whose rgba() is again the number
    // passed in.
    EXPECT_EQ(A50Visual::hexColor(0xFF0000FF).rgba(), 0xFF0000FFu);
}

TEST(NoteRolePalette, GivesEachHandItsColourOrWhiteAtItsOpacity) {
    struct Case {
        std::optional<NoteHand> hand;
        QColor normal;
        double monochromeAlpha;
    };
    // No hand at all is a case of its own, with its own colour and opacity, and not a fallback to
    // left or right.
    for (const auto& [hand, normal, alpha] : std::vector<Case>{{NoteHand::left, QColor(0x20764F), 0.76},
                                                               {NoteHand::right, QColor(0x1762DC), 0.9},
                                                               {std::nullopt, QColor(0x52627B), 0.54}}) {
        EXPECT_EQ(NoteRolePalette::color(hand, false), normal);
        const QColor white = NoteRolePalette::color(hand, true);
        // rgb() leaves the alpha out, so the whiteness and the opacity are checked apart.
        EXPECT_EQ(white.rgb(), QColor(Qt::white).rgb());
        // The tolerance covers an alpha rounded to 255 steps, where half a step is just under
        // 0.002: 0.76 becomes 194/255, about 0.7608.
        EXPECT_NEAR(white.alphaF(), alpha, 0.002);
    }
    EXPECT_EQ(NoteRolePalette::leftHand(false), NoteRolePalette::color(NoteHand::left, false));
    EXPECT_EQ(NoteRolePalette::unknownHand(true), NoteRolePalette::color(std::nullopt, true));
}

TEST(DesignTexts, ResultLineEndsWithAFullStopOnlyWithoutExtras) {
    EXPECT_EQ(DesignTexts::resultLine(3, 4, 0), "3 of 4 target notes matched.");
    EXPECT_EQ(DesignTexts::resultLine(3, 4, 2), "3 of 4 target notes matched; 2 extra key presses.");
    // Only a count of exactly zero drops the second clause: -1 is still printed, and in the
    // plural.
    EXPECT_EQ(DesignTexts::resultLine(0, 0, -1), "0 of 0 target notes matched; -1 extra key presses.");
    // Large counts are printed without digit grouping, and a single extra press takes the
    // singular.
    EXPECT_EQ(DesignTexts::resultLine(12000, 12000, 1),
              "12000 of 12000 target notes matched; 1 extra key press.");
    EXPECT_EQ(DesignTexts::resultSymbol(true), "checkmark.circle.fill");
    EXPECT_EQ(DesignTexts::resultSymbol(false), "arrow.clockwise.circle");
    EXPECT_EQ(DesignTexts::statusBannerSymbol(true), "exclamationmark.triangle.fill");
    EXPECT_EQ(DesignTexts::statusBannerSymbol(false), "info.circle");
    EXPECT_EQ(DesignTexts::connectionBadgeTitle(true), "A50 connected");
    EXPECT_EQ(DesignTexts::connectionBadgeTitle(false), "A50 disconnected");
    EXPECT_EQ(DesignTexts::connectionBadgeSymbol(true), "checkmark.circle.fill");
    EXPECT_EQ(DesignTexts::connectionBadgeSymbol(false), "cable.connector.slash");
}

TEST(Symbols, EverySymbolTheScreensNameIsAGlyphOfTheInstalledIconFont) {
    std::vector<std::string> named{"testtube.2", "checkmark.seal", "exclamationmark.triangle",
                                   "books.vertical", "gearshape"};
    // The destinations are asked for their symbols instead of being listed here, so a new
    // destination is covered as soon as allCases() includes it.
    for (const Destination destination : allCases<Destination>())
        named.emplace_back(Destinations::symbol(destination));
    for (const auto& name : named)
        EXPECT_TRUE(Symbols::glyph(name).has_value()) << name;
    // This goes through the table itself and asks the font for each code point, so an entry that
    // no name above uses is checked too.
    for (const auto& [name, codePoint] : Symbols::table())
        EXPECT_TRUE(Symbols::fontHasGlyph(codePoint)) << name;
    EXPECT_EQ(Symbols::glyph("no.such.symbol"), std::nullopt);
}

TEST(A50Surface, OutlineFollowsTheContrastSetting) {
    A50Surface card;
    card.resize(200, 100);
    // The card is grabbed afresh on each call, so the colour reflects the contrast setting in
    // force at that moment. The point 100, 0 is the middle of the top edge of a card 200 wide,
    // away from its corners.
    const auto edgeColour = [&card] { return card.grab().toImage().pixelColor(100, 0); };
    EXPECT_EQ(A50Surface::outlineColour(), A50Visual::hairline());
    EXPECT_EQ(A50Surface::outlineWidth(), 1.0);
    const QColor normalEdge = edgeColour();
    A50Visual::setIncreasedContrast(true);
    EXPECT_EQ(A50Surface::outlineColour(), A50Visual::secondaryInk());
    EXPECT_EQ(A50Surface::outlineWidth(), 1.5);
    const QColor strongEdge = edgeColour();
    A50Visual::setIncreasedContrast(false);
    // The stronger outline draws darker than the hairline at the same place.
    EXPECT_LT(strongEdge.lightness(), normalEdge.lightness());
    EXPECT_EQ(card.contentsMargins(), QMargins(20, 20, 20, 20));
}

// Counts the paint events each watched widget receives.
class PaintCount final : public QObject {
public:
    void watch(QWidget* widget) { widget->installEventFilter(this); }
    int operator[](const QWidget* widget) const {
        // Looked up with find(), as operator[] on the map would insert an entry and could not be
        // used in a const method. A widget that was never painted counts as 0.
        const auto found = counts_.find(widget);
        return found == counts_.end() ? 0 : found->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++counts_[watched];
        // False passes the event on, so the watched widget still paints itself; true would swallow
        // the paint event.
        return false;
    }

private:
    std::map<const QObject*, int> counts_;
};

// A card on the canvas with lines and a button inside, as the screens make them.
struct CardOnCanvas {
    CardOnCanvas() {
        canvas.setAutoFillBackground(true);
        QPalette palette = canvas.palette();
        palette.setColor(QPalette::Window, A50Visual::canvas());
        canvas.setPalette(palette);
        canvas.resize(420, 300);
        // The card belongs to the canvas, and the labels and the button to the card, so the raw
        // pointers below stay valid as long as the canvas does.
        card = new A50Surface(&canvas);
        card->setGeometry(40, 30, 320, 210);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(0, 0, 0, 0);
        first = DesignKit::label("First line", 14, QFont::Normal, A50Visual::ink(), card);
        second = DesignKit::label("Second line", 14, QFont::Normal, A50Visual::ink(), card);
        column->addWidget(first);
        column->addWidget(second);
        column->addWidget(new QPushButton("Act", card));
        canvas.show();
        // The repaint counted in the test needs a window that is on screen. This is an EXPECT
        // because a fatal assertion returns from its function and cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    }

    QWidget canvas;
    A50Surface* card;
    QLabel* first;
    QLabel* second;
};

// The card's shadow is made once for the card's size and drawn under the card as it is painted,
// where a drop shadow effect drew the whole card with everything in it into a picture and blurred
// it again for each change inside, however small.
TEST(A50Surface, ShadowLooksAsTheDropShadowDidAndAChangeInsideRepaintsOnlyWhatChanged) {
    for (const bool strong : {false, true}) {
        SCOPED_TRACE(strong ? "increased contrast" : "normal contrast");
        A50Visual::setIncreasedContrast(strong);
        CardOnCanvas scene;
        const auto picture = [&scene] {
            return scene.canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        };
        // Taken before anything is touched, as the reference for the comparison at the end of the
        // loop.
        const QImage shown = picture();
        // Nothing but the canvas beyond the shadow, which reaches 16 points around the card.
        EXPECT_EQ(shown.pixelColor(10, 10), A50Visual::canvas());
        // The card ends at y = 30 + 210 = 240, so this point lies four rows below its bottom edge,
        // and x = 200 is the middle of its span from 40 to 360.
        EXPECT_NE(shown.pixelColor(200, 30 + 210 + 4), A50Visual::canvas()) << "the shadow below the card";

        PaintCount paints;
        paints.watch(scene.first);
        paints.watch(scene.second);
        scene.first->setText("First line, changed");
        // setText() only schedules painting, while repaint() paints before it returns. The counts
        // can therefore be read at once, without running the event loop, which might add paints of
        // its own.
        scene.first->repaint();
        EXPECT_EQ(paints[scene.first], 1);
        EXPECT_EQ(paints[scene.second], 0) << "a line that did not change was drawn again";
        // The text must be the same as in the first picture, or the comparison below would measure
        // the letters and not the shadow.
        scene.first->setText("First line");

        // The reference shadow is black with an alpha of qRound(10.2) = 10 out of 255, blurred
        // with a radius of 16 and moved 2 down. The card takes ownership of the effect, so it is
        // not deleted here.
        auto* drop = new QGraphicsDropShadowEffect;
        drop->setColor(QColor(0, 0, 0, qRound(0.04 * 255)));
        drop->setBlurRadius(16);
        drop->setOffset(0, 2);
        scene.card->setGraphicsEffect(drop);
        EXPECT_LE(testing::largestDifference(shown, picture()), 1);
    }
    A50Visual::setIncreasedContrast(false);
}

TEST(A50PrimaryButton, DisabledFillNeverChangesOnAPressAndTheButtonIsAtLeast44High) {
    // The first argument says whether the button is enabled, the second whether it is pressed; the
    // pressed state changes the colour only when the first is true.
    EXPECT_EQ(A50PrimaryButton::fill(true, false), A50Visual::accent());
    EXPECT_EQ(A50PrimaryButton::fill(true, true), QColor(0x104EB6));
    EXPECT_EQ(A50PrimaryButton::fill(false, false), A50Visual::hairline());
    EXPECT_EQ(A50PrimaryButton::fill(false, true), A50Visual::hairline());
    EXPECT_EQ(A50PrimaryButton::foreground(true), QColor(Qt::white));
    EXPECT_EQ(A50PrimaryButton::foreground(false), A50Visual::secondaryInk());

    A50PrimaryButton button("Start");
    EXPECT_EQ(button.sizeHint().height(), 44);
    button.resize(button.sizeHint());
    // Disabled before it is set down, because disabling a Qt button releases it. setDown() still
    // works on a disabled button, which a mouse press would not reach.
    button.setEnabled(false);
    button.setDown(true);
    // Row 3 of a button 44 high lies above the centred title, so the pixel shows the fill and not
    // a letter.
    EXPECT_EQ(button.grab().toImage().pixelColor(button.width() / 2, 3), A50Visual::hairline());
}

TEST(A50ResultSummary, ShowsThreeLinesWithoutASaveStatusAndFourWithOne) {
    const auto lines = [](const A50ResultSummary& summary) {
        QStringList texts;
        // findChildren() returns the labels in the order they were added, which is also the order
        // compared. Any further QLabel inside the summary would lengthen the list and fail the
        // test.
        for (const auto* label : summary.findChildren<QLabel*>())
            texts << label->text();
        return texts;
    };
    const A50ResultSummary plain("Nice work", true, 3, 4, 0, "Whole piece", std::nullopt);
    EXPECT_EQ(lines(plain), (QStringList{"Nice work", "3 of 4 target notes matched.", "Whole piece"}));
    const A50ResultSummary saved("Try again", false, 1, 4, 2, "Bars 1-2", QString("Saved"));
    EXPECT_EQ(lines(saved), (QStringList{"Try again", "1 of 4 target notes matched; 2 extra key presses.",
                                         "Bars 1-2", "Saved"}));
}

TEST(A50StatusBanner, IsOneAccessibleElementColouredByItsKind) {
    A50StatusBanner banner("Saved data needs attention", "The queue could not be read.", true);
    EXPECT_EQ(banner.accessibleName(), "Saved data needs attention");
    EXPECT_EQ(banner.accessibleDescription(), "The queue could not be read.");
    auto* title = banner.findChild<QLabel*>("status-banner-title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), A50Visual::danger());
    // The same title pointer is read again afterwards, so setContent() has to update the existing
    // label; a rebuilt one would leave this pointer dangling.
    banner.setContent("Note", "All saved.", false);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), A50Visual::secondaryInk());
    EXPECT_EQ(banner.findChild<SymbolView*>()->symbol(), "info.circle");
}

TEST(A50ConnectionBadge, SaysTheConnectionAndRunsItsActionWhenClicked) {
    int opened = 0;
    A50ConnectionBadge badge(false, [&opened] { ++opened; });
    EXPECT_EQ(badge.text(), "A50 disconnected");
    EXPECT_EQ(badge.toolTip(), "Open A50 connection and layout details");
    badge.setConnected(true);
    EXPECT_EQ(badge.text(), "A50 connected");
    EXPECT_EQ(badge.accessibleName(), "A50 connected");
    // click() emits its signal before returning, so the count can be read on the next line.
    badge.click();
    EXPECT_EQ(opened, 1);
}

TEST(SidebarMountains, OutlineRunsThroughTheKitsPointsRelativeToTheOrigin) {
    const QPainterPath path = sidebarMountains(QRectF(0, 0, 200, 70));
    // The points are fractions of the rectangle, with y growing downwards: the highest peak, 134,
    // 8.4, is 0.67 of the width 200 and 0.12 of the height 70. The last point repeats the first
    // and closes the outline along the bottom.
    const std::vector<QPointF> expected{{0, 70},    {0, 31.5},   {36, 42},    {70, 16.1}, {104, 42},
                                        {134, 8.4}, {180, 44.1}, {200, 33.6}, {200, 70},  {0, 70}};
    ASSERT_EQ(path.elementCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < path.elementCount(); ++i) {
        EXPECT_NEAR(path.elementAt(i).x, expected[i].x(), 1e-9) << i;
        EXPECT_NEAR(path.elementAt(i).y, expected[i].y(), 1e-9) << i;
    }
    // An offset rectangle moves only the starting point's y, which is the rectangle's maximum.
    EXPECT_EQ(sidebarMountains(QRectF(10, 5, 200, 70)).elementAt(0).y, 75);
    // Still 0.18 of the width 200, with the rectangle's left edge of 10 not added.
    EXPECT_EQ(sidebarMountains(QRectF(10, 5, 200, 70)).elementAt(2).x, 36);
}

TEST(Appearance, ScrollBarsHaveAHandleInProportionToThePageAndNoArrows) {
    // setStyle() does not take ownership, so the style is declared before the bar and is destroyed
    // after it.
    const std::unique_ptr<QStyle> style(Appearance::makeStyle());
    QScrollBar bar(Qt::Vertical);
    bar.setStyle(style.get());
    bar.resize(12, 200);
    bar.setRange(0, 300);
    bar.setPageStep(100);
    // The option is filled from the bar on each call, so a rectangle follows the latest range and
    // value without the bar being shown or painted.
    const auto rect = [&](QStyle::SubControl part) {
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.pageStep = bar.pageStep();
        option.sliderPosition = bar.sliderPosition();
        return style->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
    };
    // A page of 100 in 400 takes a quarter of the bar; the pages lie either side of it.
    EXPECT_EQ(rect(QStyle::SC_ScrollBarSlider), QRect(0, 0, 12, 50));
    EXPECT_EQ(rect(QStyle::SC_ScrollBarAddPage), QRect(0, 50, 12, 150));
    EXPECT_TRUE(rect(QStyle::SC_ScrollBarAddLine).isEmpty());
    EXPECT_TRUE(rect(QStyle::SC_ScrollBarSubLine).isEmpty());
    bar.setValue(300);
    // At the maximum the handle ends flush with the bar: 200 - 50 = 150, and the page above it
    // takes the rest.
    EXPECT_EQ(rect(QStyle::SC_ScrollBarSlider), QRect(0, 150, 12, 50));
    EXPECT_EQ(rect(QStyle::SC_ScrollBarSubPage), QRect(0, 0, 12, 150));
    // A long page keeps a handle that can still be caught.
    bar.setRange(0, 100000);
    bar.setValue(100000);
    // In proportion the handle would be 200 * 100 / 100100, about 0.2 of a pixel, so the minimum
    // of 32 applies.
    EXPECT_EQ(rect(QStyle::SC_ScrollBarSlider).height(), 32);
    // QRect::bottom() is the last row inside, top + height - 1, so 199 means the longer handle
    // still stops at the end of a bar 200 high.
    EXPECT_EQ(rect(QStyle::SC_ScrollBarSlider).bottom(), 199);
}

// The kit's ring runs along the edge of a focused control the style draws, whatever the style
// shows of the focus itself: a button, flat or the default one, a picker, a field.
TEST(Appearance, AFocusedButtonPickerOrFieldShowsTheKitsRingAlongItsEdge) {
    const std::unique_ptr<QStyle> style(Appearance::makeStyle());
    QWidget window;
    window.setStyle(style.get());
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QPushButton("Done");
    auto* flat = new QPushButton("Advanced settings");
    flat->setFlat(true);
    auto* preferred = new QPushButton("Done");
    preferred->setDefault(true);
    auto* picker = new QComboBox;
    picker->addItems({"All", "None"});
    auto* field = new QLineEdit("Piano");
    const std::vector<QWidget*> controls = {plain, flat, preferred, picker, field};
    for (QWidget* control : controls) {
        // A Qt widget does not hand its style on to its children, so setting it on the window
        // alone would leave the controls with the application's style.
        control->setStyle(style.get());
        control->setFixedSize(160, 28);
        layout->addWidget(control);
    }
    window.show();
    window.activateWindow();
    // hasFocus() is true only in the active window, so the test cannot go on without the
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Accent pixels along the middle of the ring's outer line, on the left and right edges.
    const auto ringed = [](QWidget& control) {
        const QImage picture = control.grab().toImage();
        int accent = 0;
        for (int y = 8; y < picture.height() - 8; ++y)
            for (const int x : {1, picture.width() - 2})
                accent += QColor(picture.pixel(x, y)) == A50Visual::accent();
        return accent >= picture.height() - 16;
    };
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QWidget* control = controls[i];
        // The neighbour must be without a ring. In the last round the index wraps to the first
        // control, which had the focus earlier, so a ring left behind after losing it would be
        // noticed.
        QWidget* other = controls[(i + 1) % controls.size()];
        SCOPED_TRACE(control->metaObject()->className());
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        EXPECT_TRUE(ringed(*control));
        EXPECT_FALSE(ringed(*other)) << other->metaObject()->className() << " is ringed without the focus";
    }
}

} // namespace
} // namespace tonemoor
