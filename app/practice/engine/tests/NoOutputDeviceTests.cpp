/*
 * Checks what happens when sound cannot be played: a device that does not exist, a stream whose
 * clock has not settled in the time allowed, and a sound server that is not there. The first and
 * last show up as empty values or a message, while a failed start throws AudioOutputError.
 */
#include "app/practice/engine/AlsaOutput.h"
#include "app/practice/engine/MacAudioCheck.h"
#include "app/practice/engine/MacOutputRoute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace tonemoor {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. The
    // name is kept only as a pointer, so the caller's string must outlive this object.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    // A variable that was unset before is removed again, since an empty value would not be the
    // same thing.
    ~ScopedEnvironment() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(NoOutputDevice, AnAlsaDeviceThatDoesNotExistGivesTheNoOutputPath) {
    AlsaOutput missing("tonemoor_no_such_device");
    EXPECT_FALSE(missing.format());

    MacAudioCheck check(std::make_unique<AlsaOutput>("tonemoor_no_such_device"));
    EXPECT_EQ(check.errorMessage(), "No computer audio output is available.");
    check.playTestTone(); // nothing to play, and nothing fails
    EXPECT_EQ(check.errorMessage(), "No computer audio output is available.");
}

// Counts what the output asks of it.
struct CountingRenderer final : OutputRenderer {
    std::atomic<int> renders{0};
    void render(float* const* channels, std::int64_t frames, HostTime) noexcept override {
        ++renders;
        for (int c = 0; c < 2; ++c)
            std::fill_n(channels[c], frames, 0.0f);
    }
    void service() noexcept override {}
};

TEST(NoOutputDevice, AStreamWhoseClockHasNotSettledIsAFailedStart) {
    // ALSA's discarding device opens anywhere; no stream settles within no time at all.
    AlsaOutput output("null", 512, std::chrono::milliseconds(0));
    // Having a format shows that the device itself opened, so the exception below comes from the
    // wait of 0 ms for a steady clock.
    ASSERT_TRUE(output.format());
    CountingRenderer renderer;
    try {
        output.start(renderer);
        ADD_FAILURE() << "a start that never settled was reported as a success";
    } catch (const AudioOutputError& error) {
        EXPECT_EQ(error.description(), "The audio output \"null\" did not start playing steadily.");
    }
    EXPECT_FALSE(output.isRunning());
    // The start gives up before asking the renderer for a single frame.
    EXPECT_EQ(renderer.renders, 0);
}

TEST(NoOutputDevice, WithoutASoundServerThereIsNoSinkName) {
    const ScopedEnvironment server("PULSE_SERVER", "unix:/nonexistent/tonemoor/native");
    EXPECT_EQ(MacOutputRoute::defaultSinkName(), std::nullopt);
}

} // namespace
} // namespace tonemoor
