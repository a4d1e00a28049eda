/*
 * Keeps installed packs as folders on disk, and one index file that says which version of each is
 * active. New content goes into a staging copy, is loaded and checked again there, moves into
 * place and is named in the index last, so the index does not point at a half-copied folder.
 * Whether packs fit together is decided by building a CurriculumRegistry from them and letting it
 * throw. The sync of included packs builds on this: it compares files, installs, sets a differing
 * copy aside or switches the active version. A memo passed through one outer call saves loading a
 * folder twice.
 */
#include "core/content/ContentPackLibrary.h"

#include "core/base/Files.h"
#include "core/base/Json.h"
#include "core/base/Text.h"
#include "core/base/Uuid.h"
#include "core/content/BundledCurriculum.h"
#include "core/content/ContentPackLoader.h"
#include "core/content/CurriculumRegistry.h"
#include "core/model/Version.h"
#include "core/records/FullLearningBackupError.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace tonemoor {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// Errors

ContentPackLibraryError ContentPackLibraryError::alreadyInstalled(std::string packID, std::string version) {
    // Built before the return moves from both strings, as their contents cannot be relied on
    // afterwards.
    std::string text = "Pack " + packID + " version " + version + " is already installed.";
    return {Case::alreadyInstalled, std::move(packID), std::move(version), std::move(text)};
}

ContentPackLibraryError ContentPackLibraryError::notInstalled(std::string packID, std::string version) {
    std::string text = "Pack " + packID + " version " + version + " is not installed.";
    return {Case::notInstalled, std::move(packID), std::move(version), std::move(text)};
}

// Also thrown when an ID or version is malformed, or when a pack's manifest does not carry the
// expected ID, version or kind, so it does not always concern active.json.
ContentPackLibraryError ContentPackLibraryError::invalidIndex() {
    return {Case::invalidIndex, {}, {}, "The installed-pack index cannot be read safely."};
}

// ---------------------------------------------------------------------------------------
// Helpers

namespace {

// The pointer leads into the report and is valid only as long as the report is. Null also covers
// an active version that failed to load, since the report lists that one under its issues.
const InstalledContentPack* activeWithID(const ActivePackReport& report, const std::string& packID) {
    for (const auto& installed : report.installed)
        if (installed.pack.manifest.id == packID)
            return &installed;
    return nullptr;
}

// Every pack after the packs it depends on, each once.
void gatherClosure(const ContentPack& pack, const std::vector<InstalledContentPack>& installed,
                   std::set<std::string>& visited, std::vector<ContentPack>& closure) {
    // Marked before the dependencies are walked: a pack reached by two ways is added once, and
    // packs that depend on each other end the recursion here instead of running forever.
    if (!visited.insert(pack.manifest.id).second)
        return;
    for (const auto& dependency : pack.manifest.dependencyList()) {
        const auto found =
            std::find_if(installed.begin(), installed.end(), [&](const InstalledContentPack& p) {
                return p.pack.manifest.id == dependency.packID;
            });
        // The list holds packs that loaded, so a dependency that is active but broken counts as
        // missing too.
        if (found == installed.end())
            throw CurriculumRegistryError::missingDependency(pack.manifest.id, dependency.packID);
        gatherClosure(found->pack, installed, visited, closure);
    }
    closure.push_back(pack);
}

constexpr std::string_view stagingPrefix = ".install-";

// The name an install gives its staging folder: the prefix, then a new UUID's standard text.
bool isStagingName(std::string_view name) {
    if (!name.starts_with(stagingPrefix))
        return false;
    // The UUID must also come back from text() exactly as it stood in the name: a spelling that
    // parses but is written differently is not taken for a staging folder.
    name.remove_prefix(stagingPrefix.size());
    const std::optional<Uuid> uuid = Uuid::parse(name);
    return uuid && uuid->text() == name;
}

// For error texts: the paths a and b give ["a", "b"], and no paths give [].
std::string quotedList(const std::vector<std::string>& paths) {
    std::string text = "[";
    for (std::size_t i = 0; i < paths.size(); ++i)
        text += (i == 0 ? "\"" : ", \"") + paths[i] + "\"";
    return text + "]";
}

} // namespace

// ---------------------------------------------------------------------------------------
// Library

ContentPackLibrary::ContentPackLibrary(const fs::path& root, std::string appVersion,
                                       std::set<std::string> supportedCapabilities)
    : root_(fs::absolute(root).lexically_normal()), appVersion_(std::move(appVersion)),
      supportedCapabilities_(std::move(supportedCapabilities)) {
    // Drops a trailing separator, so "/data/packs/" and "/data/packs" give the same root(). A bare
    // "/" has no relative part and stays as it is.
    if (!root_.has_filename() && root_.has_relative_path())
        root_ = root_.parent_path();
}

ContentPack ContentPackLibrary::loadChecked(const fs::path& folder) const {
    return ContentPackLoader::load(folder, appVersion_, supportedCapabilities_);
}

fs::path ContentPackLibrary::versionFolder(const std::string& packID, const std::string& version) const {
    return root_ / packID / version;
}

ContentPack ContentPackLibrary::previewPack(const fs::path& folder) const {
    return loadChecked(folder);
}

InstalledContentPack ContentPackLibrary::install(const fs::path& folder, bool activate) const {
    return installLoaded(folder, loadChecked(folder), activate, nullptr);
}

InstalledContentPack ContentPackLibrary::installLoaded(const fs::path& folder, const ContentPack& pack,
                                                       bool activate, LoadMemo* memo) const {
    // Nothing that the report reads changes before the move, so one report serves both checks.
    const ActivePackReport report = activePackReport(memo);
    // Checked before anything is created, so a pack that does not fit leaves the disk untouched.
    checkAlongside(pack, report);
    // The lock below is taken on this folder, and before the first install it may not exist yet.
    Files::makeFolders(root_);
    // Held until the staging folder has moved or gone: while it is, no start of the program
    // sharing this root takes the folder for one an interrupted install left behind.
    const Files::FolderLock installing = Files::FolderLock::shared(root_);
    // Lies inside the root so that the final step is a move within the library rather than a copy;
    // the new UUID keeps installs that run at the same time apart.
    const fs::path staging = root_ / (std::string(stagingPrefix) + Uuid::generate().text());

    // Declared after the lock and therefore destroyed before it: the staging folder is gone by the
    // time the root is released. The destructor also runs while another exception is on its way,
    // and one escaping from it would end the program. After a successful move the folder is no
    // longer under this path.
    struct StagingRemoval {
        const fs::path& path;
        ~StagingRemoval() {
            try {
                Files::removeTree(path);
            } catch (...) {
                // A leftover staging folder is harmless; the install's own outcome matters.
            }
        }
    } removal{staging};

    Files::copyTree(Files::canonical(folder), staging);
    // Loads the copy in full, so the sizes and digests are checked on the very files that will
    // move into place.
    ContentPack staged = loadChecked(staging);
    const std::string& id = pack.manifest.id;
    const std::string& version = pack.manifest.version;
    // The destination is built from the caller's pack; a copy that names another ID or version
    // would land in a folder that load then refuses.
    if (staged.manifest.id != id || staged.manifest.version != version)
        throw ContentPackLibraryError::invalidIndex();
    // The folder may have changed since the first check; what moves into place is the copy.
    checkAlongside(staged, report);
    const fs::path destination = versionFolder(id, version);
    // Gives the usual case a clear error. A version that turns up between this check and the move
    // is still not overwritten, because the move does not replace.
    if (Files::exists(destination))
        throw ContentPackLibraryError::alreadyInstalled(id, version);
    Files::makeFolders(root_ / id);
    Files::moveWithoutReplacing(staging, destination);
    // Last, so that the index names the version only once its folder is in place. If writing the
    // index fails, the version stays installed but inactive.
    if (activate)
        setActive(id, version);
    return {std::move(staged), destination};
}

void ContentPackLibrary::removeAbandonedStaging() const {
    try {
        // Every install holds the root shared until its staging folder is gone, so with the
        // root held exclusively no staging folder belongs to a running install.
        if (!Files::exists(root_))
            return;
        // Stays in scope through the loop, so the root remains locked while the folders are
        // removed.
        const std::optional<Files::FolderLock> alone = Files::FolderLock::tryExclusive(root_);
        if (!alone)
            return; // an install runs: what it left is removed at a later start
        for (const std::string& name : Files::names(root_)) {
            // Only folders under the names an install gives: anything else is not its own.
            const auto status = Files::examine(root_ / name);
            if (!isStagingName(name) || !status || status->kind != FileKind::folder)
                continue;
            try {
                Files::removeTree(root_ / name);
            } catch (const std::exception&) {
                // Tried again at the next start; the others still go.
            }
        }
    } catch (const std::exception&) {
        // A leftover takes room but harms nothing: it never keeps the library from opening.
    }
}

void ContentPackLibrary::checkAlongsideActive(const ContentPack& candidate) const {
    checkAlongside(candidate, activePackReport());
}

void ContentPackLibrary::checkAlongside(const ContentPack& candidate, const ActivePackReport& report) const {
    std::vector<ContentPack> packs;
    for (const auto& installed : report.installed)
        if (installed.pack.manifest.id != candidate.manifest.id)
            packs.push_back(installed.pack);
    packs.push_back(candidate);
    CurriculumRegistry registry(packs);
}

// Reads the whole index, changes one entry and writes it all back, so two calls at once could lose
// one change. It checks nothing about the pack: callers must have made sure that the version is
// installed and fits the others. An unreadable index throws here and is not overwritten.
void ContentPackLibrary::setActive(const std::string& packID, const std::string& version) const {
    ActivePackIndex index = readIndex();
    index[packID] = version;
    writeIndex(index);
}

InstalledContentPack ContentPackLibrary::activate(const std::string& packID,
                                                  const std::string& version) const {
    // Loading comes first: a version that is missing, damaged or does not fit throws while the
    // index still names the old one.
    InstalledContentPack installed = load(packID, version);
    checkAlongsideActive(installed.pack);
    setActive(packID, version);
    return installed;
}

InstalledContentPack ContentPackLibrary::load(const std::string& packID, const std::string& version) const {
    return load(packID, version, nullptr);
}

InstalledContentPack ContentPackLibrary::load(const std::string& packID, const std::string& version,
                                              LoadMemo* memo) const {
    // Both texts become folder names, so their form is checked before a path is built from them.
    if (!Text::isPackID(packID) || !Text::isVersion(version))
        throw ContentPackLibraryError::invalidIndex();
    const fs::path folder = versionFolder(packID, version);
    // Asked before the memo, so a folder that has moved away since it was loaded is reported as
    // not installed.
    if (!Files::exists(folder))
        throw ContentPackLibraryError::notInstalled(packID, version);
    if (memo != nullptr)
        if (const auto known = memo->find(folder); known != memo->end())
            return {known->second, folder};
    ContentPack pack = loadChecked(folder);
    // The manifest must agree with the place of its folder: a folder 1.0.0 renamed to 1.1.0 by
    // hand is refused.
    if (pack.manifest.id != packID || pack.manifest.version != version)
        throw ContentPackLibraryError::invalidIndex();
    // Kept only after the check above, so a memo entry always matches its folder's ID and version.
    if (memo != nullptr)
        memo->emplace(folder, pack);
    return {std::move(pack), folder};
}

std::vector<InstalledContentPack> ContentPackLibrary::activePacks() const {
    const ActivePackIndex index = readIndex();
    std::vector<InstalledContentPack> installed;
    std::vector<ContentPack> packs;
    for (const auto& packID : curriculumOrder(index)) {
        installed.push_back(load(packID, index.at(packID)));
        packs.push_back(installed.back().pack);
    }
    // Checks the packs as one set and throws before they are returned. Unlike activePackReport,
    // one conflict here fails them all.
    CurriculumRegistry registry(packs);
    return installed;
}

ActivePackReport ContentPackLibrary::activePackReport() const {
    return activePackReport(nullptr);
}

// Works in two passes. The first loads each active version, the second checks each loaded pack
// with just its own dependencies, so a fault stays with the packs it touches. If A is damaged, B
// needs A and C needs nothing, A gets a load issue, B a missing dependency, and C is playable. A
// pack that failed the first pass is not seen by the second, which keeps it to one issue.
ActivePackReport ContentPackLibrary::activePackReport(LoadMemo* memo) const {
    const ActivePackIndex index = readIndex();
    ActivePackReport report;
    for (const auto& packID : curriculumOrder(index)) {
        const std::string& version = index.at(packID);
        try {
            report.installed.push_back(load(packID, version, memo));
        } catch (const std::exception& error) {
            report.issues.push_back({packID, version, error.what()});
        }
    }
    for (const auto& installed : report.installed) {
        const PackManifest& manifest = installed.pack.manifest;
        try {
            std::set<std::string> visited;
            std::vector<ContentPack> closure;
            gatherClosure(installed.pack, report.installed, visited, closure);
            CurriculumRegistry registry(closure);
            report.playablePackIDs.insert(manifest.id);
        } catch (const std::exception& error) {
            report.issues.push_back({manifest.id, manifest.version, error.what()});
        }
    }
    // Until here the load failures stand before the dependency failures.
    std::stable_sort(report.issues.begin(), report.issues.end(),
                     [](const ActivePackIssue& a, const ActivePackIssue& b) { return a.packID < b.packID; });
    return report;
}

std::vector<std::string> ContentPackLibrary::installedVersions(const std::string& packID) const {
    if (!Text::isPackID(packID))
        throw ContentPackLibraryError::invalidIndex();
    const fs::path folder = root_ / packID;
    if (!Files::exists(folder))
        return {};
    // A link among the versions is no version folder, wherever it leads; an entry that cannot
    // be examined is left out.
    std::vector<std::string> versions;
    for (const std::string& name : Files::names(folder)) {
        // Skips hidden entries and names that load would refuse as a version.
        if (name.starts_with('.') || !Text::isVersion(name))
            continue;
        if (const auto status = Files::examine(folder / name); status && status->kind == FileKind::folder)
            versions.push_back(name);
    }
    return versions;
}

// Packs from the included table come first, by their position there; others share the rank after
// its end and follow by ID. The chords pack sorts before the pulse pack as text, but with ranks 2
// and 1 it comes out after it.
std::vector<std::string> ContentPackLibrary::curriculumOrder(const ActivePackIndex& index) {
    const auto& included = BundledCurriculum::includedPacks();
    const auto rank = [&](const std::string& packID) {
        const auto found = std::find_if(included.begin(), included.end(),
                                        [&](const auto& entry) { return packID == entry.packID; });
        return found - included.begin();
    };
    std::vector<std::string> packIDs;
    for (const auto& [packID, version] : index)
        packIDs.push_back(packID);
    std::stable_sort(packIDs.begin(), packIDs.end(), [&](const std::string& a, const std::string& b) {
        return std::tuple(rank(a), std::string_view(a)) < std::tuple(rank(b), std::string_view(b));
    });
    return packIDs;
}

ActivePackIndex ContentPackLibrary::readIndex() const {
    const fs::path path = root_ / "active.json";
    // No index yet means that no pack is active, which is the state before the first activation.
    if (!Files::exists(path))
        return {};
    Bytes bytes;
    try {
        bytes = Files::readCapped(path, indexByteLimit);
    } catch (const FileError& error) {
        // An oversized index counts as damaged, like one that does not decode; other read failures
        // pass through, so the caller can tell a disk fault from a bad index.
        if (error.errorCase() == FileError::Case::tooLarge)
            throw ContentPackLibraryError::invalidIndex();
        throw;
    }
    ActivePackIndex index;
    try {
        index = decodeJson<ActivePackIndex>(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const DecodingError&) {
        throw ContentPackLibraryError::invalidIndex();
    }
    // One malformed entry rejects the whole index, as these texts are used as folder names.
    for (const auto& [packID, version] : index)
        if (!Text::isPackID(packID) || !Text::isVersion(version))
            throw ContentPackLibraryError::invalidIndex();
    return index;
}

void ContentPackLibrary::writeIndex(const ActivePackIndex& index) const {
    Files::writeAtomically(root_ / "active.json", encodeJson(index));
}

// ---------------------------------------------------------------------------------------
// Included packs

InstalledContentPack ContentPackLibrary::syncIncludedPack(const fs::path& folder) const {
    // Without a place to set copies aside, an installed copy with other files ends in
    // conflictingFile.
    LoadMemo memo;
    return syncLoaded(folder, loadChecked(folder), &memo);
}

void ContentPackLibrary::setAsideInstalled(const std::string& packID, const std::string& version,
                                           SetAsidePacks& setAside) const {
    const fs::path from = versionFolder(packID, version);
    Files::makeFolders(setAside.folder / packID);
    // A rename never copies: the copy is whole either here or there, whatever fails.
    for (int attempt = 1;; ++attempt) {
        // Tries "1.0.0", then "1.0.0 (2)", "1.0.0 (3)" and so on. If the name of attempt 1000 is
        // taken too, the source is still in place and the error is thrown below.
        const fs::path to = setAside.folder / packID /
                            (attempt == 1 ? version : version + " (" + std::to_string(attempt) + ")");
        try {
            Files::moveWithoutReplacing(from, to);
        } catch (const FileError& error) {
            if (error.errorCase() == FileError::Case::alreadyExists && attempt < 1000)
                continue; // set aside at an earlier start: both are kept
            // The move may have happened before making it durable failed.
            if (Files::exists(from) || !Files::exists(to))
                throw;
        }
        setAside.copies.push_back({packID, version, to});
        return;
    }
}

// Ends in one of three ways: the pack is installed and made active, an installed copy with the
// same files is made active, or the version already active stays. The pack must have been loaded
// from this folder, since its ID and version pick the library folder to compare with.
InstalledContentPack ContentPackLibrary::syncLoaded(const fs::path& folder, const ContentPack& pack,
                                                    LoadMemo* memo, SetAsidePacks* setAside) const {
    const std::string& id = pack.manifest.id;
    const std::string& version = pack.manifest.version;
    const auto versions = installedVersions(id);
    bool found = std::find(versions.begin(), versions.end(), version) != versions.end();
    // A copy of a version that shipped with other bytes before would stop every start: it
    // goes aside, and the included copy is installed in its place.
    // Compared as files, not loaded: a copy damaged on disk (cut short, an asset changed, a file
    // added) differs from the included one too, and would stop every start just the same.
    if (found && setAside != nullptr && !sameFileContents(folder, versionFolder(id, version))) {
        setAsideInstalled(id, version, *setAside);
        // The entry describes the copy that has just left; kept, it would be returned for the new
        // files in the same folder.
        if (memo != nullptr)
            memo->erase(versionFolder(id, version));
        found = false;
    }
    if (!found) {
        const ActivePackReport report = activePackReport(memo);
        const InstalledContentPack* active = activeWithID(report, id);
        // With 1.2.0 active and 1.1.0 included, the included version is not installed. An active
        // version that failed to load counts as none, so a damaged one does not hold the included
        // pack back.
        if (active != nullptr && isNewerVersion(active->pack.manifest.version, version))
            return *active;
        try {
            return installLoaded(folder, pack, true, memo);
        } catch (const Error&) {
            // Another copy of the program sharing the library may have installed the same version
            // meanwhile: it is then synced as one found installed.
            if (!Files::exists(versionFolder(id, version)))
                throw;
        }
    }

    InstalledContentPack installed = load(id, version, memo);
    // Needed even after the comparison above: that one is skipped without setAside, and a copy
    // that another program installed meanwhile has not been compared at all.
    if (!sameFileContents(folder, installed.directory))
        throw FullLearningBackupError::conflictingFile(
            id + " " + version + ": installed content differs from bundled version; source files " +
            quotedList(filePaths(folder)) + ", installed files " +
            quotedList(filePaths(installed.directory)));
    // Read afresh, as the index may have changed since the report above.
    const ActivePackReport report = activePackReport(memo);
    const InstalledContentPack* active = activeWithID(report, id);
    // An equal version also ends here, so the usual start, with the included version already
    // active, does not write the index.
    if (active != nullptr && !isNewerVersion(version, active->pack.manifest.version))
        return *active;
    // Reached when the included version is newer than the active one, or when no active version
    // loads.
    checkAlongside(installed.pack, report);
    setActive(id, version);
    return installed;
}

std::vector<std::string> ContentPackLibrary::filePaths(const fs::path& folder) {
    std::vector<std::string> paths;
    for (const FileEntry& file : Files::regularFiles(folder))
        paths.push_back(file.relativePath.generic_string());
    return paths;
}

std::map<std::string, Bytes> ContentPackLibrary::fileContents(const fs::path& folder) {
    return Files::fileContents(folder);
}

bool ContentPackLibrary::sameFileContents(const fs::path& a, const fs::path& b) {
    return Files::sameFileContents(a, b);
}

// A lenient reading, for choosing between pack versions. The loader compares application versions
// through its own exact parse, so the two are not interchangeable.
bool ContentPackLibrary::isNewerVersion(std::string_view a, std::string_view b) {
    return Version::isNewer(a, b);
}

} // namespace tonemoor
