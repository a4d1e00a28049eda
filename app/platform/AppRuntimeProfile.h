#pragma once

#include "core/base/ContentHash.h"
#include "core/base/PreferenceStore.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

struct WindowSize {
    int width = 0;
    int height = 0;

    bool operator==(const WindowSize&) const = default;
};

// The process environment as the profile reads it: a variable's value, or none when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Where one run of the application keeps its state, worked out from the environment.
struct RuntimeProfile {
    std::optional<std::filesystem::path> testRoot;
    std::filesystem::path supportRoot;
    std::string storageIdentifier;
    std::optional<WindowSize> testWindowSize;
    // The folder holding one file per preference domain.
    std::filesystem::path preferenceFolder;
    // Where the diagnostic attempts are kept in the normal profile: the application's default
    // place for stores, which is not the support root.
    std::filesystem::path defaultStoreFolder;
    // What TONEMOOR_SIMULATED_A50 asks for; honoured only under a test root, so a learner's
    // own program always listens to the real keyboard.
    std::optional<std::string> simulatedA50;

    bool isIsolated() const { return testRoot.has_value(); }
    std::filesystem::path preferenceFile(std::string_view domain) const;

    bool operator==(const RuntimeProfile&) const = default;
};

// The normal profile keeps state in $XDG_DATA_HOME/Tonemoor and the standard preferences; the
// isolated test profile, chosen by an absolute TONEMOOR_TEST_ROOT, keeps everything under that
// folder and its preferences in a domain of their own.
namespace AppRuntimeProfile {

// The application's own preference domain (an installed Linux program has no bundle to name
// one) and the prefix of each test root's domain.
inline constexpr std::string_view fallbackIdentifier = "local.tonemoor.Tonemoor";
inline constexpr std::string_view debugPrefix = "local.tonemoor.Tonemoor.debug.";

// Works the profile out. Creates the test root when one is asked for and throws FileError when
// it cannot be created: the caller must then stop rather than touch the learner's own data.
RuntimeProfile resolve(const EnvironmentLookup& environment);
EnvironmentLookup processEnvironment();

// "WxH" (any case, empty pieces ignored) with W in 760...1800 and H in 520...1200.
std::optional<WindowSize> parseTestWindow(std::string_view text);

// Creates the folder and its parents and returns its path with dot segments removed. The
// path is standardised first, so the folder created is the one returned.
std::filesystem::path createDirectory(const std::filesystem::path& path);

// One two-digit lowercase hexadecimal text per byte of the digest, in order.
std::vector<std::string> hexDigits(const ContentHash::Digest& digest);

// The process's profile, worked out from its environment on first use, once, from any thread;
// a later change of the environment has no effect. Throws as `resolve` does.
const RuntimeProfile& current();
const std::optional<std::filesystem::path>& testRoot();
const std::filesystem::path& supportRoot();
const std::string& storageIdentifier();
const std::optional<WindowSize>& testWindowSize();
bool isIsolated();
// The profile's preference store.
PreferenceStore& defaults();
// The application's standard preference store, the same object as `defaults` in the normal
// profile. The keyboard's MIDI channel lives here in every profile.
PreferenceStore& standardDefaults();

} // namespace AppRuntimeProfile
} // namespace tonemoor
