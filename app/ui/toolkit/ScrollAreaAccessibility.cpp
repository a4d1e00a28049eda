#include "app/ui/toolkit/ScrollAreaAccessibility.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QGraphicsView>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tonemoor::ScrollAreaAccessibility {
namespace {

// A scroll area that takes the focus (a page of text alone) says what it holds: its own name,
// else the name of the page or form around it, else its window's title; and what it is, a page
// to read and scroll (the bus reads a plain client area as "filler", which a screen reader
// passes over). One whose controls take the focus instead is an unnamed group a reader passes
// over, as they speak for themselves: read as a page, it was named before the first of them,
// and as a named group, with every text it holds.
class ScrollAreaElement final : public QAccessibleWidget {
public:
    explicit ScrollAreaElement(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Document) {}

    QAccessible::Role role() const override {
        return takesFocus() ? QAccessible::Document : QAccessible::Grouping;
    }

    QString text(QAccessible::Text kind) const override {
        const QString own = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && !takesFocus())
            return {};
        if (kind != QAccessible::Name || !own.isEmpty())
            return own;
        for (const QWidget* around = widget()->parentWidget(); around; around = around->parentWidget()) {
            if (!around->accessibleName().isEmpty())
                return around->accessibleName();
            if (around->isWindow())
                return around->windowTitle();
        }
        return own;
    }

private:
    bool takesFocus() const { return (widget()->focusPolicy() & Qt::TabFocus) != 0; }
};

// A scroll area presents its viewport and visible scroll bars as its children, read afresh
// each time and checked against the index asked for.
} // namespace

QAccessibleInterface* interfaceFor(QObject& object) {
    auto* area = qobject_cast<QAbstractScrollArea*>(&object);
    // Views of items, text, scenes and sub-windows keep the interfaces Qt gives them.
    if (area == nullptr || qobject_cast<QAbstractItemView*>(&object) || qobject_cast<QTextEdit*>(&object) ||
        qobject_cast<QPlainTextEdit*>(&object) || qobject_cast<QGraphicsView*>(&object) ||
        qobject_cast<QMdiArea*>(&object))
        return nullptr;
    return new ScrollAreaElement(area);
}

} // namespace tonemoor::ScrollAreaAccessibility
