#pragma once

// A keyboard user's walk through a window: Tab after Tab, as the X server makes them, once
// round the focus chain. At each stop the control with the focus is pictured, and pictured
// again once the focus has moved on; a control whose two pictures barely differ shows no focus.
// What a screen reader says of it is kept too, and where it stands, so that the order of the
// stops can be held against the order in which a sighted reader meets them.

#include "app/testing/DesktopInput.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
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
    QRect place; // in the window, as if no page were scrolled
    // Where the control shows its focus, in its own coordinates: all of it, or for a list, its
    // current row.
    QRect showsIn;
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

// Whether the control shows its focus: at least a side's length of the outline of where it
// shows it changes.
inline bool showsFocus(const FocusStop& stop) {
    const QRect area = stop.showsIn.isValid() ? stop.showsIn : stop.focused.rect();
    const int side = std::max(area.width(), area.height());
    return visibleDifference(stop.focused, stop.unfocused) >= side;
}

// A list shows its focus on its current row, on the whole of it when it has none.
inline QRect focusShownIn(QWidget& control) {
    if (auto* list = qobject_cast<QAbstractItemView*>(&control); list && list->currentIndex().isValid())
        return QRect(list->viewport()->mapTo(list, list->visualRect(list->currentIndex()).topLeft()),
                     list->visualRect(list->currentIndex()).size());
    return control.rect();
}

inline std::string describe(const QWidget& control) {
    if (!control.objectName().isEmpty())
        return control.objectName().toStdString();
    return std::string(control.metaObject()->className()) + " \"" + control.accessibleName().toStdString() +
           "\"";
}

// Where `control` stands in its window with every page scrolled to its top: stops met at
// different scroll positions compare by where they stand on their page.
inline QRect placeInWindow(const QWidget& control) {
    QPoint at;
    for (const QWidget* widget = &control; widget && !widget->isWindow(); widget = widget->parentWidget()) {
        const QWidget* viewport = widget->parentWidget();
        const auto* area = viewport ? qobject_cast<const QScrollArea*>(viewport->parentWidget()) : nullptr;
        if (!(area && area->widget() == widget))
            at += widget->pos();
    }
    return QRect(at, control.size());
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
            stops.push_back({nullptr, "(nothing)", {}, {}, {}, {}, {}, {}});
            break;
        }
        if (!stops.empty() && focus == stops.front().control)
            break;
        FocusStop stop{focus, describe(*focus), {}, {}, picture(*focus), {}, placeInWindow(*focus), focusShownIn(*focus)};
        if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(focus)) {
            stop.name = element->text(QAccessible::Name);
            stop.value = element->text(QAccessible::Value);
        }
        stops.push_back(std::move(stop));
    }
    return stops;
}

// Where the stops leave reading order. Two stops are read as the screen sets out the parts that
// hold them, the children of the nearest widget that holds both: parts one above the other are
// read from the top, parts side by side (columns, or the items of a row) from the left, and what
// holds a stop comes before it. The chain is a ring; it is read from its start in `window`,
// where a keyboard user who enters the window first lands. One fault is told for each stop out
// of place.
inline std::vector<std::string> readingOrderFaults(const std::vector<FocusStop>& stops, QWidget& window) {
    std::vector<const FocusStop*> placed;
    for (const FocusStop& stop : stops)
        if (stop.control)
            placed.push_back(&stop);
    std::size_t start = 0;
    for (QWidget* widget = window.nextInFocusChain(); widget && widget != &window;
         widget = widget->nextInFocusChain()) {
        const auto found = std::find_if(placed.begin(), placed.end(),
                                        [widget](const FocusStop* stop) { return stop->control == widget; });
        if (found != placed.end()) {
            start = static_cast<std::size_t>(found - placed.begin());
            break;
        }
    }
    std::rotate(placed.begin(), placed.begin() + static_cast<std::ptrdiff_t>(start), placed.end());

    // The part of `ancestor` that holds `widget`: its child on the way down, or the widget itself.
    const auto partOf = [](QWidget* widget, const QWidget* ancestor) {
        while (widget->parentWidget() && widget->parentWidget() != ancestor)
            widget = widget->parentWidget();
        return widget;
    };
    const auto fault = [&](QWidget* earlier, QWidget* later) -> const char* {
        if (later->isAncestorOf(earlier))
            return "holds it";
        if (earlier->isAncestorOf(later))
            return nullptr;
        const QWidget* common = earlier->parentWidget();
        while (common && !common->isAncestorOf(later))
            common = common->parentWidget();
        if (!common)
            return nullptr;
        const QRect first = placeInWindow(*partOf(earlier, common));
        const QRect second = placeInWindow(*partOf(later, common));
        if (second.bottom() < first.top())
            return "stands above it";
        const int across =
            std::min(first.bottom(), second.bottom()) - std::max(first.top(), second.top()) + 1;
        if (second.right() < first.left() && 2 * across > std::min(first.height(), second.height()))
            return "stands left of it";
        return nullptr;
    };
    const auto text = [](const FocusStop& stop) {
        const QRect& r = stop.place;
        return stop.what + " (" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
               std::to_string(r.width()) + "x" + std::to_string(r.height()) + ")";
    };
    std::vector<std::string> faults;
    for (std::size_t j = 1; j < placed.size(); ++j)
        for (std::size_t i = 0; i < j; ++i)
            if (const char* how = fault(placed[i]->control, placed[j]->control)) {
                faults.push_back(text(*placed[j]) + " comes after " + text(*placed[i]) + " but " + how);
                break;
            }
    return faults;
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
