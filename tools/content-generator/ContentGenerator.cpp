/*
 * Turns course sources into content packs held in memory, and brings output folders into line with
 * them or lists where they differ. A pack passes through a fixed sequence: preflight, asset bytes
 * and digests, encoding, validation, the check against released versions, and a trial registry
 * with the packs before it. Problems are collected as findings tied to source lines and thrown
 * together, so callers receive either complete packs or an error. Digests rest on the exact
 * generated bytes, which makes the encoding part of what a released version fixes.
 */
#include "tools/content-generator/ContentGenerator.h"

#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/content/AssetPath.h"
#include "core/content/ContentPackLoader.h"
#include "core/content/ContentValidator.h"
#include "core/content/CurriculumRegistry.h"
#include "core/model/A50RuntimeCompatibility.h"
#include "core/model/Version.h"
#include "tools/content-generator/Preflight.h"
#include "tools/content-generator/YamlReader.h"

#include <algorithm>
#include <optional>
#include <set>

namespace tonemoor::ContentGenerator {

namespace fs = std::filesystem;

namespace {

// Validator findings name records by ID; the source line of that ID helps the author most.
SourceLocation locate(const PackSource& source, const std::string& entity) {
    // Kinds are tried in this order, so an ID used by two kinds resolves to the earlier one: a
    // lesson and a track both called "intro" give the lesson's line.
    for (const char* kind : {"skill", "world", "sideQuest", "lesson", "track", "profile", "asset", "piece"}) {
        const auto found = source.lines.find(std::string(kind) + ":" + entity);
        if (found != source.lines.end())
            return found->second;
    }
    // Step keys have more text between the prefix and the step's ID, so they can't be looked up
    // directly and are matched by both ends: "step:scales/warmup" answers for "warmup".
    for (const auto& [key, where] : source.lines)
        if (key.starts_with("step:") && key.ends_with("/" + entity))
            return where;
    // An entity without a recorded line, such as one that is no record ID, is reported at the
    // pack's own location.
    return source.where;
}

// Completes the manifest in place with the size and digest of each asset and collects the bytes
// for output. An asset with a problem is reported and skipped, so the others are still checked in
// the same run.
void readAssets(const SourceFiles& sources, PackSource& source, std::map<std::string, std::string>& files,
                Findings& findings) {
    auto& assets = source.pack.manifest.assets;
    // The two lists are paired by index: manifest asset i must describe source asset i, so they
    // need the same length and order.
    for (std::size_t i = 0; i < source.assets.size(); ++i) {
        const SourceAsset& asset = source.assets[i];
        // This test comes before the path is joined to the source folder, so a path that leaves
        // the pack is never read.
        if (!AssetPath::staysInsidePack(asset.path)) {
            findings.add(asset.where, "asset " + asset.id + " has a path that leaves the pack folder");
            continue;
        }
        const std::string sourcePath = source.folder + "/" + asset.path;
        // Bytes the source already carries take precedence; the file is read only when there are
        // none.
        const auto bytes = asset.bytes ? asset.bytes : sources.read(sourcePath);
        if (!bytes) {
            findings.add(asset.where, "asset " + asset.id + " has no file at " + sourcePath);
            continue;
        }
        assets[i].byteCount = static_cast<std::int64_t>(bytes->size());
        assets[i].sha256 = ContentHash::sha256Hex(*bytes);
        files[asset.path] = *bytes;
    }
    // Import steps repeat the digest of the asset they name, so this has to wait until the loop
    // above has hashed the assets.
    for (auto& lesson : source.pack.lessons)
        for (auto& step : lesson.steps)
            if (step.importRequirement)
                for (const auto& asset : assets)
                    if (asset.id == step.importRequirement->assetID)
                        step.importRequirement->fileSHA256 = asset.sha256;
}

// Works in two stages. The validator's errors and warnings come first, each placed at a source
// line; only a pack without either goes on to the compatibility check and the round trip through
// its encoded document.
void validate(const PackSource& source, const ContentPack& pack, const std::string& document,
              Findings& findings) {
    // Kept apart from the caller's findings, so that the early return depends on this pack alone
    // and not on problems of packs before it.
    Findings found;
    for (const auto& diagnostic : ContentValidator::validate(pack, "pack.json"))
        found.add(locate(source, diagnostic.entity), diagnostic.entity + ": " + diagnostic.problem);
    for (const auto& diagnostic : ContentValidator::warnings(pack, "pack.json"))
        found.add(locate(source, diagnostic.entity),
                  "warning treated as an error: " + diagnostic.entity + ": " + diagnostic.problem);
    findings.add(found);
    if (!found.empty())
        return;
    try {
        ContentPackLoader::checkCompatibility(pack, A50RuntimeCompatibility::appVersion(),
                                              A50RuntimeCompatibility::supportedCapabilities());
        // The written bytes must read back as the same records: nothing may be lost on the way.
        if (ContentPackLoader::decode(document, "pack.json") != pack)
            findings.add(source.where, "the encoded pack.json does not read back as the same pack");
    } catch (const Error& error) {
        findings.add(source.where, error.description());
    }
}

// A released version keeps its bytes, and a new version comes after every released one, so
// that an upgraded library installs it beside the old and makes it active.
void checkReleased(const std::vector<ReleasedVersion>& released, const PackSource& source,
                   const GeneratedPack& generated, Findings& findings) {
    const std::string& version = generated.pack.manifest.version;
    const std::string digest = folderDigest(generated);
    // A version that is already recorded is judged by its bytes alone. With 1.1.0 and 1.2.0 both
    // released, generating 1.1.0 again with the same digest is accepted, although 1.2.0 comes
    // after it.
    bool recorded = false;
    bool changed = false;
    std::optional<std::string> later; // a released version this one does not come after
    for (const auto& entry : released) {
        if (entry.packID != source.packID)
            continue;
        if (entry.version == version) {
            recorded = true;
            // A version that shipped with other bytes before (two entries) can never be made again.
            changed = changed || entry.sha256 != digest;
        } else if (!Version::isNewer(version, entry.version) && !later) {
            // Holds the first released version that the current one does not exceed: with 1.2.0
            // released, a new 1.1.0 stores 1.2.0 here for the message.
            later = entry.version;
        }
    }
    if (changed)
        findings.add(source.where, source.packID + " " + version +
                                       " has been released, and its generated files have changed: "
                                       "give the pack a new version (and list " +
                                       version +
                                       " in compatibleProgressVersions to keep the learners' progress)");
    else if (!recorded && later)
        findings.add(source.where, source.packID + " " + version +
                                       " does not come after its released version " + *later +
                                       ": give the pack a version after every released one, or an upgraded "
                                       "library keeps the released one active");
}

// A FileError counts as "not the same", so an unreadable file is written again by write and
// reported by differences. The cap is the expected size, as a longer file cannot match anyway. The
// cast is needed where char is signed: byte 0xE9 would otherwise compare as 233 against -23.
bool sameBytes(const fs::path& path, const std::string& expected) {
    try {
        const Bytes bytes = Files::readCapped(path, expected.size());
        return bytes.size() == expected.size() &&
               std::equal(bytes.begin(), bytes.end(), expected.begin(),
                          [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    } catch (const FileError&) {
        return false;
    }
}

// The regular files and other items already below a pack folder, by relative path.
std::map<std::string, FileKind> existing(const fs::path& folder) {
    std::map<std::string, FileKind> found;
    std::error_code error;
    // symlink_status does not follow links, so a pack folder that is itself a link gives an empty
    // result, just like one that does not exist.
    if (!fs::is_directory(fs::symlink_status(folder, error)))
        return found;
    for (const auto& entry : Files::walk(folder))
        found.emplace(entry.relativePath.generic_string(), entry.kind);
    return found;
}

} // namespace

// Sorted keys and a fixed final newline give equal packs equal bytes, which the released digests
// and the comparison with files on disk depend on.
std::string packDocument(const ContentPack& pack) {
    return encodeJson(pack, JsonStyle::prettySorted) + "\n";
}

// Hashes the path, size and content of each file, in the map's path order, so the order in which
// files were added has no effect. The size and the zero bytes mark where each part ends: file "a"
// holding "xy" goes in as "a", 0, "2", 0, "xy". Renaming a file therefore changes the digest even
// if its content stays the same.
std::string folderDigest(const GeneratedPack& pack) {
    ContentHash::Hasher hasher;
    for (const auto& [path, bytes] : pack.files) {
        const std::string header = path + '\0' + std::to_string(bytes.size()) + '\0';
        hasher.update(header);
        hasher.update(bytes);
    }
    return ContentHash::hex(hasher.finish());
}

// Having no file of released versions is normal and means that nothing has shipped; a file that
// exists must have exactly the expected keys.
std::vector<ReleasedVersion> readReleased(const SourceFiles& sources) {
    const auto text = sources.read(releasedFile);
    if (!text)
        return {};
    const YamlReader reader(releasedFile);
    const YAML::Node root = reader.load(*text);
    reader.expectKeys(root, {"released"}, "the released versions");
    std::vector<ReleasedVersion> released;
    for (const auto& node : reader.list(root, "released")) {
        reader.expectKeys(node, {"pack", "version", "sha256"}, "a released version");
        released.push_back(
            {reader.text(node, "pack"), reader.text(node, "version"), reader.text(node, "sha256")});
    }
    return released;
}

// Recorded entries keep their place and digest, and a current pack is appended only if its ID and
// version are not listed yet. Running it again on its own result adds nothing, and a changed
// digest never replaces a recorded one.
std::string releasedDocument(const std::vector<ReleasedVersion>& released,
                             const std::vector<GeneratedPack>& packs) {
    std::vector<ReleasedVersion> entries = released;
    for (const auto& pack : packs) {
        const ReleasedVersion current{pack.pack.manifest.id, pack.pack.manifest.version, folderDigest(pack)};
        if (std::none_of(entries.begin(), entries.end(), [&](const ReleasedVersion& entry) {
                return entry.packID == current.packID && entry.version == current.version;
            }))
            entries.push_back(current);
    }
    std::string text =
        "# Pack versions that have shipped. Their generated files may never change: give a pack a\n"
        "# new version before changing its content. \"content-generator --release\" adds the\n"
        "# current versions.\n"
        "released:\n";
    for (const auto& entry : entries)
        text += "  - {pack: " + entry.packID + ", version: " + entry.version + ", sha256: " + entry.sha256 +
                "}\n";
    // Without this, "released:" would have no value and read as null instead of an empty list.
    if (entries.empty())
        text += "  []\n";
    return text;
}

// Preflight problems end the run before any asset is read. After that, findings accumulate over
// the packs and are thrown once at the end, so the caller gets the full list or the full set of
// packs.
std::vector<GeneratedPack> generate(const SourceFiles& sources) {
    CourseSource course = readCourse(sources);
    Findings findings;
    preflight(course, findings);
    findings.throwIfAny();

    std::vector<ReleasedVersion> released;
    try {
        released = readReleased(sources);
    } catch (const SourceError& error) {
        // A faulty list of released versions becomes a finding and the packs are still examined,
        // against an empty list; the run fails at the end regardless.
        findings.add(error);
    }
    std::vector<GeneratedPack> generated;
    std::vector<ContentPack> registryPacks;
    for (auto& source : course.packs) {
        GeneratedPack pack{source.folder, {}, {}};
        // Separate from the overall findings, so missing assets in one pack do not keep a later
        // pack from being validated.
        Findings assetFindings;
        readAssets(sources, source, pack.files, assetFindings);
        // The copy must follow readAssets, which writes sizes and digests into the source's pack;
        // taken earlier, it would encode a manifest without them.
        pack.pack = source.pack;
        const std::string document = packDocument(pack.pack);
        pack.files["pack.json"] = document;
        findings.add(assetFindings);
        // Without its assets' digests the validator would only repeat the missing files.
        if (assetFindings.empty())
            validate(source, pack.pack, document, findings);
        // Called once pack.json is among the files, because the folder digest covers it along with
        // the assets.
        checkReleased(released, source, pack, findings);
        // Each pack must also fit beside the packs installed before it.
        registryPacks.push_back(pack.pack);
        // Tried only while no pack so far has a finding, since a known fault would probably show
        // up here a second time. The registry itself is dropped; building it without an exception
        // is the test.
        if (findings.empty()) {
            try {
                CurriculumRegistry registry(registryPacks);
            } catch (const Error& error) {
                findings.add(source.where,
                             "the packs up to this one do not form a curriculum: " + error.description());
            }
        }
        generated.push_back(std::move(pack));
    }
    findings.throwIfAny();
    return generated;
}

// Follows the same path as a course pack, but without assets, released versions or a registry. It
// is also decoded the way a pack without a folder is, with the app version and capabilities
// checked.
GeneratedPack generateEngineeringExample(const SourceFiles& sources) {
    CourseSource course = readEngineeringCourse(sources, engineeringExampleFolder, engineeringExampleID);
    Findings findings;
    preflight(course, findings);
    findings.throwIfAny();
    const PackSource& source = course.packs.front();
    if (!source.assets.empty())
        findings.add(source.where, "the engineering example is read without a folder, so it may have no assets");
    GeneratedPack pack{source.folder, source.pack, {}};
    const std::string document = packDocument(pack.pack);
    pack.files["pack.json"] = document;
    validate(source, pack.pack, document, findings);
    // Throws before the last decoding step, so a fault already found is not reported twice.
    findings.throwIfAny();
    try {
        // Exactly as the application decodes it.
        ContentPackLoader::decodeWithoutDirectory(document, "pack.json", A50RuntimeCompatibility::appVersion(),
                                                  A50RuntimeCompatibility::supportedCapabilities());
    } catch (const Error& error) {
        findings.add(source.where, error.description());
    }
    findings.throwIfAny();
    return pack;
}

// Works in two passes for each pack: first it writes the files that are new or different, then it
// removes what does not belong. Files whose bytes already match are left untouched.
void write(const std::vector<GeneratedPack>& packs, const fs::path& output) {
    for (const auto& pack : packs) {
        const fs::path folder = output / pack.folder;
        Files::makeFolders(folder);
        for (const auto& [path, bytes] : pack.files) {
            const fs::path target = folder / path;
            if (sameBytes(target, bytes))
                continue;
            Files::makeFolders(target.parent_path());
            Files::writeAtomically(target, bytes);
        }
        // Whatever the generator did not write (a stray .DS_Store, a file of an earlier
        // version) would make the loader refuse the folder.
        std::set<std::string> folders;
        // Collects every folder above a generated file: "media/audio/a.mid" adds "media/audio" and
        // then "media". The loop ends when a relative path has no parent left.
        for (const auto& [path, bytes] : pack.files)
            for (fs::path parent = fs::path(path).parent_path(); !parent.empty();
                 parent = parent.parent_path())
                folders.insert(parent.generic_string());
        const auto found = existing(folder);
        // A folder's path sorts before the paths inside it, so going backwards handles the
        // contents first. Forwards, removing a folder would leave later entries that no longer
        // exist.
        for (auto entry = found.rbegin(); entry != found.rend(); ++entry) {
            // A folder stays if a generated file lies somewhere below it; anything else must be a
            // regular file at a generated path.
            const bool keep = entry->second == FileKind::folder
                                  ? folders.contains(entry->first)
                                  : entry->second == FileKind::file && pack.files.contains(entry->first);
            if (!keep)
                Files::removeTree(folder / entry->first);
        }
    }
}

// Compares in both directions without changing anything on disk: generated files against the
// folder, then the folder against the generated files.
std::vector<std::string> differences(const std::vector<GeneratedPack>& packs, const fs::path& output) {
    std::vector<std::string> lines;
    for (const auto& pack : packs) {
        const fs::path folder = output / pack.folder;
        const auto found = existing(folder);
        for (const auto& [path, bytes] : pack.files) {
            const auto entry = found.find(path);
            // Something other than a regular file at the expected path, such as a folder or a
            // link, counts as missing.
            if (entry == found.end() || entry->second != FileKind::file)
                lines.push_back(pack.folder + "/" + path + ": missing");
            else if (!sameBytes(folder / path, bytes))
                lines.push_back(pack.folder + "/" + path + ": differs from its source");
        }
        for (const auto& [path, kind] : found)
            if (kind != FileKind::folder && !pack.files.contains(path))
                lines.push_back(pack.folder + "/" + path + ": not generated");
    }
    return lines;
}

} // namespace tonemoor::ContentGenerator
