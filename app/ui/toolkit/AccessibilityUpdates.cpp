#include "app/ui/toolkit/AccessibilityUpdates.h"

#include "app/ui/toolkit/PickerAccessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tonemoor::AccessibilityUpdates {
namespace {

constexpr const char* everyTimeProperty = "tonemoorToldEveryTime";

// What an element's name, description and value last told, while the element lives.
struct Told {
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QVariant> value;
};

std::unordered_map<const QObject*, Told>& told() {
    static std::unordered_map<const QObject*, Told> kept;
    return kept;
}

// The handler installed before this one, if any: the reports go on to it, else to the platform.
QAccessible::UpdateHandler next = nullptr;

void update(QAccessibleEvent* event);

// The control a focus event last named to assistive technology.
QPointer<QObject>& focusTold() {
    static QPointer<QObject> told;
    return told;
}

// A control given the focus before it showed (a screen's primary, as the screen opens) has it
// without the toolkit ever telling assistive technology, whose reader then stays on a control
// that is gone: once the turn's changes are done, the focused control is told if it was not.
void tellUntoldFocus() {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused == focusTold() || !focused->isVisible() || !focused->window()->isActiveWindow())
        return;
    QAccessibleEvent event(focused, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void passOn(QAccessibleEvent* event) {
    if (next) {
        next(event);
        return;
    }
    // Qt has already applied a table's model change to its element before calling a handler;
    // asked again, it would apply it twice. The platform does nothing with it.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    // Qt 6.4 hands a report to the platform's bridge only while no handler is installed, and
    // offers no other way there: the handler steps aside for this one call, and whatever handler
    // was installed (this one, or one installed after it that passed the report on) is back
    // before anything else runs.
    const QAccessible::UpdateHandler installed = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(installed);
}

// What a file panel's controls would have told while the learner typed in its name field.
struct Held {
    QPointer<QObject> object;
    bool name = false;
    bool enablement = false;
};

struct Typing {
    QPointer<QFileDialog> panel;
    std::vector<Held> held;
};

Typing& typing() {
    static Typing kept;
    return kept;
}

Told& toldOf(QObject* object);

// Once the learner has left the panel's name field for another of its controls, each control
// whose changes were held tells where it stands now, once: a reader that keeps what it was told
// would otherwise name a folder or a state that has gone.
void tellHeld() {
    Typing& now = typing();
    QFileDialog* panel = now.panel;
    if (!panel)
        return;
    QWidget* focus = QApplication::focusWidget();
    if (panel->isVisible() && (!focus || focus->window() != panel || qobject_cast<QLineEdit*>(focus)))
        // Still typing, or away in another window for now.
        return;
    const std::vector<Held> waiting = std::move(now.held);
    now = {};
    if (!panel->isVisible())
        return;
    for (const Held& control : waiting) {
        if (!control.object)
            continue;
        if (control.name) {
            QAccessibleEvent event(control.object, QAccessible::NameChanged);
            if (QAccessibleInterface* element = event.accessibleInterface())
                toldOf(control.object).name = element->text(QAccessible::Name);
            passOn(&event);
        }
        if (control.enablement) {
            QAccessible::State enablement;
            enablement.disabled = true;
            QAccessibleStateChangeEvent event(control.object, enablement);
            passOn(&event);
        }
    }
}

// Whether a report of this kind tells a change a reader may do without until it meets the
// control: a new name, value, state, selection or text, or for a window the learner is never
// in, that it shows or hides.
bool postponable(const QAccessibleEvent& event, bool showing) {
    switch (event.type()) {
    case QAccessible::StateChanged: {
        const QAccessible::State changed =
            static_cast<const QAccessibleStateChangeEvent&>(event).changedStates();
        return !changed.focused && !changed.active;
    }
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
        return showing;
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
    case QAccessible::ValueChanged:
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
    case QAccessible::SelectionWithin:
    case QAccessible::TableModelChanged:
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
        return true;
    default:
        return false;
    }
}

// Holds back what a file panel tells beside its name field while the learner types there: each
// key typed makes the panel list, select and name its folders anew and show or hide the field's
// completion list. The look-in picker, the list, the Open button and the completion list told
// a reader three or four changes a key; a reader fallen behind worked through them after the
// panel had closed, asking about controls that were gone, and said nothing of where the focus
// went. The field's own changes, and the focus wherever it goes, are told as ever.
bool holdsBack(QAccessibleEvent* event) {
    auto* widget = qobject_cast<QWidget*>(event->object());
    if (!widget)
        return false;
    QWidget* window = widget->window();
    // The name field's completion list, a popup window that hands the keyboard on to the field:
    // the learner reaches its items with the arrow keys, each told as it takes the focus.
    if (window->windowType() == Qt::Popup) {
        const auto* field = qobject_cast<QLineEdit*>(window->focusProxy());
        return field && qobject_cast<QFileDialog*>(field->window()) && postponable(*event, true);
    }
    auto* panel = qobject_cast<QFileDialog*>(window);
    // While the completion list shows, the keyboard is the list's, and goes on to the field.
    QWidget* keys = QApplication::activePopupWidget() ? QApplication::activePopupWidget()->focusProxy()
                                                      : QApplication::focusWidget();
    auto* field = qobject_cast<QLineEdit*>(keys);
    if (!panel || !field || field->window() != panel || widget == field || widget->isAncestorOf(field) ||
        !postponable(*event, false))
        return false;
    Typing& now = typing();
    if (now.panel != panel)
        now = Typing{panel, {}};
    auto entry = std::find_if(now.held.begin(), now.held.end(),
                              [widget](const Held& control) { return control.object == widget; });
    if (entry == now.held.end())
        entry = now.held.insert(now.held.end(), Held{widget});
    const QAccessible::Event type = event->type();
    entry->name = entry->name || type == QAccessible::NameChanged ||
                  type == QAccessible::DescriptionChanged || type == QAccessible::ValueChanged;
    entry->enablement = entry->enablement ||
                        (type == QAccessible::StateChanged &&
                         static_cast<const QAccessibleStateChangeEvent*>(event)->changedStates().disabled);
    return true;
}

Told& toldOf(QObject* object) {
    auto [entry, added] = told().try_emplace(object);
    if (added)
        QObject::connect(object, &QObject::destroyed, [object] { told().erase(object); });
    return entry->second;
}

// Whether a state change tells only that a control became enabled or disabled.
bool onlyEnablement(const QAccessible::State& changed) {
    QAccessible::State enablement;
    enablement.disabled = true;
    return std::memcmp(&changed, &enablement, sizeof changed) == 0;
}

// Whether `now` is news after `last`, which it then becomes.
template <class T> bool news(std::optional<T>& last, const T& now) {
    if (last == now)
        return false;
    last = now;
    return true;
}

void update(QAccessibleEvent* event) {
    const QAccessible::Event type = event->type();
    QObject* object = event->object();
    if (holdsBack(event))
        return;
    if (type == QAccessible::Focus)
        focusTold() = object;
    // A text field tells where its caret and selection are as it takes the focus, before Qt
    // tells the focus: a screen reader took the caret's move for the focus arriving, silently,
    // and then had nothing new to say of the focus. Until the focus is told they are no news;
    // the reader reads the field as it meets it.
    if ((type == QAccessible::TextCaretMoved || type == QAccessible::TextSelectionChanged) && object &&
        object != focusTold() && object == QApplication::focusWidget())
        return;
    QAccessibleInterface* element =
        object && !object->property(everyTimeProperty).toBool() ? event->accessibleInterface() : nullptr;
    // A screen reader speaks the name and description of what takes the focus: told then, they
    // are no news after it (a button named as it shows, given the focus as its lesson opens).
    if (element && type == QAccessible::Focus && event->child() < 0) {
        Told& last = toldOf(object);
        last.name = element->text(QAccessible::Name);
        last.description = element->text(QAccessible::Description);
    }
    if (element && (type == QAccessible::NameChanged || type == QAccessible::DescriptionChanged)) {
        // A control off screen (a screen being built, a card's hidden buttons) tells a reader
        // nothing by its new name: the reader reads the name once the control shows. Sent, each
        // such change swells the reader's queue as a screen opens, until it drops the screen's
        // announcements with the rest.
        if (const auto* widget = qobject_cast<const QWidget*>(object); widget && !widget->isVisible())
            return;
        const bool name = type == QAccessible::NameChanged;
        Told& last = toldOf(object);
        if (!news(name ? last.name : last.description,
                  element->text(name ? QAccessible::Name : QAccessible::Description)))
            return;
    }
    // A list off screen (a closed picker's, a screen's being built) tells a reader nothing by its
    // selection: the reader reads the choice from the picker, and a list's selection once the
    // list shows. Sent, each item's change swells the reader's queue as a screen with pickers
    // opens, and the reader drops the screen's announcements with the rest. The same holds for
    // the text of a control off screen (a picker set as a lesson's layout row is built): the
    // reader reads it once it meets the control.
    if (type == QAccessible::Selection || type == QAccessible::SelectionAdd ||
        type == QAccessible::SelectionRemove || type == QAccessible::SelectionWithin ||
        type == QAccessible::TextUpdated || type == QAccessible::TextInserted ||
        type == QAccessible::TextRemoved)
        if (const auto* widget = qobject_cast<const QWidget*>(object); widget && !widget->isVisible())
            return;
    // A control the learner cannot be on (hidden, or never taking the focus: a label, a frame, a
    // scroll bar) tells a reader nothing by being enabled or disabled. Qt tells it for every
    // widget under one that changes, so a sheet covered by a file panel and uncovered again, or
    // a page put under a lesson, sends hundreds; the reader takes that for a flood and drops
    // what follows, the outcome the learner waits for among it.
    if (type == QAccessible::StateChanged)
        if (const auto* widget = qobject_cast<const QWidget*>(object);
            widget && (!widget->isVisible() || widget->focusPolicy() == Qt::NoFocus) &&
            onlyEnablement(static_cast<const QAccessibleStateChangeEvent*>(event)->changedStates()))
            return;
    // The platform names a picker by its choice, so the bridge tells a new choice as a new name;
    // a picker named by its title tells its choice as a change of its text instead, and its
    // name, unchanged, is not said again. Qt reports each new choice so, also one made while
    // the picker's signals are blocked.
    if (element && type == QAccessible::ValueChanged && element->role() == QAccessible::ComboBox) {
        if (auto* box = qobject_cast<QComboBox*>(object))
            PickerAccessibility::tellChoice(*box);
        if (element->text(QAccessible::Name) != element->text(QAccessible::Value))
            return;
    }
    // A slider that reads as the screen shows it (a bar, a percentage) moves under a value it
    // still says: what it says is the news, not each step of the position under it.
    if (element && type == QAccessible::ValueChanged) {
        if (QAccessibleValueInterface* value = element->valueInterface())
            if (!news(toldOf(object).value, value->currentValue()))
                return;
    }
    passOn(event);
}

} // namespace

void install() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        next = QAccessible::installUpdateHandler(update);
        if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
            QObject::connect(application, &QApplication::focusChanged, application, [] {
                tellHeld();
                QMetaObject::invokeMethod(qApp, tellUntoldFocus, Qt::QueuedConnection);
            });
    });
}

void valueReads(QObject& object, const QVariant& value) {
    toldOf(&object).value = value;
}

void tellEveryTime(QObject& object) {
    object.setProperty(everyTimeProperty, true);
}

} // namespace tonemoor::AccessibilityUpdates
