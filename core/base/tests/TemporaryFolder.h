/*
 * Gives a test a folder on disk that lives as long as the object: the constructor creates it and
 * the destructor deletes it with its contents. Paths taken from the object are of use only during
 * its lifetime.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tonemoor::testing {

// A fresh folder for one test, under $TONEMOOR_TEST_ROOT when set, removed afterwards.
class TemporaryFolder {
public:
    TemporaryFolder() {
        const char* root = std::getenv("TONEMOOR_TEST_ROOT");
        // mkdtemp writes the chosen name over the six X's, so the pattern is a modifiable string
        // and afterwards holds the real path. A root that is set but empty counts as unset.
        std::string pattern = ((root != nullptr && *root != '\0') ? std::filesystem::path(root)
                                                                  : std::filesystem::temp_directory_path()) /
                              "tonemoor-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

// Writes a test file, creating its folders; replaces what was there.
inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace tonemoor::testing
