#pragma once

// A screen reader's registry that listens for keys, on the program's own accessibility bus, for
// the tests of keys met while a reader listens.

#include "app/testing/AccessibilityBus.h"
#include "app/testing/DesktopInput.h"
#include "app/ui/KeyboardNavigation.h"
#include "app/ui/toolkit/ProgramAccessibility.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tonemoor::testing {

// With the program's one set-up of assistive technology and Return pressing the focused button,
// as in the program; nothing when the bus is not there.
inline std::unique_ptr<AccessibilityBus> readerListening() {
    ProgramAccessibility::install();
    KeyboardNavigation::followReturnOnButtons();
    auto bus = std::make_unique<AccessibilityBus>();
    EXPECT_TRUE(bus->ready());
    if (!bus->ready())
        return nullptr;
    bus->listen();
    return bus;
}

// Everything the server has made so far handled, the keys held for the reader among it too.
inline void handled(DesktopInput& input, AccessibilityBus& bus, QWidget& window) {
    input.deliver(*window.windowHandle());
    bus.waitForKeys();
    QCoreApplication::processEvents();
}

} // namespace tonemoor::testing
