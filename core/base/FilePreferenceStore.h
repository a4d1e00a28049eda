#pragma once

#include "core/base/InMemoryPreferenceStore.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tonemoor {

// One preference domain kept in a JSON file of its own. Each value is written with its kind,
// so a Boolean stays a Boolean, 1.0 stays a real number and data stays data across launches.
// Every change rewrites the whole file atomically before it takes effect. Safe to use from
// several threads.
class FilePreferenceStore final : public InMemoryPreferenceStore {
public:
    // The largest preference file read; anything bigger is not a preference domain.
    static constexpr std::uint64_t byteLimit = 16 * 1024 * 1024;

    // Reads the file when it exists; a missing file is an empty domain. A file that cannot be
    // read as preferences is first moved aside to "<name>.unreadable" (or "<name>.unreadable-2"
    // and so on), so that no later change overwrites what it held, and `readIssue` tells of
    // it. When it cannot be moved (a read-only folder), the domain starts empty all the same,
    // the file stays where it is and every change is refused, so nothing replaces it.
    explicit FilePreferenceStore(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }
    // Why the domain started empty although a file was there.
    const std::optional<std::string>& readIssue() const { return readIssue_; }
    // set and remove throw FileError when the file cannot be written; the previous value stays.

    // The file's bytes for a domain (sorted, indented), and the domain read back from them.
    // Decoding throws DecodingError naming the key path that failed.
    static std::string encode(const PreferenceDictionary& values);
    static PreferenceDictionary decode(std::string_view bytes);

    // What reading the file gave.
    struct Read {
        PreferenceDictionary values;
        std::optional<std::string> issue;
        bool fileKept = false; // unreadable, and left in place
    };

private:
    FilePreferenceStore(std::filesystem::path file, Read read);

    // Writes the file; a FileError refuses the change, which leaves the previous value in place.
    void keep(const PreferenceDictionary& values) const override;

    std::filesystem::path file_;
    std::optional<std::string> readIssue_;
    bool unreadableFileKept_ = false;
};

} // namespace tonemoor
