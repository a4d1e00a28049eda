#include "app/ui/toolkit/ProgramAccessibility.h"

#include "app/ui/toolkit/AccessibilityUpdates.h"
#include "app/ui/toolkit/CoveredControls.h"
#include "app/ui/toolkit/CurrentItem.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/KeyboardMenu.h"
#include "app/ui/toolkit/PickerAccessibility.h"
#include "app/ui/toolkit/Popover.h"
#include "app/ui/toolkit/ReaderKeys.h"
#include "app/ui/toolkit/ScrollAreaAccessibility.h"
#include "app/ui/toolkit/SliderAccessibility.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QStackedWidget>
#include <QWidget>

#include <mutex>
#include <utility>

namespace tonemoor::ProgramAccessibility {
namespace {

// A window of its own made of a plain widget (the Settings window) reads as a frame named by
// its title, as the main window does; Qt presents it as a plain area, which the bus reads as
// "filler".
QAccessibleInterface* windowElement(QObject& object) {
    auto* window = qobject_cast<QWidget*>(&object);
    if (!window || !window->isWindow() || window->windowType() != Qt::Window)
        return nullptr;
    // Only a plain widget of ours: the toolkit's own kinds (a view, a dialog) keep their elements.
    const QMetaObject* kind = window->metaObject();
    while (kind && !QByteArray(kind->className()).startsWith('Q'))
        kind = kind->superClass();
    if (kind != &QWidget::staticMetaObject)
        return nullptr;
    return new QAccessibleWidget(window, QAccessible::Window);
}

// A stack of pages reads as a plain group: Qt presents it as a "layered pane", which a screen
// reader names, unnamed as it is, before the first control reached on a page (twice where
// stacks nest). An unnamed group it passes over, as the page it shows speaks for itself.
QAccessibleInterface* stackElement(QObject& object) {
    auto* stack = qobject_cast<QStackedWidget*>(&object);
    if (!stack || !stack->accessibleName().isEmpty())
        return nullptr;
    return new QAccessibleWidget(stack, QAccessible::Grouping);
}

// The elements of our own, each for objects of its kind (no object is of two kinds); none: Qt's.
QAccessibleInterface* ownElement(QObject& object) {
    for (QAccessibleInterface* (*made)(QObject&) :
         {&PickerAccessibility::interfaceFor, &SliderAccessibility::interfaceFor, &CurrentItem::interfaceFor,
          &KeyboardMenu::interfaceFor, &ScrollAreaAccessibility::interfaceFor,
          &Popover::accessibleInterfaceFor, &Disclosure::accessibleInterfaceFor, &windowElement,
          &stackElement})
        if (QAccessibleInterface* element = made(object))
            return element;
    return nullptr;
}

// The control whose element is being made without the guard, while the factory asks for it.
QObject* makingUnguarded = nullptr;

// One factory for every element the program presents in its own way: a control's element, ours
// or Qt's, is made first and then guarded, whatever other factories are installed.
QAccessibleInterface* factory(const QString&, QObject* object) {
    if (object == nullptr)
        return nullptr;
    if (object == makingUnguarded || !object->isWidgetType() || !CoveredControls::guards(*object))
        return ownElement(*object);
    QObject* outer = std::exchange(makingUnguarded, object);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(object);
    makingUnguarded = outer;
    return element ? CoveredControls::guard(*static_cast<QWidget*>(object), *element) : nullptr;
}

} // namespace

void install() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        AccessibilityUpdates::install();
        CoveredControls::watchBlocking();
        ReaderKeys::install();
        QAccessible::installFactory(factory);
        // An element Qt made for the application before goes; the next one asked for lists the
        // open popovers.
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(qApp))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    });
}

} // namespace tonemoor::ProgramAccessibility
