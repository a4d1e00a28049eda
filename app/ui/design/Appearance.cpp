/*
 * Gives the application its light look: a style built on Fusion, the Inter font and a fixed
 * palette. The style lays out and paints scroll bars itself and leaves other controls to Fusion,
 * with the kit's focus ring over or in place of Fusion's own marks. Painting takes the handle's
 * rectangle from the same subControlRect() that Qt asks when the mouse is pressed, so the painted
 * handle lies inside the part that can be grabbed.
 */
#include "app/ui/design/Appearance.h"

#include "app/ui/design/A50Visual.h"
#include "app/ui/design/FocusRing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>

namespace tonemoor::Appearance {

namespace {

// Fusion with slim scroll bars: a rounded handle over the page, no arrows and no groove. Fusion's
// own bar draws a white handle in a grey groove, which reads inverted on these light pages.
class ApplicationStyle final : public QProxyStyle {
public:
    ApplicationStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent)
            return extent;
        if (metric == PM_ScrollBarSliderMin)
            return 32;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr)
            return QProxyStyle::subControlRect(control, option, sub, widget);

        const QRect whole = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? whole.width() : whole.height();
        // Taken in 64 bits because maximum minus minimum can exceed an int, as can the product of
        // length and page below.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        int handle = length;
        // The handle covers the share of the content that is in view: a bar 300 long with range
        // 700 and page 300 gives 300 * 300 / 1000 = 90. At position 350 the handle starts at 105,
        // so the parts are 0 to 105, 105 to 195 and 195 to 300. With no range it fills the bar.
        if (range > 0) {
            const qint64 page = std::max(bar->pageStep, 1);
            // std::clamp needs its lower bound not above the upper, so a bar shorter than 32
            // lowers the minimum to its own length.
            const int least = std::min(pixelMetric(PM_ScrollBarSliderMin, option, widget), length);
            handle = std::clamp(int(length * page / (range + page)), least, length);
        }
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                  length - handle, bar->upsideDown);
        const auto span = [&](int from, int size) {
            const QRect part = horizontal ? QRect(whole.x() + from, whole.y(), size, whole.height())
                                          : QRect(whole.x(), whole.y() + from, whole.width(), size);
            return visualRect(bar->direction, whole, part);
        };
        switch (sub) {
        case SC_ScrollBarGroove:
            return whole;
        case SC_ScrollBarSlider:
            return span(start, handle);
        case SC_ScrollBarSubPage:
            return span(0, start);
        case SC_ScrollBarAddPage:
            return span(start + handle, length - start - handle);
        // The arrows get an empty rectangle, so there is nothing to draw or click for them.
        default:
            return {};
        }
    }

    // The kit's ring round the whole control, for every control the style draws; Fusion's own
    // is a faint line round the text, which hardly shows. An item of a list gets it round
    // itself.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // A field, as a picker: Fusion tints its outline only.
        if (element == PE_PanelLineEdit) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            if ((option->state & State_HasFocus) && widget && widget->hasFocus())
                FocusRing::paint(*painter, QRectF(option->rect), 6);
            return;
        }
        if (element != PE_FrameFocusRect || !(option->state & State_HasFocus)) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // An item view has the focus as a whole while the option describes one item, so the
        // option's rectangle is used. Other widgets get the ring round their full rectangle, not
        // just round their text, and without a widget no focus frame is drawn.
        const bool item = qobject_cast<const QAbstractItemView*>(widget) != nullptr;
        if (!item && (widget == nullptr || !widget->hasFocus()))
            return;
        FocusRing::paint(*painter, QRectF(item ? option->rect : widget->rect()), item ? 4 : 6);
    }

    // Fusion shows a push button's focus as a tint of its outline, which hardly shows either;
    // it gets the ring too, flat or default.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // Buttons that paint themselves, such as A50PrimaryButton, do not come here and ask for
        // their ring in their own paint events.
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_PushButton && (option->state & State_HasFocus) && widget && widget->hasFocus())
            FocusRing::paint(*painter, QRectF(widget->rect()), 6);
    }

    // A page or form that scrolls takes the focus, to scroll from the keyboard: it shows it too,
    // over its content, which would cover a frame it drew itself.
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        // The focus policy is read here, so it has to be set before the area is polished, which
        // usually happens as it is first shown. Areas that take the focus by click alone fail the
        // test, since ClickFocus lacks the Tab bit.
        if (auto* area = qobject_cast<QScrollArea*>(widget); area && (area->focusPolicy() & Qt::TabFocus))
            FocusRing::overlay(*area, 0);
    }
    using QProxyStyle::polish;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            // Fusion shows no focus on a slider, and on a picker only a tint of its outline.
            if ((control == CC_Slider || control == CC_ComboBox) && (option->state & State_HasFocus))
                FocusRing::paint(*painter, QRectF(option->rect), 6);
            return;
        }
        // With nothing to scroll the strip is left empty.
        if (bar->maximum <= bar->minimum)
            return;
        const bool onHandle = (bar->activeSubControls & SC_ScrollBarSlider) != 0;
        QColor colour = A50Visual::hexColor(0xB8C3D3);
        // The order decides: disabled wins over pressed, and pressed over hovered; the last two
        // count only over the handle.
        if (!(bar->state & State_Enabled))
            colour = A50Visual::hairline();
        else if (onHandle && (bar->state & State_Sunken))
            colour = A50Visual::hexColor(0x6B7A92);
        else if (onHandle && (bar->state & State_MouseOver))
            colour = A50Visual::hexColor(0x8E9BB0);

        const bool horizontal = bar->orientation == Qt::Horizontal;
        // Leaves 3 on each long side and 2 at each end: in a vertical bar 12 wide, a handle 90
        // long is painted 6 by 86 with radius 3.
        const QRectF handle = QRectF(subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget))
                                  .adjusted(horizontal ? 2 : inset, horizontal ? inset : 2,
                                            horizontal ? -2 : -inset, horizontal ? -inset : -2);
        const qreal radius = std::min(handle.width(), handle.height()) / 2;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        painter->drawRoundedRect(handle, radius, radius);
        painter->restore();
    }

private:
    static constexpr int extent = 12;
    static constexpr int inset = 3;
};

} // namespace

QStyle* makeStyle() {
    return new ApplicationStyle;
}

void applyLight(QApplication& application) {
    // QApplication takes ownership of the style. It comes before the palette, since setting a
    // style can bring in that style's own.
    application.setStyle(makeStyle());

    QFont font("Inter");
    font.setPixelSize(13);
    application.setFont(font);

    // The same values as in A50Visual, written out again, so a change there has to be made here
    // too.
    const QColor canvas(0xF7F9FC);
    const QColor surface(0xFFFFFF);
    const QColor neutralSoft(0xF1F5FA);
    const QColor ink(0x101828);
    const QColor secondaryInk(0x52627B);
    const QColor hairline(0xD9E1EC);
    const QColor accent(0x1762DC);

    QPalette palette;
    palette.setColor(QPalette::Window, canvas);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::AlternateBase, neutralSoft);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::PlaceholderText, secondaryInk);
    palette.setColor(QPalette::Button, surface);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::BrightText, surface);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, surface);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::LinkVisited, accent);
    palette.setColor(QPalette::ToolTipBase, surface);
    palette.setColor(QPalette::ToolTipText, ink);
    palette.setColor(QPalette::Light, surface);
    palette.setColor(QPalette::Midlight, neutralSoft);
    palette.setColor(QPalette::Mid, hairline);
    palette.setColor(QPalette::Dark, secondaryInk);
    palette.setColor(QPalette::Shadow, ink);
    // Has to follow the calls above: setColor() without a group sets all groups and would
    // overwrite the disabled colours.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, secondaryInk);
    application.setPalette(palette);
}

} // namespace tonemoor::Appearance
