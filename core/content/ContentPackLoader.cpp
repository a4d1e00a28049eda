#include "core/content/ContentPackLoader.h"

#include "core/base/ContentHash.h"
#include "core/base/FileDescriptor.h"
#include "core/base/Files.h"
#include "core/content/AssetPath.h"
#include "core/content/ContentValidator.h"
#include "core/content/MIDIAsset.h"
#include "core/engine/playback/MetronomePlan.h"
#include "core/media/AudioFile.h"
#include "core/model/A50RuntimeCompatibility.h"
#include "core/model/ContentDiagnostic.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <linux/openat2.h>
#include <map>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tonemoor {

namespace fs = std::filesystem;

namespace {

const std::string manifestProblem = "pack.json is missing or exceeds 5 MB";
const std::string outsideProblem = "asset path resolves outside the pack or through a symbolic link";
const std::string fileTypeProblem = "asset is missing, executable or has an unsupported file type";
const std::string byteCountProblem = "asset byte count does not match";
const std::string unreadableProblem = "asset could not be read: ";
const std::string digestProblem = "asset SHA-256 does not match";
const std::string noTimelineProblem = "backing audio has no valid timeline";

[[noreturn]] void failWith(std::vector<ContentDiagnostic> diagnostics) {
    throw ContentPackLoadError::invalid(std::move(diagnostics));
}

// Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about `"\"" + text + "\""`.
std::string fileSentence(const fs::path& path, std::string_view ending) {
    std::string text = "The file \"";
    text += path.native();
    text += '"';
    text += ending;
    return text;
}

// Opens a file below the pack root without following a link anywhere on the way, so a
// folder or file swapped for a link after the checks cannot lead outside the pack; a FIFO
// swapped in does not wait for a writer.
FileDescriptor openBeneath(int rootFD, const std::string& relativePath, const fs::path& fullPath) {
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    open_how how{};
    how.flags = flags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = -1;
    // EAGAIN: a rename elsewhere raced the lookup; the kernel asks for a retry.
    for (int attempt = 0; attempt < 8; ++attempt) {
        fd = ::syscall(SYS_openat2, rootFD, relativePath.c_str(), &how, sizeof how);
        if (fd >= 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    if (fd < 0 && errno == ENOSYS) // kernels before 5.6: at least the last part is no link
        fd = ::openat(rootFD, relativePath.c_str(), flags | O_NOFOLLOW);
    if (fd < 0) {
        const int code = errno;
        throw FileError(code == ENOENT ? FileError::Case::notFound : FileError::Case::failed, fullPath,
                        fileSentence(fullPath, " could not be opened."), code);
    }
    return FileDescriptor(static_cast<int>(fd));
}

// The whole of an open MIDI file whose size was checked on its descriptor; a file that
// grows meanwhile is refused rather than read on without end.
std::vector<std::uint8_t> readExactly(int fd, std::uint64_t byteCount, const fs::path& path) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(byteCount) + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw FileError(FileError::Case::failed, path, fileSentence(path, " could not be read."), errno);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled != byteCount)
        throw FileError(FileError::Case::failed, path, fileSentence(path, " changed while it was read."), 0);
    bytes.resize(filled);
    return bytes;
}

bool isWithin(const fs::path& root, const fs::path& path) {
    const std::string prefix = root.native() + "/";
    return path.native().starts_with(prefix);
}

fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::weakly_canonical(path, error);
    return error ? fs::path() : result;
}

class AssetCheck {
public:
    AssetCheck(const ContentPack& pack, const fs::path& root, const std::string& manifestLabel)
        : pack_(pack), root_(root), manifestLabel_(manifestLabel) {
        for (const auto& asset : pack.manifest.assets)
            declaredPaths_.insert(asset.path);
    }

    std::vector<ContentDiagnostic> run() {
        const auto& assets = pack_.manifest.assets;
        if (!assets.empty()) {
            // The validator has already held each byte count to 0...250,000,000, so the sum
            // cannot overflow.
            std::int64_t total = 0;
            for (const auto& asset : assets)
                total += asset.byteCount;
            if (total > ContentPackLoader::declaredAssetByteLimit)
                record("pack", "declared assets exceed 500 MB");
        }
        checkAssets();
        checkFolder();
        return std::move(diagnostics_);
    }

private:
    void record(std::string entity, std::string problem) {
        diagnostics_.push_back({manifestLabel_, std::move(entity), std::move(problem)});
    }

    void checkAssets() {
        const auto& required = pack_.manifest.requiredCapabilities;
        const bool midiAllowed =
            std::find(required.begin(), required.end(), toRaw(Capability::importWorkflow)) != required.end();
        std::optional<FileDescriptor> rootFD;
        for (const auto& asset : pack_.manifest.assets) {
            if (!rootFD)
                rootFD.emplace(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (auto problem = assetProblem(asset, midiAllowed, rootFD->get()))
                record(asset.id, std::move(*problem));
        }
    }

    std::optional<std::string> assetProblem(const PackAsset& asset, bool midiAllowed, int rootFD) const {
        const fs::path file = (root_ / asset.path).lexically_normal();
        const fs::path target = resolved(file);
        struct stat status {};
        const bool answered = ::lstat(file.c_str(), &status) == 0;
        if (!isWithin(root_, target) || target != file || (answered && S_ISLNK(status.st_mode)))
            return outsideProblem;

        const std::string extension = AssetPath::lowercasedExtension(asset.path);
        static const std::set<std::string> media{"wav", "aif", "aiff", "caf", "mp3",
                                                 "m4a", "png", "jpg",  "jpeg"};
        const bool isMIDI = extension == "mid";
        if (!media.contains(extension) && !(isMIDI && midiAllowed))
            return fileTypeProblem;
        if (!answered || !S_ISREG(status.st_mode) || (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
            return fileTypeProblem;
        if (status.st_size != asset.byteCount)
            return byteCountProblem;

        std::string digest;
        try {
            if (rootFD < 0)
                throw FileError(FileError::Case::failed, root_, "The folder could not be opened.", errno);
            const FileDescriptor fd = openBeneath(rootFD, asset.path, file);
            // The file may have been swapped since it was examined: what is read must be
            // what was checked.
            struct stat opened {};
            if (::fstat(fd.get(), &opened) != 0)
                throw FileError(FileError::Case::failed, file, fileSentence(file, " could not be read."),
                                errno);
            if (!S_ISREG(opened.st_mode))
                return fileTypeProblem;
            if (opened.st_size != asset.byteCount)
                return byteCountProblem;
            if (isMIDI) {
                MIDIAsset::checkSize(static_cast<std::uint64_t>(asset.byteCount));
                const auto bytes = readExactly(fd.get(), static_cast<std::uint64_t>(asset.byteCount), file);
                MIDIAsset::check(bytes);
                digest = ContentHash::sha256Hex(
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            } else {
                digest = ContentHash::sha256Hex(fd.get(), "\"" + file.native() + "\"");
            }
        } catch (const Error& error) {
            return unreadableProblem + error.description();
        }
        if (!equalIgnoringCase(digest, asset.sha256))
            return digestProblem;
        return std::nullopt;
    }

    static bool equalIgnoringCase(std::string_view a, std::string_view b) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                                  [&](char x, char y) { return lower(x) == lower(y); });
    }

    void checkFolder() {
        std::vector<FileEntry> entries;
        try {
            entries = Files::walk(root_);
        } catch (const FileError&) {
            record("pack", "pack directory could not be read");
            return;
        }
        for (const auto& entry : entries) {
            const std::string relative = entry.relativePath.generic_string();
            switch (entry.kind) {
            case FileKind::symbolicLink:
                record(relative, "symbolic links are not allowed in a pack");
                break;
            case FileKind::folder:
                break;
            case FileKind::file:
                if (relative == "pack.json" || declaredPaths_.contains(relative))
                    break;
                [[fallthrough]];
            case FileKind::other:
                record(relative, "undeclared or unsupported pack file");
                break;
            }
        }
    }

    const ContentPack& pack_;
    const fs::path& root_;
    const std::string& manifestLabel_;
    std::set<std::string> declaredPaths_;
    std::vector<ContentDiagnostic> diagnostics_;
};

std::vector<ContentDiagnostic> backingAudioProblems(const ContentPack& pack, const fs::path& root,
                                                    const std::string& manifestLabel) {
    std::map<std::string, const PackAsset*> assets;
    for (const auto& asset : pack.manifest.assets)
        assets.try_emplace(asset.id, &asset);

    std::vector<ContentDiagnostic> diagnostics;
    for (const auto& track : pack.tracks) {
        if (track.backingAudio.empty())
            continue;
        const auto metronome = MetronomePlan::make(track);
        const auto plan = metronome ? BackingAudioPlan::make(track, metronome->beatZeroOffsetSeconds,
                                                             metronome->scoreEndOffsetSeconds)
                                    : std::nullopt;
        if (!plan) {
            diagnostics.push_back({manifestLabel, track.id, noTimelineProblem});
            continue;
        }
        for (const auto& cue : plan->cues) {
            const auto asset = assets.find(cue.assetID);
            if (asset == assets.end())
                continue;
            double duration = 0;
            try {
                const auto reader = AudioFileReader::open(root / asset->second->path);
                duration = static_cast<double>(reader->lengthFrames()) / reader->sampleRate();
            } catch (const AudioFileError&) {
                diagnostics.push_back({manifestLabel, cue.id, "backing audio asset cannot be decoded"});
                continue;
            }
            if (!std::isfinite(duration) || duration <= 0 ||
                duration + ContentPackLoader::durationSlackSeconds <
                    cue.sourceOffsetSeconds + cue.durationSeconds)
                diagnostics.push_back(
                    {manifestLabel, cue.id, "backing audio cue exceeds decoded asset duration"});
        }
    }
    return diagnostics;
}

} // namespace

ContentPack ContentPackLoader::load(const fs::path& folder, const std::string& appVersion,
                                    const std::set<std::string>& supportedCapabilities) {
    ContentPack pack = loadDirectory(folder);
    checkCompatibility(pack, appVersion, supportedCapabilities);
    return pack;
}

ContentPack ContentPackLoader::loadDirectory(const fs::path& folder) {
    // Links on the way to the folder are allowed; inside it none are.
    fs::path root = resolved(fs::absolute(folder));
    if (root.empty())
        root = fs::absolute(folder).lexically_normal();
    if (!root.has_filename() && root.has_parent_path())
        root = root.parent_path();
    const fs::path manifest = root / "pack.json";
    const std::string label = manifest.native();

    struct stat status {};
    if (::lstat(manifest.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > manifestByteLimit)
        failWith({{label, "pack", manifestProblem}});
    Bytes bytes;
    try {
        // Bounded again: the file may have grown or been swapped since it was examined.
        bytes = Files::readOutsideFile(manifest, manifestByteLimit);
    } catch (const FileError& error) {
        if (error.errorCase() == FileError::Case::failed)
            throw;
        failWith({{label, "pack", manifestProblem}});
    }

    ContentPack pack =
        decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), label);
    if (auto problems = AssetCheck(pack, root, label).run(); !problems.empty())
        failWith(std::move(problems));
    if (auto problems = backingAudioProblems(pack, root, label); !problems.empty())
        failWith(std::move(problems));
    return pack;
}

ContentPack ContentPackLoader::decode(std::string_view bytes, const std::string& fileLabel) {
    ContentPack pack = decodeJson<ContentPack>(bytes);
    if (auto problems = ContentValidator::validate(pack, fileLabel); !problems.empty())
        failWith(std::move(problems));
    return pack;
}

ContentPack ContentPackLoader::decodeWithoutDirectory(std::string_view bytes, const std::string& fileLabel,
                                                      const std::string& appVersion,
                                                      const std::set<std::string>& supportedCapabilities) {
    ContentPack pack = decode(bytes, fileLabel);
    if (!pack.manifest.assets.empty())
        throw ContentPackLoadError::assetsRequireDirectory();
    checkCompatibility(pack, appVersion, supportedCapabilities);
    return pack;
}

std::optional<std::vector<std::int64_t>> ContentPackLoader::parseVersion(std::string_view text) {
    return Version::exactNumbers(text);
}

void ContentPackLoader::checkCompatibility(const ContentPack& pack, const std::string& appVersion,
                                           const std::set<std::string>& supportedCapabilities) {
    const std::string& minimum = pack.manifest.minimumAppVersion;
    const auto current = parseVersion(appVersion);
    const auto required = parseVersion(minimum);
    if (!current || !required || versionPrecedes(*current, *required))
        throw ContentPackLoadError::incompatibleApp(minimum, appVersion);

    // A set gives each missing ID once, in ascending byte order.
    std::set<std::string> missing;
    for (const auto& capability : pack.manifest.requiredCapabilities)
        if (!supportedCapabilities.contains(capability))
            missing.insert(capability);
    if (!missing.empty())
        throw ContentPackLoadError::unsupportedCapabilities({missing.begin(), missing.end()});
}

} // namespace tonemoor
