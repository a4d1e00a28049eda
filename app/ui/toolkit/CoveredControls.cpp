/*
 * Wraps Qt's accessibility element of a control so that reads pass through, while presses, edits,
 * selections and value changes go on only if the control can be reached at that moment. An
 * application-wide event filter marks blocked windows with a dynamic property, outOfReach()
 * combines that mark with the control's enabled state, and the wrapper asks it before each such
 * change. watchBlocking() has to run before a modal window opens, because a block that began
 * earlier leaves no mark. Qt's element is held by its cache id, so a wrapper that outlives it
 * answers with empty values.
 */
#include "app/ui/toolkit/CoveredControls.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <mutex>
#include <utility>

namespace tonemoor::CoveredControls {
namespace {

// Set on the window, not on its controls. A window that was never blocked has no such property,
// and the invalid variant read for it converts to false, which means reachable.
constexpr const char* blockedProperty = "tonemoorBlockedByModal";

// Ties each interface class to the kind that Qt's interface_cast() expects, so that as() cannot
// ask for one kind and cast to another. The general template has no body: an interface without a
// specialisation below fails the build.
template <class Interface> constexpr QAccessible::InterfaceType kindOf();
template <> constexpr QAccessible::InterfaceType kindOf<QAccessibleActionInterface>() {
    return QAccessible::ActionInterface;
}
template <> constexpr QAccessible::InterfaceType kindOf<QAccessibleTextInterface>() {
    return QAccessible::TextInterface;
}
template <> constexpr QAccessible::InterfaceType kindOf<QAccessibleEditableTextInterface>() {
    return QAccessible::EditableTextInterface;
}
template <> constexpr QAccessible::InterfaceType kindOf<QAccessibleValueInterface>() {
    return QAccessible::ValueInterface;
}

// Qt's own interface for a control, presented as it is but for the changes it would make while
// the control is out of reach, which it refuses. Qt's interface stays in the accessibility cache
// under an id of its own, and goes with this one.
class GuardedControl final : public QAccessibleInterface,
                             public QAccessibleActionInterface,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface,
                             public QAccessibleValueInterface {
public:
    // Only the id is kept, never the pointer to Qt's element, because the cache can drop that
    // element while this object still exists.
    GuardedControl(QWidget& control, QAccessibleInterface& qt)
        : control_(&control), qtId_(QAccessible::uniqueId(&qt)) {}
    // The cache owns Qt's element, so it is released by id. A plain delete would leave the cache
    // with an entry pointing at freed memory.
    ~GuardedControl() override { QAccessible::deleteAccessibleInterface(qtId_); }

    // Two lifetimes are checked: the control may have been destroyed, which clears control_, and
    // Qt's element may have left the cache.
    bool isValid() const override { return control_ && qt() && qt()->isValid(); }
    QObject* object() const override { return control_; }
    QWindow* window() const override { return qt() ? qt()->window() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        return qt() ? qt()->relations(match) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    }
    QAccessibleInterface* focusChild() const override { return qt() ? qt()->focusChild() : nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override {
        return qt() ? qt()->childAt(x, y) : nullptr;
    }
    QAccessibleInterface* parent() const override { return qt() ? qt()->parent() : nullptr; }
    QAccessibleInterface* child(int index) const override { return qt() ? qt()->child(index) : nullptr; }
    int childCount() const override { return qt() ? qt()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return qt() ? qt()->indexOfChild(child) : -1;
    }
    QString text(QAccessible::Text kind) const override { return qt() ? qt()->text(kind) : QString(); }
    // A refused change is dropped silently, since the call has no result in which to report it.
    void setText(QAccessible::Text kind, const QString& text) override {
        if (reachable())
            qt()->setText(kind, text);
    }
    QRect rect() const override { return qt() ? qt()->rect() : QRect(); }
    QAccessible::Role role() const override { return qt() ? qt()->role() : QAccessible::NoRole; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!qt()) {
            // Agrees with isValid(): with Qt's element gone, there is no role, name or geometry
            // left to describe.
            state.invalid = true;
            return state;
        }
        state = qt()->state();
        // What the learner cannot reach reads as unavailable, as a disabled control does.
        if (!reachable())
            state.disabled = true;
        return state;
    }
    QColor foregroundColor() const override { return qt() ? qt()->foregroundColor() : QColor(); }
    QColor backgroundColor() const override { return qt() ? qt()->backgroundColor() : QColor(); }
    void virtual_hook(int id, void* data) override {
        if (qt())
            qt()->virtual_hook(id, data);
    }

    // Offers what Qt's interface offers, through this one where it can change the control.
    void* interface_cast(QAccessible::InterfaceType kind) override {
        // Qt's element is asked first because this class implements all four interfaces whatever
        // the control is. A plain button, for example, has no text interface, and without this
        // test it would appear to hold editable text and a value.
        void* offered = qt() ? qt()->interface_cast(kind) : nullptr;
        if (offered == nullptr)
            return nullptr;
        switch (kind) {
        case QAccessible::ActionInterface:
            // The cast to the exact base matters because the result travels as void*. Each base
            // sits at its own address inside this object, and the receiver casts straight back to
            // the interface it asked for.
            return static_cast<QAccessibleActionInterface*>(this);
        case QAccessible::TextInterface:
            return static_cast<QAccessibleTextInterface*>(this);
        case QAccessible::EditableTextInterface:
            return static_cast<QAccessibleEditableTextInterface*>(this);
        case QAccessible::ValueInterface:
            return static_cast<QAccessibleValueInterface*>(this);
        default:
            // Other kinds go out as Qt's own pointer, so their calls do not pass through this
            // class. Routing another kind through change() takes a base class, a kindOf()
            // specialisation and a case here.
            return offered;
        }
    }

    // Actions.
    QStringList actionNames() const override { return ask(&QAccessibleActionInterface::actionNames); }
    QString localizedActionName(const QString& name) const override {
        return ask(&QAccessibleActionInterface::localizedActionName, name);
    }
    QString localizedActionDescription(const QString& name) const override {
        return ask(&QAccessibleActionInterface::localizedActionDescription, name);
    }
    void doAction(const QString& name) override { change(&QAccessibleActionInterface::doAction, name); }
    QStringList keyBindingsForAction(const QString& name) const override {
        return ask(&QAccessibleActionInterface::keyBindingsForAction, name);
    }

    // Text: read as Qt reads it; the caret and the selection move only within reach.
    void selection(int index, int* start, int* end) const override {
        // The result comes back through the pointers, so ask() is used with a void result. If Qt's
        // element is gone, start and end keep whatever the caller put in them.
        ask(&QAccessibleTextInterface::selection, index, start, end);
    }
    int selectionCount() const override { return ask(&QAccessibleTextInterface::selectionCount); }
    void addSelection(int start, int end) override {
        change(&QAccessibleTextInterface::addSelection, start, end);
    }
    void removeSelection(int index) override { change(&QAccessibleTextInterface::removeSelection, index); }
    void setSelection(int index, int start, int end) override {
        change(&QAccessibleTextInterface::setSelection, index, start, end);
    }
    int cursorPosition() const override { return ask(&QAccessibleTextInterface::cursorPosition); }
    void setCursorPosition(int position) override {
        change(&QAccessibleTextInterface::setCursorPosition, position);
    }
    QString text(int start, int end) const override {
        return ask(static_cast<QString (QAccessibleTextInterface::*)(int, int) const>(
                       &QAccessibleTextInterface::text),
                   start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                             int* end) const override {
        return ask(&QAccessibleTextInterface::textBeforeOffset, offset, boundary, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                            int* end) const override {
        return ask(&QAccessibleTextInterface::textAfterOffset, offset, boundary, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override {
        return ask(&QAccessibleTextInterface::textAtOffset, offset, boundary, start, end);
    }
    int characterCount() const override { return ask(&QAccessibleTextInterface::characterCount); }
    QRect characterRect(int offset) const override {
        return ask(&QAccessibleTextInterface::characterRect, offset);
    }
    int offsetAtPoint(const QPoint& point) const override {
        return ask(&QAccessibleTextInterface::offsetAtPoint, point);
    }
    void scrollToSubstring(int start, int end) override {
        if (auto* text = as<QAccessibleTextInterface>())
            text->scrollToSubstring(start, end);
    }
    QString attributes(int offset, int* start, int* end) const override {
        return ask(&QAccessibleTextInterface::attributes, offset, start, end);
    }

    // Editing.
    void deleteText(int start, int end) override {
        change(&QAccessibleEditableTextInterface::deleteText, start, end);
    }
    void insertText(int offset, const QString& text) override {
        change(&QAccessibleEditableTextInterface::insertText, offset, text);
    }
    void replaceText(int start, int end, const QString& text) override {
        change(&QAccessibleEditableTextInterface::replaceText, start, end, text);
    }

    // Values.
    QVariant currentValue() const override { return ask(&QAccessibleValueInterface::currentValue); }
    void setCurrentValue(const QVariant& value) override {
        change(&QAccessibleValueInterface::setCurrentValue, value);
    }
    QVariant maximumValue() const override { return ask(&QAccessibleValueInterface::maximumValue); }
    QVariant minimumValue() const override { return ask(&QAccessibleValueInterface::minimumValue); }
    QVariant minimumStepSize() const override { return ask(&QAccessibleValueInterface::minimumStepSize); }

private:
    // Looked up on each use: the cache may have let Qt's interface go as the control went.
    QAccessibleInterface* qt() const { return QAccessible::accessibleInterface(qtId_); }
    // control_ is tested first because outOfReach() takes a reference. The answer is worked out on
    // each call and not stored, so a sheet that opens or closes between two requests counts at
    // once.
    bool reachable() const { return control_ && qt() && !outOfReach(*control_); }

    // Null when Qt's element is gone or does not offer the interface. The pointer is for immediate
    // use only, as it belongs to an element that the cache may drop later.
    template <class Interface> Interface* as() const {
        QAccessibleInterface* qt = this->qt();
        return qt ? static_cast<Interface*>(qt->interface_cast(kindOf<Interface>())) : nullptr;
    }
    // Forwards a const read to Qt's element. The member's parameters and the call's arguments are
    // deduced as separate packs because they differ in type: an offset is int in the signature but
    // int& as passed, and one shared pack would not compile. Without a target the result is a
    // default value: an empty string, 0, an empty rectangle or an invalid variant, and simply
    // nothing for void.
    template <class Interface, class Result, class... Parameters, class... Arguments>
    Result ask(Result (Interface::*read)(Parameters...) const, Arguments&&... arguments) const {
        Interface* target = as<Interface>();
        if (target == nullptr)
            return Result();
        return (target->*read)(std::forward<Arguments>(arguments)...);
    }
    // The gate for actions, caret, selection, text and value changes: it takes void members that
    // are not const and calls them only within reach. A new method that changes the control
    // belongs here and not in as(), which makes no such check.
    template <class Interface, class... Parameters, class... Arguments>
    void change(void (Interface::*make)(Parameters...), Arguments&&... arguments) {
        Interface* target = as<Interface>();
        if (target != nullptr && reachable())
            (target->*make)(std::forward<Arguments>(arguments)...);
    }

    // Clears itself when the widget is destroyed, which can happen before this element is
    // released.
    QPointer<QWidget> control_;
    QAccessible::Id qtId_;
};

// Keeps track of the windows a modal window blocks. (Qt itself closes the popups open as a
// modal window shows, and a picker's list as the picker is disabled.)
class BlockWatcher final : public QObject {
public:
    using QObject::QObject;

    // Sees the events of all objects in the application, so the cheap type test comes first, and
    // isWidgetType() must precede the cast. A prompt that opens stores true on the window behind
    // it; when it closes, the unblock event passes the same test with blocked false and stores
    // that. Only windows are marked, since that is where outOfReach() looks.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool blocked = event->type() == QEvent::WindowBlocked;
        if ((blocked || event->type() == QEvent::WindowUnblocked) && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            watched->setProperty(blockedProperty, blocked);
        // The event goes on to its receiver; this filter only observes.
        return false;
    }
};

} // namespace

// May be called repeatedly, as only the first call installs the filter. The application object
// must exist by then, because the watcher is installed on it and owned by it.
void watchBlocking() {
    static std::once_flag installed;
    std::call_once(installed, [] { qApp->installEventFilter(new BlockWatcher(qApp)); });
}

// The casts accept subclasses too, so the slider test also covers scroll bars and dials. The text
// field inside a spin box is a line edit and is matched in its own right.
bool guards(const QObject& object) {
    return qobject_cast<const QAbstractButton*>(&object) || qobject_cast<const QComboBox*>(&object) ||
           qobject_cast<const QLineEdit*>(&object) || qobject_cast<const QAbstractSpinBox*>(&object) ||
           qobject_cast<const QAbstractSlider*>(&object);
}

// Makes a new wrapper on each call and keeps no record of it, so ownership passes to the caller.
QAccessibleInterface* guard(QWidget& control, QAccessibleInterface& element) {
    return new GuardedControl(control, element);
}

// A widget inside a disabled parent is itself not enabled, so disabling a page puts its controls
// out of reach as well. The window is looked up at each call, so a control moved to another window
// follows that window's mark.
bool outOfReach(const QWidget& widget) {
    const QWidget* window = widget.window();
    return !widget.isEnabled() || (window != nullptr && window->property(blockedProperty).toBool());
}

} // namespace tonemoor::CoveredControls
