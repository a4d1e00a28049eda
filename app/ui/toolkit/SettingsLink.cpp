/*
 * Holds one opener for the whole program; setting another replaces it.
 */
#include "app/ui/toolkit/SettingsLink.h"

#include <QObject>
#include <QPointer>

namespace tonemoor::SettingsLink {

namespace {

struct Opener {
    QPointer<QObject> owner;
    std::function<void()> open;
};

Opener& opener() {
    static Opener current;
    return current;
}

} // namespace

void setOpener(QObject& owner, std::function<void()> open) {
    opener() = Opener{&owner, std::move(open)};
}

void open() {
    const Opener& current = opener();
    // The QPointer is null once the owner is destroyed, so its callback is not run after that.
    if (current.owner && current.open)
        current.open();
}

} // namespace tonemoor::SettingsLink
