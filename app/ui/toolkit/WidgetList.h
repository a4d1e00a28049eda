#pragma once

// One widget per item of a list, kept in a layout in the items' order and refreshed in place:
// the widgets of items that stay are reused, widgets are made only for items that are new and
// deleted only for items that went. Focus, hover and the state of the reused widgets survive a
// refresh.

#include <QBoxLayout>
#include <QWidget>

#include <cstddef>
#include <utility>
#include <vector>

namespace tonemoor {

template <class Widget> class WidgetList {
public:
    // Widgets are added to the end of `layout`, which should hold nothing else; in a box
    // layout, with the stretch given.
    explicit WidgetList(QLayout& layout, int stretch = 0) : layout_(layout), stretch_(stretch) {}

    // `make()` returns a new widget; `show(widget, item)` makes a widget show an item.
    template <class Items, class Make, class Show> void showItems(const Items& items, Make&& make, Show&& show) {
        const std::size_t count = std::size(items);
        while (widgets_.size() > count) {
            delete widgets_.back();
            widgets_.pop_back();
        }
        while (widgets_.size() < count) {
            Widget* widget = make();
            if (auto* box = qobject_cast<QBoxLayout*>(&layout_))
                box->addWidget(widget, stretch_);
            else
                layout_.addWidget(widget);
            widgets_.push_back(widget);
        }
        std::size_t i = 0;
        for (const auto& item : items)
            show(*widgets_[i++], item);
    }

    const std::vector<Widget*>& widgets() const { return widgets_; }

private:
    QLayout& layout_;
    int stretch_;
    std::vector<Widget*> widgets_;
};

} // namespace tonemoor
