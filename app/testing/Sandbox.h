#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tonemoor::testing {

// A temporary home with its own XDG folders, for running the application as a learner would
// without touching anyone's real files. Removed afterwards.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path home() const { return path_ / "home"; }
    std::filesystem::path dataHome() const { return path_ / "data"; }
    std::filesystem::path configHome() const { return path_ / "config"; }
    std::filesystem::path cacheHome() const { return path_ / "cache"; }
    std::filesystem::path runtimeFolder() const { return path_ / "runtime"; }

    // HOME, PATH, LANG, the XDG folders and no session bus, plus the extra variables given.
    std::map<std::string, std::string>
    environment(const std::map<std::string, std::string>& extra = {}) const;

private:
    std::filesystem::path path_;
};

// Every item below the folder, relative to it, in order; nothing when it does not exist.
std::vector<std::string> listTree(const std::filesystem::path& folder);

} // namespace tonemoor::testing
