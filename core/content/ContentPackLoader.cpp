/*
 * Turns a pack folder into a ContentPack, or throws with the diagnostics found. The work goes in
 * stages: bounded read of pack.json, decoding and validation, a check of the declared assets
 * against the disk and of the disk against the declarations, then decoding of the backing audio,
 * and last the match with the application's version and capabilities. A stage collects its
 * problems and throws them together before the next begins, because later stages rely on what
 * earlier ones established. A manifest without a folder takes a shorter path that accepts no
 * assets.
 */
#include "core/content/ContentPackLoader.h"

#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/content/AssetPath.h"
#include "core/content/ContentValidator.h"
#include "core/content/MIDIAsset.h"
#include "core/engine/playback/MetronomePlan.h"
#include "core/media/AudioFile.h"
#include "core/model/A50RuntimeCompatibility.h"
#include "core/model/ContentDiagnostic.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string_view>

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

// Compares manifest and folder both ways: each declared asset must be there as described, and each
// file there must be declared. It holds references to the pack, root and label, which must outlive
// it, and run may be called once, as it moves the diagnostics out.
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
            // A total equal to the limit passes. The problem is recorded rather than thrown, so
            // the remaining checks still add theirs.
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
        // MIDI files are accepted only in a pack that itself requires this capability, so an
        // application without it refuses the pack in checkCompatibility.
        const auto& required = pack_.manifest.requiredCapabilities;
        const bool midiAllowed =
            std::find(required.begin(), required.end(), toRaw(Capability::importWorkflow)) != required.end();
        // An asset yields at most one diagnostic, from the first check it fails.
        for (const auto& asset : pack_.manifest.assets)
            if (auto problem = assetProblem(asset, midiAllowed))
                record(asset.id, std::move(*problem));
    }

    // The pack folder, opened once when first needed; should that fail, each asset read
    // reports it.
    const Files::OpenFolder& rootFolder() {
        if (!rootFolder_ && !rootFailure_) {
            try {
                rootFolder_.emplace(root_);
            } catch (const FileError& error) {
                // Rebuilt with the case failed, so that assetProblem does not take a fault of the
                // folder for an asset of the wrong file type.
                rootFailure_.emplace(FileError::Case::failed, root_, "The folder could not be opened.",
                                     error.systemCode());
            }
        }
        if (rootFailure_)
            throw *rootFailure_;
        return *rootFolder_;
    }

    std::optional<std::string> assetProblem(const PackAsset& asset, bool midiAllowed) {
        const fs::path file = (root_ / asset.path).lexically_normal();
        const fs::path target = Files::resolved(file);
        const std::optional<FileStatus> status = Files::examine(file);
        // The root is already resolved, so the two paths differ as soon as a link lies below it.
        // If the folder audio in /packs/a links to /packs/a/other, audio/x.wav resolves to
        // /packs/a/other/x.wav: still inside the pack, yet refused.
        if (!Files::isWithin(root_, target) || target != file ||
            (status && status->kind == FileKind::symbolicLink))
            return outsideProblem;

        // Case does not matter and the last extension decides: Take.WAV counts as wav,
        // take.wav.exe as exe.
        const std::string extension = AssetPath::lowercasedExtension(asset.path);
        static const std::set<std::string> media{"wav", "aif", "aiff", "caf", "mp3",
                                                 "m4a", "png", "jpg",  "jpeg"};
        const bool isMIDI = extension == "mid";
        if (!media.contains(extension) && !(isMIDI && midiAllowed))
            return fileTypeProblem;
        if (!status || status->kind != FileKind::file || status->executable)
            return fileTypeProblem;
        // The validator has ruled out negative counts, so the conversion cannot wrap round to a
        // huge number.
        const auto byteCount = static_cast<std::uint64_t>(asset.byteCount);
        if (status->size != byteCount)
            return byteCountProblem;

        std::string digest;
        try {
            // The file may have been swapped since it was examined: what is read must be
            // what was checked.
            std::optional<Files::OpenFile> opened;
            try {
                opened.emplace(rootFolder().openBeneath(asset.path));
            } catch (const FileError& error) {
                if (error.errorCase() != FileError::Case::notRegularFile)
                    throw;
                // The path now leads to something other than a regular file, so it gets the same
                // answer as if it had been so when examined.
                return fileTypeProblem;
            }
            if (opened->size() != byteCount)
                return byteCountProblem;
            if (isMIDI) {
                // Comes before the read, because a MIDI file is held in memory whole for its
                // check.
                MIDIAsset::checkSize(byteCount);
                const Bytes bytes = opened->readExactly(byteCount);
                MIDIAsset::check(bytes);
                digest = ContentHash::sha256Hex(
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            } else {
                // Hashed up to the size just checked: a file still growing is refused, not read on.
                ContentHash::Hasher hasher;
                // Read in pieces, so a large audio file or picture is not held in memory whole.
                opened->readExactly(byteCount, [&](const std::uint8_t* data, std::size_t size) {
                    hasher.update(std::string_view(reinterpret_cast<const char*>(data), size));
                });
                digest = ContentHash::hex(hasher.finish());
            }
        } catch (const Error& error) {
            // Turns a failed read into this asset's diagnostic, so the other assets are still
            // checked.
            return unreadableProblem + error.description();
        }
        // The manifest may write the digest in capitals: AB12 matches ab12.
        if (!equalIgnoringCase(digest, asset.sha256))
            return digestProblem;
        return std::nullopt;
    }

    static bool equalIgnoringCase(std::string_view a, std::string_view b) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        // The sizes are compared first, since std::equal takes the length from a alone and would
        // read past the end of a shorter b.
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
            // Written with "/" on each platform, as declared paths are, so the two can be compared
            // as text.
            const std::string relative = entry.relativePath.generic_string();
            switch (entry.kind) {
            case FileKind::symbolicLink:
                record(relative, "symbolic links are not allowed in a pack");
                break;
            case FileKind::folder:
                break;
            case FileKind::file:
                // The manifest is the one file that need not be declared; an undeclared file falls
                // through and is reported like an entry of an unsupported kind.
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
    std::optional<Files::OpenFolder> rootFolder_;
    std::optional<FileError> rootFailure_;
};

// Runs only when AssetCheck found nothing, so the files it opens have matched their declared size
// and digest. It checks that each track's cues fit into the audio as decoded.
std::vector<ContentDiagnostic> backingAudioProblems(const ContentPack& pack, const fs::path& root,
                                                    const std::string& manifestLabel) {
    std::map<std::string, const PackAsset*> assets;
    // The first asset with an ID wins. The pointers lead into the manifest's list, which must not
    // change while the map is in use.
    for (const auto& asset : pack.manifest.assets)
        assets.try_emplace(asset.id, &asset);

    std::vector<ContentDiagnostic> diagnostics;
    for (const auto& track : pack.tracks) {
        if (track.backingAudio.empty())
            continue;
        // The plan needs beat zero and the end of the score from the metronome. If either plan
        // cannot be made, the track gets one diagnostic and its cues are not looked at.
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
                // 96,000 frames at 48,000 a second give 2.0 seconds. A rate of zero gives infinity
                // or not-a-number, which the test below refuses.
                duration = static_cast<double>(reader->lengthFrames()) / reader->sampleRate();
            } catch (const AudioFileError&) {
                diagnostics.push_back({manifestLabel, cue.id, "backing audio asset cannot be decoded"});
                continue;
            }
            // A cue that starts 1.5 seconds into the file and lasts 0.5 needs 2.0 seconds, so a
            // file of 2.0 passes. A file short by no more than the slack passes as well.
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
    // Comes after the full load, so a faulty pack reports its faults even when the application is
    // also too old for it.
    checkCompatibility(pack, appVersion, supportedCapabilities);
    return pack;
}

// The resolved root is what makes the link test in AssetCheck work, so the same path goes to each
// stage.
ContentPack ContentPackLoader::loadDirectory(const fs::path& folder) {
    // Links on the way to the folder are allowed; inside it none are.
    fs::path root = Files::resolved(fs::absolute(folder));
    if (root.empty())
        root = fs::absolute(folder).lexically_normal();
    // Drops a trailing separator: "/packs/a/" becomes "/packs/a". A bare "/" is its own parent and
    // stays.
    if (!root.has_filename() && root.has_parent_path())
        root = root.parent_path();
    const fs::path manifest = root / "pack.json";
    const std::string label = manifest.native();

    const std::optional<FileStatus> status = Files::examine(manifest);
    if (!status || status->kind != FileKind::file || status->size > manifestByteLimit)
        failWith({{label, "pack", manifestProblem}});
    Bytes bytes;
    try {
        // Bounded again: the file may have grown or been swapped since it was examined.
        bytes = Files::readOutsideFile(manifest, manifestByteLimit);
    } catch (const FileError& error) {
        // A system failure passes through as it is, while a file that grew too large or is no
        // longer regular is reported as a manifest problem.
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

// A JSON fault leaves as decodeJson throws it; faults of content are gathered into one error. The
// later stages depend on this validation, for instance for the range of the byte counts.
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
    // Without a folder there is nothing to check assets against, so a pack that declares even one
    // is refused.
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
    // A version that cannot be parsed, on either side, counts as incompatible; an application
    // exactly at the minimum passes. This comes before the capabilities, so they are reported only
    // to an application that is new enough.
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
