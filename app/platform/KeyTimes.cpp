/*
 * Supplies the clock for input timing: the one given through useClock, else a GuiClock made on
 * first use and found again by its object name among the application's direct children.
 */
#include "app/platform/KeyTimes.h"

#include "app/platform/GuiClock.h"
#include "core/base/Clock.h"
#include "core/base/SystemClock.h"

#include <QCoreApplication>

namespace tonemoor::KeyTimes {

namespace {

constexpr const char* clockName = "input-clock";

Clock* given = nullptr;

} // namespace

void useClock(Clock* clock) {
    given = clock;
}

Clock& clock() {
    if (given)
        return *given;
    QCoreApplication* application = QCoreApplication::instance();
    auto* own = application->findChild<GuiClock*>(clockName, Qt::FindDirectChildrenOnly);
    if (!own) {
        // Owned by the application, so it goes with it.
        own = new GuiClock(application);
        own->setObjectName(clockName);
    }
    return *own;
}

std::uint32_t milliseconds() {
    // Reads the system clock directly, so no application object or GuiClock is needed. The 32-bit
    // value wraps after about 49.7 days: 4,294,967,301 ms becomes 5.
    const HostTime now = given ? given->hostTime() : SystemClock::currentHostTime();
    return static_cast<std::uint32_t>(now / 1'000'000);
}

} // namespace tonemoor::KeyTimes
