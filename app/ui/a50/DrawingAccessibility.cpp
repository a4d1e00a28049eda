/*
 * Decides how a widget appears to screen readers: left out, read as one named element, or
 * described by an interface the caller supplies. The choice is kept in dynamic properties on the
 * widget itself, and a factory registered with Qt reads them when an interface is asked for. Each
 * entry point stores what its mode needs, then sets the mode, which also discards a cached
 * interface of another mode.
 */
#include "app/ui/a50/DrawingAccessibility.h"

#include "app/ui/toolkit/AccessibleText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace tonemoor::DrawingAccessibility {

namespace {

constexpr const char* modeProperty = "tonemoorAccessibility";
constexpr const char* nameProperty = "tonemoorAccessibleName";
constexpr const char* makerProperty = "tonemoorAccessibleMaker";
constexpr const char* madeProperty = "tonemoorAccessibleMade"; // the mode of the interface made

// Starts at 1 because an unset property reads as 0, which stands for a widget that chose no mode.
enum Mode { hidden = 1, combined, custom };

class HiddenPicture final : public QAccessibleWidget {
public:
    explicit HiddenPicture(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QAccessible::State state() const override {
        QAccessible::State result = QAccessibleWidget::state();
        result.invisible = true;
        result.focusable = false;
        return result;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
};

// Reports no children, so the widget's parts are not read separately. The name is looked up on
// each query, so combining again with a new name needs no new interface.
class CombinedElement final : public QAccessibleWidget {
public:
    explicit CombinedElement(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return widget()->property(nameProperty).toString();
        return QAccessibleWidget::text(kind);
    }
};

// Returning null leaves the object to Qt's other factories and its defaults.
QAccessibleInterface* factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const int mode = object->property(modeProperty).toInt();
    if (mode != 0)
        object->setProperty(madeProperty, mode);
    switch (mode) {
    case hidden:
        return new HiddenPicture(widget);
    case combined:
        return new CombinedElement(widget);
    case custom:
        return reinterpret_cast<InterfaceMaker>(object->property(makerProperty).value<quintptr>())(widget);
    default:
        return nullptr;
    }
}

void installFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

// Records the mode, and drops an interface made before the widget chose it (a widget that
// announced a change of name while being built, for one), so the next query makes the right one.
void setMode(QWidget* widget, Mode mode) {
    installFactory();
    widget->setProperty(modeProperty, static_cast<int>(mode));
    // The query itself may run the factory, which then records the new mode, so a fresh interface
    // is kept. One made earlier by default left the record at 0: for combined, 0 differs from 2
    // and it is dropped.
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(widget);
    if (current && widget->property(madeProperty).toInt() != mode)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
}

} // namespace

void hide(QWidget* widget) {
    setMode(widget, hidden);
}

void combine(QWidget* widget, const QString& name) {
    widget->setProperty(nameProperty, name);
    setMode(widget, combined);
    // Also the widget's own name, which tells readers when it changes.
    AccessibleText::setName(*widget, name);
}

void present(QWidget* widget, InterfaceMaker maker) {
    // Stored before the mode is set, because setMode can run the factory at once and that calls
    // this pointer.
    widget->setProperty(makerProperty, QVariant::fromValue(reinterpret_cast<quintptr>(maker)));
    setMode(widget, custom);
}

} // namespace tonemoor::DrawingAccessibility
