#include "app/ui/toolkit/AccessibilityUpdates.h"

#include <QAccessible>
#include <QObject>
#include <QString>

#include <mutex>
#include <optional>
#include <unordered_map>

namespace tonemoor::AccessibilityUpdates {
namespace {

constexpr const char* everyTimeProperty = "tonemoorToldEveryTime";

// What an element's name and description last told, while the element lives.
struct Told {
    std::optional<QString> name;
    std::optional<QString> description;
};

std::unordered_map<const QObject*, Told>& told() {
    static std::unordered_map<const QObject*, Told> kept;
    return kept;
}

// The handler installed before this one, if any: the reports go on to it, else to the platform.
QAccessible::UpdateHandler next = nullptr;

void update(QAccessibleEvent* event);

void passOn(QAccessibleEvent* event) {
    if (next) {
        next(event);
        return;
    }
    // Qt has already applied a table's model change to its element before calling a handler;
    // asked again, it would apply it twice. The platform does nothing with it.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(update);
}

void update(QAccessibleEvent* event) {
    const QAccessible::Event type = event->type();
    QObject* object = event->object();
    if ((type == QAccessible::NameChanged || type == QAccessible::DescriptionChanged) && object &&
        !object->property(everyTimeProperty).toBool()) {
        if (QAccessibleInterface* element = event->accessibleInterface()) {
            const bool name = type == QAccessible::NameChanged;
            const QString now = element->text(name ? QAccessible::Name : QAccessible::Description);
            auto [entry, added] = told().try_emplace(object);
            if (added)
                QObject::connect(object, &QObject::destroyed, [object] { told().erase(object); });
            std::optional<QString>& last = name ? entry->second.name : entry->second.description;
            if (last == now)
                return;
            last = now;
        }
    }
    passOn(event);
}

} // namespace

void install() {
    static std::once_flag installed;
    std::call_once(installed, [] { next = QAccessible::installUpdateHandler(update); });
}

void tellEveryTime(QObject& object) {
    object.setProperty(everyTimeProperty, true);
}

} // namespace tonemoor::AccessibilityUpdates
