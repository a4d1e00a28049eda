#include "app/practice/engine/AlsaOutput.h"
#include "app/practice/engine/MacAudioCheck.h"
#include "app/practice/engine/MacOutputRoute.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tonemoor {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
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

TEST(NoOutputDevice, WithoutASoundServerThereIsNoSinkName) {
    const ScopedEnvironment server("PULSE_SERVER", "unix:/nonexistent/tonemoor/native");
    EXPECT_EQ(MacOutputRoute::defaultSinkName(), std::nullopt);
}

} // namespace
} // namespace tonemoor
