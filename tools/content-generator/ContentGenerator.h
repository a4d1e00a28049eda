#pragma once

// Turns the course sources into the exact pack folders the application ships.

#include "tools/content-generator/CourseSource.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tonemoor::ContentGenerator {

struct GeneratedPack {
    std::string folder; // "World02"
    ContentPack pack;
    std::map<std::string, std::string> files; // pack.json and assets, by path in the folder

    bool operator==(const GeneratedPack&) const = default;
};

// A pack version that has shipped, and the digest of its generated folder.
struct ReleasedVersion {
    std::string packID;
    std::string version;
    std::string sha256;

    bool operator==(const ReleasedVersion&) const = default;
};

// The file of released versions in the source folder.
inline constexpr const char* releasedFile = "released.yaml";

// Reads, checks and encodes every pack: the sources, the course rules, the real content
// validator (with no warnings allowed), this application's compatibility, the packs as one
// curriculum after each pack in turn, and the released versions, whose bytes may never
// change. Throws SourceError with every finding.
std::vector<GeneratedPack> generate(const SourceFiles& sources);

// The engineering example the application compiles in: its source folder name (the source is
// "<folder>.yaml"), the folder it is generated into below the example output, and its pack ID,
// one of the engineering pack IDs.
inline constexpr const char* engineeringExampleFolder = "EngineeringExample";
inline constexpr const char* engineeringExampleID = "a50.acceptance";

// Reads and checks the engineering example as the application takes it: an engineering pack
// of the course's settings, decoded from its bytes alone, so with no assets. Throws
// SourceError with every finding.
GeneratedPack generateEngineeringExample(const SourceFiles& sources);

// The bytes of a pack.json: keys sorted, two-space indentation, a final line break.
std::string packDocument(const ContentPack& pack);

// SHA-256 over the folder's file paths, sizes and bytes, in path order.
std::string folderDigest(const GeneratedPack& pack);

std::vector<ReleasedVersion> readReleased(const SourceFiles& sources);
// The released list with every generated pack's current version added (or kept).
std::string releasedDocument(const std::vector<ReleasedVersion>& released,
                             const std::vector<GeneratedPack>& packs);

// Brings each pack folder below `output` to exactly the generated files: changed files are
// replaced, missing ones written, anything else in the folder removed.
void write(const std::vector<GeneratedPack>& packs, const std::filesystem::path& output);

// One line for each file that differs between the generated packs and the folders below
// `output`: changed, missing or not generated. Empty when the folders are up to date.
std::vector<std::string> differences(const std::vector<GeneratedPack>& packs,
                                     const std::filesystem::path& output);

} // namespace tonemoor::ContentGenerator
