#pragma once

// A keyboard user's walk through a window: Tab after Tab, as the X server makes them, once
// round the focus chain. At each stop the control with the focus is pictured, and pictured
// again once the focus has moved on; a control whose two pictures barely differ shows no focus.
// What a screen reader says of it is kept too.

#include "app/testing/DesktopInput.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tonemoor::testing {

struct FocusStop {
    QPointer<QWidget> control;
    std::string what; // its objectName, or its class and name when it has none
    QString name;     // what a screen reader says it is
    QString value;    // and, for a picker, what it holds
    QImage focused;
    QImage unfocused;
};

// Pixels that differ enough to be seen: a channel apart by a quarter of its range.
inline int visibleDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return a.width() * a.height();
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))}) >= 64)
                ++changed;
        }
    return changed;
}

// Whether the control shows its focus: at least a side's length of its outline changes.
inline bool showsFocus(const FocusStop& stop) {
    const int side = std::max(stop.focused.width(), stop.focused.height());
    return visibleDifference(stop.focused, stop.unfocused) >= side;
}

inline std::string describe(const QWidget& control) {
    if (!control.objectName().isEmpty())
        return control.objectName().toStdString();
    return std::string(control.metaObject()->className()) + " \"" + control.accessibleName().toStdString() +
           "\"";
}

// Tabs once round the window's focus chain from where the focus is, letting `settle` finish
// what each key starts. Stops at the first control met again, at nothing focused (a stop
// without a control) or after `limit` keys.
inline std::vector<FocusStop> walkFocusChain(QWidget& window, DesktopInput& input,
                                             const std::function<void()>& settle, int limit = 120) {
    // The pointer away from every control: a control under it shows that instead.
    const QRect screen = window.screen()->geometry();
    QCursor::setPos(screen.bottomRight() - QPoint(2, 2));
    std::vector<FocusStop> stops;
    const auto picture = [](QWidget& control) { return control.grab().toImage(); };
    for (int key = 0; key < limit; ++key) {
        input.key(KeySym::tab);
        input.deliver(*window.windowHandle());
        settle();
        if (!stops.empty() && stops.back().control)
            stops.back().unfocused = picture(*stops.back().control);
        QWidget* focus = QApplication::focusWidget();
        if (!focus) {
            stops.push_back({nullptr, "(nothing)", {}, {}, {}, {}});
            break;
        }
        if (!stops.empty() && focus == stops.front().control)
            break;
        FocusStop stop{focus, describe(*focus), {}, {}, picture(*focus), {}};
        if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(focus)) {
            stop.name = element->text(QAccessible::Name);
            stop.value = element->text(QAccessible::Value);
        }
        stops.push_back(std::move(stop));
    }
    return stops;
}

// The stops' pictures side by side, focused on the left, for a person to look at.
inline QImage contactSheet(const std::vector<FocusStop>& stops) {
    int width = 0;
    int height = 0;
    for (const FocusStop& stop : stops) {
        width = std::max(width, 2 * stop.focused.width() + 24);
        height += stop.focused.height() + 12;
    }
    QImage sheet(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    sheet.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&sheet);
    int y = 6;
    for (const FocusStop& stop : stops) {
        painter.drawImage(6, y, stop.focused);
        painter.drawImage(18 + stop.focused.width(), y, stop.unfocused);
        y += stop.focused.height() + 12;
    }
    return sheet;
}

} // namespace tonemoor::testing
