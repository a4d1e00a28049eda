#pragma once

// The real program read and pressed over the accessibility bus, as a screen reader reaches it:
// what it shows, element by element, and a press on what it names.

#include "app/testing/AccessibilityBus.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tonemoor::testing {

// What a screen reader walking the window reads of each element it shows: its role, name and
// description.
struct Read {
    std::string role;
    std::string name;
    std::string description;
    BusElement element;
};

inline std::vector<Read> readAll(AccessibilityBus& bus) {
    std::vector<Read> read;
    std::vector<BusElement> pending{bus.root()};
    while (!pending.empty()) {
        const BusElement element = pending.back();
        pending.pop_back();
        // What the window does not show, a screen reader passes over.
        if (!bus.has(element, BusState::showing))
            continue;
        QString name = bus.name(element);
        // A label's name is its text.
        if (name.isEmpty())
            name = bus.text(element).value_or(QString());
        read.push_back({bus.roleName(element).toStdString(), name.toStdString(),
                        bus.description(element).toStdString(), element});
        for (const BusElement& child : bus.children(element))
            pending.push_back(child);
    }
    return read;
}

inline bool named(const std::vector<Read>& read, const std::string& name, const std::string& role = {}) {
    return std::any_of(read.begin(), read.end(),
                       [&](const Read& r) { return r.name == name && (role.empty() || r.role == role); });
}

inline bool described(const std::vector<Read>& read, const std::string& description) {
    return std::any_of(read.begin(), read.end(), [&](const Read& r) { return r.description == description; });
}

// Reads the window until an element it shows answers `wanted`, or a minute has gone by. The
// window may change under a walk, an element going between the call that named it and the
// next: such a walk is read again rather than failing the test.
inline std::optional<Read> waitToRead(AccessibilityBus& bus, const std::function<bool(const Read&)>& wanted) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    do {
        ::testing::TestPartResultArray failures;
        std::vector<Read> read;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            read = readAll(bus);
        }
        if (failures.size() == 0)
            for (const Read& r : read)
                if (wanted(r))
                    return r;
        // Each reading is a walk over the bus; the program gets on meanwhile.
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// Presses the enabled button named `name` once the window shows it.
inline ::testing::AssertionResult pressOnceShown(AccessibilityBus& bus, const std::string& name) {
    const auto button = waitToRead(bus, [&](const Read& r) {
        return r.name == name && r.role == "push button" && bus.has(r.element, BusState::enabled);
    });
    if (!button)
        return ::testing::AssertionFailure() << "\"" << name << "\" never showed";
    return bus.act(button->element, "Press");
}

} // namespace tonemoor::testing
