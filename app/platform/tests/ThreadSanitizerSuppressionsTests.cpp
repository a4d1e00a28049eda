// The suppression file scripts/tsan runs with hides what happens inside libdbus, whose locks the
// sanitiser cannot see, but never a fault of the project's own code that libdbus happens to be
// calling: a data function that libdbus frees, for instance. Each probe makes such a fault in a
// copy of this program started with the file, which must report it.

#include "app/testing/ChildProcess.h"
#include "app/testing/Sandbox.h"
#include "core/base/HappensBefore.h"

#include <dbus/dbus.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace tonemoor {
namespace {

struct Shared {
    int value = 0;
    std::mutex first;
    std::mutex second;
};

// Runs `free` on `shared` from inside libdbus, as it frees a message's data when the message goes.
void freedByLibdbus(Shared& shared, DBusFreeFunction free) {
    dbus_int32_t slot = -1;
    ASSERT_TRUE(dbus_message_allocate_data_slot(&slot));
    DBusMessage* message = dbus_message_new(DBUS_MESSAGE_TYPE_SIGNAL);
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(dbus_message_set_data(message, slot, &shared, free));
    dbus_message_unref(message);
    dbus_message_free_data_slot(&slot);
}

// A write under libdbus's frame that nothing orders after a read on another thread.
void raceUnderLibdbus() {
    Shared shared;
    int seen = 0; // the read lands here, so that it is not optimised away
    // Relaxed, so that the sanitiser sees no ordering between the two threads.
    std::atomic<bool> read = false;
    std::thread reader([&] {
        seen = shared.value;
        read.store(true, std::memory_order_relaxed);
    });
    while (!read.load(std::memory_order_relaxed))
        std::this_thread::yield();
    freedByLibdbus(shared, [](void* data) { static_cast<Shared*>(data)->value = 1; });
    reader.join();
}

// Two locks taken in one order under libdbus's frame and in the other order outside it.
void lockOrderUnderLibdbus() {
    Shared shared;
    freedByLibdbus(shared, [](void* data) {
        auto& locks = *static_cast<Shared*>(data);
        const std::scoped_lock first(locks.first);
        const std::scoped_lock second(locks.second);
    });
    const std::scoped_lock second(shared.second);
    const std::scoped_lock first(shared.first);
}

struct Probe {
    const char* name;
    void (*make)();
    const char* report;
};

const Probe probes[] = {
    {"race", raceUnderLibdbus, "WARNING: ThreadSanitizer: data race"},
    {"lock order", lockOrderUnderLibdbus, "WARNING: ThreadSanitizer: lock-order-inversion"},
};

TEST(ThreadSanitizerSuppressions, AFaultOfTheProjectsOwnCodeUnderLibdbusIsStillReported) {
    if (const char* chosen = std::getenv("TONEMOOR_TSAN_PROBE")) {
        for (const Probe& probe : probes)
            if (probe.name == std::string(chosen))
                probe.make();
        return;
    }
#ifndef TONEMOOR_THREAD_SANITIZER
    GTEST_SKIP() << "only a ThreadSanitizer build reports";
#endif
    const char* source = std::getenv("TONEMOOR_SOURCE_DIR");
    if (!source)
        GTEST_SKIP() << "TONEMOOR_SOURCE_DIR is not set";
    const std::string suppressions = (std::filesystem::path(source) / "tools/tsan-qt.supp").string();
    const testing::Sandbox sandbox;
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.name);
        testing::ChildProcess child(std::filesystem::read_symlink("/proc/self/exe").string(),
                                    {"--gtest_filter=ThreadSanitizerSuppressions.*", "--gtest_color=no"},
                                    sandbox.environment({{"TONEMOOR_TSAN_PROBE", probe.name},
                                                         {"TSAN_OPTIONS", "suppressions=" + suppressions +
                                                                              " second_deadlock_stack=1"}}));
        const auto result = child.waitFor(std::chrono::minutes(5));
        ASSERT_TRUE(result) << "the probe did not end:\n" << child.errorsSoFar();
        // The probe put libdbus on the fault's stacks, and the report came all the same.
        EXPECT_NE(result->errors.find("libdbus-1.so.3"), std::string::npos) << result->errors;
        EXPECT_NE(result->errors.find(probe.report), std::string::npos) << result->errors;
    }
}

} // namespace
} // namespace tonemoor
