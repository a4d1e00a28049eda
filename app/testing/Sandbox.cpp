#include "app/testing/Sandbox.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace tonemoor::testing {

namespace fs = std::filesystem;

Sandbox::Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "tonemoor-sandbox-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a sandbox folder");
    path_ = pattern;
    for (const auto& folder :
         {home(), dataHome(), configHome(), cacheHome(), runtimeFolder(), path_ / "state", path_ / "tmp"})
        fs::create_directory(folder);
    // The runtime folder must belong to the user alone, or Qt refuses it.
    fs::permissions(runtimeFolder(), fs::perms::owner_all);
}

Sandbox::~Sandbox() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::map<std::string, std::string>
Sandbox::environment(const std::map<std::string, std::string>& extra) const {
    std::map<std::string, std::string> variables{
        {"HOME", home().string()},
        {"PATH", "/usr/bin:/bin"},
        {"LANG", "C.UTF-8"},
        {"XDG_DATA_HOME", dataHome().string()},
        {"XDG_CONFIG_HOME", configHome().string()},
        {"XDG_CACHE_HOME", cacheHome().string()},
        {"XDG_STATE_HOME", (path_ / "state").string()},
        {"XDG_RUNTIME_DIR", runtimeFolder().string()},
        {"TMPDIR", (path_ / "tmp").string()},
        // No session bus unless a test brings its own: where dbus-launch is installed, the
        // bus library would otherwise start one for the program and write below its home.
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
    };
    // Under a sanitiser, the programs a test starts report with the test's own options.
    if (const char* options = std::getenv("TSAN_OPTIONS"))
        variables.emplace("TSAN_OPTIONS", options);
    for (const auto& [name, value] : extra)
        variables.insert_or_assign(name, value);
    return variables;
}

std::vector<std::string> listTree(const fs::path& folder) {
    std::vector<std::string> items;
    std::error_code error;
    if (!fs::exists(folder, error))
        return items;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        items.push_back(fs::relative(it->path(), folder).string());
    std::sort(items.begin(), items.end());
    return items;
}

} // namespace tonemoor::testing
