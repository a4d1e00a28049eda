#pragma once

#include "core/base/Base64.h"
#include "core/base/Error.h"
#include "core/model/ContentPack.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

class ContentPackLibraryError : public Error {
public:
    enum class Case { alreadyInstalled, notInstalled, invalidIndex };

    static ContentPackLibraryError alreadyInstalled(std::string packID, std::string version);
    static ContentPackLibraryError notInstalled(std::string packID, std::string version);
    static ContentPackLibraryError invalidIndex();

    Case errorCase() const { return case_; }
    // Empty for invalidIndex.
    const std::string& packID() const { return packID_; }
    const std::string& version() const { return version_; }

    bool operator==(const ContentPackLibraryError& other) const {
        return case_ == other.case_ && packID_ == other.packID_ && version_ == other.version_;
    }

private:
    ContentPackLibraryError(Case c, std::string packID, std::string version, std::string description)
        : Error(std::move(description)), case_(c), packID_(std::move(packID)), version_(std::move(version)) {}

    Case case_;
    std::string packID_;
    std::string version_;
};

// A loaded pack and the library folder it was loaded from.
struct InstalledContentPack {
    ContentPack pack;
    std::filesystem::path directory;
    bool operator==(const InstalledContentPack&) const = default;
};

// Why an active pack cannot be used.
struct ActivePackIssue {
    std::string packID;
    std::string version;
    std::string reason;
    bool operator==(const ActivePackIssue&) const = default;
};

struct ActivePackReport {
    std::vector<InstalledContentPack> installed; // curriculum order
    std::vector<ActivePackIssue> issues;         // by pack ID, at most one per pack
    std::set<std::string> playablePackIDs;
    bool operator==(const ActivePackReport&) const = default;
};

// Pack ID to active version.
using ActivePackIndex = std::map<std::string, std::string>;

// Where a sync of included packs puts an installed copy of an included version whose files
// differ from the included ones (a course that once shipped other bytes under that version),
// and the copies it put there. The copies are the learner's and are never removed.
struct SetAsidePacks {
    struct Copy {
        std::string packID;
        std::string version;
        std::filesystem::path folder; // where the copy is now
        bool operator==(const Copy&) const = default;
    };

    std::filesystem::path folder; // the copies go to <folder>/<pack ID>/<version>
    std::vector<Copy> copies;
};

// Installed packs on disk, several versions side by side under <root>/<id>/<version>, and the
// index "active.json" naming the active version of each. Holds no state beyond its fields;
// callers run one operation at a time on a given root.
class ContentPackLibrary {
public:
    static constexpr std::uint64_t indexByteLimit = 1'000'000; // inclusive

    ContentPackLibrary(const std::filesystem::path& root, std::string appVersion,
                       std::set<std::string> supportedCapabilities);

    const std::filesystem::path& root() const { return root_; }
    const std::string& appVersion() const { return appVersion_; }
    const std::set<std::string>& supportedCapabilities() const { return supportedCapabilities_; }

    // The pack as an install would take it, with nothing written.
    ContentPack previewPack(const std::filesystem::path& folder) const;
    // Installs through a staging copy inside the root that is loaded and checked again before
    // it moves into place; the staging copy is removed on every way out.
    InstalledContentPack install(const std::filesystem::path& folder, bool activate) const;
    // Removes the staging folders that installs killed on their way left in the root, and
    // nothing else. A staging folder is only taken while no install runs on the root, in this
    // program or another sharing it; then nothing is removed. Never fails.
    void removeAbandonedStaging() const;
    // Throws when the pack could not be active beside the active packs.
    void checkAlongsideActive(const ContentPack& candidate) const;
    InstalledContentPack activate(const std::string& packID, const std::string& version) const;
    InstalledContentPack load(const std::string& packID, const std::string& version) const;
    // Fails on the first fault of any kind.
    std::vector<InstalledContentPack> activePacks() const;
    // Fails only when the index cannot be read; every other fault becomes an issue.
    ActivePackReport activePackReport() const;
    // Version folder names in ascending text order.
    std::vector<std::string> installedVersions(const std::string& packID) const;
    static std::vector<std::string> curriculumOrder(const ActivePackIndex& index);
    ActivePackIndex readIndex() const;
    void writeIndex(const ActivePackIndex& index) const;

    // Brings one included pack into the library and returns the version active for it
    // afterwards. An installed copy of the same version must hold the same files.
    InstalledContentPack syncIncludedPack(const std::filesystem::path& folder) const;
    // The regular files below the folder at every depth, hidden ones included, as paths
    // relative to it with "/" between folders, in ascending text order.
    static std::vector<std::string> filePaths(const std::filesystem::path& folder);
    // Each of those files by its relative path, with its bytes.
    static std::map<std::string, Bytes> fileContents(const std::filesystem::path& folder);
    // Whether two folders hold the same regular files with byte-identical contents; files are
    // compared as streams, never held whole.
    static bool sameFileContents(const std::filesystem::path& a, const std::filesystem::path& b);

    // Whether an included pack's version a should replace the active version b. Reads both
    // leniently: empty pieces and pieces that are not integers are dropped, any number of
    // pieces is kept, so "1.1" is newer than "1.0.9" and "1.0.0" newer than "1.0".
    static bool isNewerVersion(std::string_view a, std::string_view b);

    // Installed version folders that loaded during one outer call, by folder. They never
    // change once moved into place, so one call need not load them twice; failures are not
    // kept, as a missing version may be installed later in the same call.
    using LoadMemo = std::map<std::filesystem::path, ContentPack>;

    // install and syncIncludedPack for a pack that the caller already loaded from the folder
    // (with previewPack), so that one outer call never loads the same folder twice.
    InstalledContentPack installLoaded(const std::filesystem::path& folder, const ContentPack& pack,
                                       bool activate, LoadMemo* memo) const;
    // With `setAside`, an installed copy of the same version that loads but holds other files is
    // moved whole there and the included copy takes its place; a copy that cannot be moved stays
    // where it is and the move's failure is passed on.
    InstalledContentPack syncLoaded(const std::filesystem::path& folder, const ContentPack& pack,
                                    LoadMemo* memo, SetAsidePacks* setAside = nullptr) const;

private:
    InstalledContentPack load(const std::string& packID, const std::string& version, LoadMemo* memo) const;
    ActivePackReport activePackReport(LoadMemo* memo) const;
    void checkAlongside(const ContentPack& candidate, const ActivePackReport& report) const;

    ContentPack loadChecked(const std::filesystem::path& folder) const;
    std::filesystem::path versionFolder(const std::string& packID, const std::string& version) const;
    void setActive(const std::string& packID, const std::string& version) const;
    void setAsideInstalled(const std::string& packID, const std::string& version,
                           SetAsidePacks& setAside) const;

    std::filesystem::path root_;
    std::string appVersion_;
    std::set<std::string> supportedCapabilities_;
};

} // namespace tonemoor
