#include "app/ui/toolkit/ReadingOrder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <numeric>
#include <unordered_set>

namespace tonemoor::ReadingOrder {

namespace {

// Whether `first` is read before `second`, two parts of one widget, by where they stand: above
// it, or beside it (across half the height of the shorter) to its left.
bool readBefore(const QRect& first, const QRect& second) {
    if (first.bottom() < second.top())
        return true;
    const int across = std::min(first.bottom(), second.bottom()) - std::max(first.top(), second.top()) + 1;
    return 2 * across > std::min(first.height(), second.height()) && first.right() < second.left();
}

// Parts in the order they are read by where they stand; among parts that no order holds between
// (one overlapping another), the higher, then the one further left.
template <class Part, class Place> std::vector<Part> byPlace(std::vector<Part> parts, Place place) {
    std::stable_sort(parts.begin(), parts.end(), [&](const Part& a, const Part& b) {
        return std::pair(place(a).top(), place(a).left()) < std::pair(place(b).top(), place(b).left());
    });
    std::vector<Part> ordered;
    ordered.reserve(parts.size());
    while (!parts.empty()) {
        // The first part that nothing left is read before. Parts beside a tall one can read in
        // a ring; then the first left goes first.
        auto next = std::find_if(parts.begin(), parts.end(), [&](const Part& candidate) {
            return std::none_of(parts.begin(), parts.end(), [&](const Part& other) {
                return &other != &candidate && readBefore(place(other), place(candidate));
            });
        });
        if (next == parts.end())
            next = parts.begin();
        ordered.push_back(*next);
        parts.erase(next);
    }
    return ordered;
}

// The layout's items in the order they are read.
std::vector<QLayoutItem*> itemsInOrder(QLayout& layout) {
    std::vector<int> indices(static_cast<std::size_t>(std::max(layout.count(), 0)));
    std::iota(indices.begin(), indices.end(), 0);
    const auto items = [&] {
        std::vector<QLayoutItem*> found;
        for (const int index : indices)
            if (QLayoutItem* item = layout.itemAt(index))
                found.push_back(item);
        return found;
    };
    if (auto* box = qobject_cast<QBoxLayout*>(&layout)) {
        if (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop)
            std::reverse(indices.begin(), indices.end());
        return items();
    }
    if (qobject_cast<QStackedLayout*>(&layout))
        return items();
    if (auto* grid = qobject_cast<QGridLayout*>(&layout)) {
        std::stable_sort(indices.begin(), indices.end(), [grid](int a, int b) {
            int row[2], column[2], rows, columns;
            grid->getItemPosition(a, &row[0], &column[0], &rows, &columns);
            grid->getItemPosition(b, &row[1], &column[1], &rows, &columns);
            return std::pair(row[0], column[0]) < std::pair(row[1], column[1]);
        });
        return items();
    }
    if (auto* form = qobject_cast<QFormLayout*>(&layout)) {
        std::stable_sort(indices.begin(), indices.end(), [form](int a, int b) {
            int row[2];
            QFormLayout::ItemRole role[2];
            form->getItemPosition(a, &row[0], &role[0]);
            form->getItemPosition(b, &row[1], &role[1]);
            return std::pair(row[0], static_cast<int>(role[0])) <
                   std::pair(row[1], static_cast<int>(role[1]));
        });
        return items();
    }
    // A layout of another kind says nothing of its order: its items are read where it put them.
    return byPlace(items(), [](QLayoutItem* item) { return item->geometry(); });
}

void widgetsOf(QLayout& layout, std::vector<QWidget*>& widgets) {
    for (QLayoutItem* item : itemsInOrder(layout)) {
        if (QWidget* widget = item->widget())
            widgets.push_back(widget);
        else if (QLayout* inner = item->layout())
            widgetsOf(*inner, widgets);
    }
}

// The widget's child widgets in the order they are read: those its layout holds in the layout's
// order, then the others where they stand.
std::vector<QWidget*> partsOf(QWidget& widget) {
    std::vector<QWidget*> laidOut;
    if (QLayout* layout = widget.layout())
        widgetsOf(*layout, laidOut);
    const std::unordered_set<QWidget*> inLayout(laidOut.begin(), laidOut.end());
    std::vector<QWidget*> placed;
    for (QObject* child : widget.children()) {
        auto* part = qobject_cast<QWidget*>(child);
        if (part && !part->isWindow() && !inLayout.count(part))
            placed.push_back(part);
    }
    std::vector<QWidget*> parts;
    for (QWidget* part : laidOut)
        if (part->parentWidget() == &widget)
            parts.push_back(part);
    for (QWidget* part : byPlace(std::move(placed), [](QWidget* w) { return w->geometry(); }))
        parts.push_back(part);
    return parts;
}

// A control made of others whose focus one of them takes (a spin box and its text): its parts
// follow it in the chain by themselves.
bool compound(const QWidget& widget) {
    const QWidget* proxy = widget.focusProxy();
    return proxy && widget.isAncestorOf(proxy);
}

constexpr const char* ownOrderProperty = "tonemoorKeepsOwnTabOrder";

// A page that scrolls (not a view of items or of text, which are controls themselves).
QAbstractScrollArea* page(QWidget& widget) {
    auto* area = qobject_cast<QAbstractScrollArea*>(&widget);
    if (!area || qobject_cast<QAbstractItemView*>(area) || qobject_cast<QTextEdit*>(area) ||
        qobject_cast<QPlainTextEdit*>(area))
        return nullptr;
    return area;
}

void collect(QWidget& widget, std::vector<QWidget*>& controls);

bool holdsControls(QWidget& area) {
    std::vector<QWidget*> inside;
    collect(area, inside);
    return !inside.empty();
}

constexpr const char* pageStopProperty = "tonemoorPageKeepsStop";

// Whether Tab stops at the widget itself. A widget whose focus goes to a control elsewhere (a
// scroll area's viewport) is reached through that control. A page that scrolls is a stop only
// while it holds no control: a reader met it as an empty frame between controls. Its controls
// are brought into view as they take the focus, and the page and arrow keys they leave go on to
// the page, which scrolls; a page of text alone stays a stop, to be scrolled from the keyboard.
bool stop(QWidget& widget) {
    const QWidget* proxy = widget.focusProxy();
    return (widget.focusPolicy() & Qt::TabFocus) && !(proxy && !widget.isAncestorOf(proxy)) &&
           !(page(widget) && !widget.property(pageStopProperty).toBool() && holdsControls(widget));
}

constexpr const char* pagePolicyProperty = "tonemoorPageFocusPolicy";

// The toolkit stops Tab wherever the policy lets it: a page that holds controls takes no focus,
// and takes the policy it was made with again once it holds none.
void settlePages(QWidget& window) {
    for (QAbstractScrollArea* found : window.findChildren<QAbstractScrollArea*>()) {
        QAbstractScrollArea* area = page(*found);
        if (!area || area->property(pageStopProperty).toBool())
            continue;
        const QVariant made = area->property(pagePolicyProperty);
        const Qt::FocusPolicy policy =
            made.isValid() ? static_cast<Qt::FocusPolicy>(made.toInt()) : area->focusPolicy();
        if (!(policy & Qt::TabFocus))
            continue;
        const bool holds = holdsControls(*area);
        if (holds && !made.isValid()) {
            area->setProperty(pagePolicyProperty, static_cast<int>(policy));
            area->setFocusPolicy(Qt::NoFocus);
        } else if (!holds && made.isValid()) {
            area->setFocusPolicy(policy);
            area->setProperty(pagePolicyProperty, QVariant());
        }
    }
}

// The controls inside an area that keeps its own order, as its chain runs.
void collectAsChained(QWidget& area, std::vector<QWidget*>& controls) {
    for (QWidget* widget = area.nextInFocusChain(); widget && widget != &area;
         widget = widget->nextInFocusChain()) {
        if (!area.isAncestorOf(widget) || !stop(*widget))
            continue;
        bool inCompound = false;
        for (QWidget* holder = widget->parentWidget(); holder && holder != &area;
             holder = holder->parentWidget())
            inCompound = inCompound || compound(*holder);
        if (!inCompound)
            controls.push_back(widget);
    }
}

void collect(QWidget& widget, std::vector<QWidget*>& controls) {
    for (QWidget* part : partsOf(widget)) {
        if (stop(*part))
            controls.push_back(part);
        if (part->property(ownOrderProperty).toBool())
            collectAsChained(*part, controls);
        else if (!compound(*part))
            collect(*part, controls);
    }
}

class Follower final : public QObject {
public:
    explicit Follower(QObject* parent) : QObject(parent) { setObjectName("reading-order"); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        if (event->type() == QEvent::Show && widget->isWindow()) {
            // Where the focus lands as the window becomes active, if nothing has taken it.
            apply(*widget);
        } else if (event->type() == QEvent::KeyPress && widget == QApplication::focusWidget()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                apply(*widget->window());
        }
        return false;
    }
};

} // namespace

std::vector<QWidget*> controls(QWidget& area) {
    std::vector<QWidget*> found;
    collect(area, found);
    return found;
}

std::vector<std::size_t> byPlace(const std::vector<QRect>& places) {
    std::vector<std::size_t> positions(places.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    return byPlace(std::move(positions), [&places](std::size_t position) { return places[position]; });
}

void keepPageStop(QWidget& page) {
    page.setProperty(pageStopProperty, true);
}

void keepOwnOrder(QWidget& area) {
    area.setProperty(ownOrderProperty, true);
}

void apply(QWidget& window) {
    settlePages(window);
    const std::vector<QWidget*> ordered = controls(window);
    if (ordered.size() < 2)
        return;
    // Nothing to move when the chain already runs so.
    const std::unordered_set<const QWidget*> wanted(ordered.begin(), ordered.end());
    std::vector<QWidget*> chain;
    chain.reserve(ordered.size());
    for (QWidget* widget = window.nextInFocusChain(); widget && widget != &window;
         widget = widget->nextInFocusChain())
        if (wanted.count(widget))
            chain.push_back(widget);
    if (chain == ordered)
        return;
    // The chain is a ring through the window, and the toolkit sees order only between controls:
    // the first goes right after the window, where the chain starts, and the others follow it.
    // Only a window that takes the focus may be given its place, so it does for that moment.
    const Qt::FocusPolicy policy = window.focusPolicy();
    window.setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(&window, ordered.front());
    window.setFocusPolicy(policy);
    for (std::size_t i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1], ordered[i]);
}

void install() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || application->findChild<Follower*>("reading-order", Qt::FindDirectChildrenOnly))
        return;
    // Owned by the application, so it goes with it.
    application->installEventFilter(new Follower(application));
}

} // namespace tonemoor::ReadingOrder
