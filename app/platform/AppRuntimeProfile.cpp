/*
 * Turns environment variables into the folders, identifiers and window size of one run, and opens
 * the preference files that belong to it. `resolve` does the work from any lookup function;
 * `current` calls it with the real environment and keeps the result, which the accessors and both
 * preference stores then read. The variables must therefore be set before the first of these
 * calls. A usable test root switches the run to a support folder and preference domain of its own.
 */
#include "app/platform/AppRuntimeProfile.h"

#include "core/base/FilePreferenceStore.h"
#include "core/base/Files.h"

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace tonemoor {

namespace fs = std::filesystem;

fs::path RuntimeProfile::preferenceFile(std::string_view domain) const {
    // The ending is added as text because a domain contains dots: replacing the extension of
    // "local.tonemoor.Tonemoor" would cut off its last part.
    return preferenceFolder / (std::string(domain) + ".json");
}

namespace AppRuntimeProfile {

namespace {

constexpr WindowSize smallestTestWindow{760, 520};
constexpr WindowSize largestTestWindow{1800, 1200};

// An empty HOME counts as unset. Throws when neither source names a folder.
fs::path homeFolder(const EnvironmentLookup& environment) {
    if (auto home = environment("HOME"); home && !home->empty())
        return *home;
    // The password database answers when a service starts the program without HOME.
    std::vector<char> buffer(16384);
    // The texts in `entry` lie inside `buffer`, so the folder is copied into the returned path
    // before the buffer goes away.
    passwd entry{};
    passwd* found = nullptr;
    // The call also returns 0 when the user has no entry; only a null `found` tells that case
    // apart.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0')
        return found->pw_dir;
    throw Error("Tonemoor cannot find the home folder: set HOME, or XDG_DATA_HOME and XDG_CONFIG_HOME.");
}

// An XDG base folder: the variable when it holds an absolute path, else
// the default under the home folder.
fs::path xdgFolder(const EnvironmentLookup& environment, const std::string& variable, const char* fallback) {
    // The home folder is looked up only when this value is unusable, so a run with both XDG
    // variables set needs no home.
    if (auto value = environment(variable); value && value->starts_with('/'))
        return fs::path(*value).lexically_normal();
    return (homeFolder(environment) / fallback).lexically_normal();
}

// An optional sign, then decimal digits and nothing else.
std::optional<int> decimal(std::string_view text) {
    const bool negative = text.starts_with('-');
    // The sign is taken off first because `from_chars` does not accept a plus. Only one is
    // removed, so "+-5" fails the digit check.
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int value = 0;
    // Digits too large for an int end here.
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
        return std::nullopt;
    return negative ? -value : value;
}

std::string withoutTrailingSeparator(const fs::path& path) {
    std::string text = path.string();
    // Stops at one character so that the root folder stays "/".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::optional<WindowSize> parseTestWindow(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // "800x600" gives "800" from 0 to 3, then "600" from 4 to 7; the next start is 8, past the
    // size of 7, and the loop ends. Empty pieces are skipped, so "x800x600" gives the same two.
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != 'x' && text[end] != 'X')
            ++end;
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (pieces.size() != 2)
        return std::nullopt;
    const auto width = decimal(pieces[0]);
    const auto height = decimal(pieces[1]);
    if (!width || !height)
        return std::nullopt;
    if (*width < smallestTestWindow.width || *width > largestTestWindow.width ||
        *height < smallestTestWindow.height || *height > largestTestWindow.height)
        return std::nullopt;
    return WindowSize{*width, *height};
}

fs::path createDirectory(const fs::path& path) {
    // Normalising keeps a final slash: "/tmp/a/../b/" becomes "/tmp/b/", then "/tmp/b". The test
    // root's text is hashed in `resolve`, so both spellings must end up equal to share one
    // preference domain.
    const fs::path standardised = fs::path(withoutTrailingSeparator(path.lexically_normal()));
    Files::makeFolders(standardised);
    return standardised;
}

std::vector<std::string> hexDigits(const ContentHash::Digest& digest) {
    return ContentHash::hexByteStrings(digest);
}

RuntimeProfile resolve(const EnvironmentLookup& environment) {
    RuntimeProfile profile;
    if (auto root = environment("TONEMOOR_TEST_ROOT"); root && root->starts_with('/'))
        profile.testRoot = createDirectory(*root);

    // Worked out in both profiles, so a missing home can throw even under a test root.
    const fs::path dataHome = xdgFolder(environment, "XDG_DATA_HOME", ".local/share");
    profile.preferenceFolder = xdgFolder(environment, "XDG_CONFIG_HOME", ".config") / "Tonemoor";
    profile.defaultStoreFolder = dataHome / "tonemoor-default-store";

    if (profile.testRoot) {
        profile.supportRoot = *profile.testRoot;
        // The 32 bytes of the hash become 64 digits, giving each root path a domain of fixed
        // length with no slashes in it.
        std::string digits;
        for (const auto& pair : hexDigits(ContentHash::sha256(profile.testRoot->string())))
            digits += pair;
        profile.storageIdentifier = std::string(debugPrefix) + digits;
        if (auto window = environment("TONEMOOR_TEST_WINDOW"))
            profile.testWindowSize = parseTestWindow(*window);
    } else {
        profile.supportRoot = dataHome / "Tonemoor";
        profile.storageIdentifier = std::string(fallbackIdentifier);
    }
    profile.simulatedA50 = environment("TONEMOOR_SIMULATED_A50");
    return profile;
}

EnvironmentLookup processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        // The text is copied, as the pointer may not outlive a later change to the environment.
        if (const char* value = std::getenv(name.c_str()))
            return std::string(value);
        return std::nullopt;
    };
}

const RuntimeProfile& current() {
    // If `resolve` throws, nothing is stored and the next call tries again.
    static const RuntimeProfile profile = resolve(processEnvironment());
    return profile;
}

const std::optional<fs::path>& testRoot() {
    return current().testRoot;
}
const fs::path& supportRoot() {
    return current().supportRoot;
}
const std::string& storageIdentifier() {
    return current().storageIdentifier;
}
const std::optional<WindowSize>& testWindowSize() {
    return current().testWindowSize;
}
bool isIsolated() {
    return current().isIsolated();
}

namespace {

// A domain whose file could not be read starts empty; the learner hears why on standard error.
FilePreferenceStore& openDomain(FilePreferenceStore& store) {
    if (store.readIssue())
        std::cerr << "tonemoor: " << *store.readIssue() << std::endl;
    return store;
}

} // namespace

PreferenceStore& standardDefaults() {
    static FilePreferenceStore store(current().preferenceFile(fallbackIdentifier));
    // The second static runs `openDomain` once, so a read problem is reported once and not on
    // every call.
    static FilePreferenceStore& opened = openDomain(store);
    return opened;
}

PreferenceStore& defaults() {
    if (!isIsolated())
        return standardDefaults();
    static FilePreferenceStore suite(current().preferenceFile(storageIdentifier()));
    static FilePreferenceStore& opened = openDomain(suite);
    return opened;
}

} // namespace AppRuntimeProfile
} // namespace tonemoor
