#pragma once

#include "core/base/EnumTable.h"
#include "core/base/Json.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tonemoor {

enum class ContentPackKind { engineering, curriculum, quest };

template <>
inline constexpr EnumTable<ContentPackKind, 3> enumTable<ContentPackKind>{
    {"engineering", "curriculum", "quest"}};

// Another pack that must be active beside this one.
struct PackDependency {
    std::string packID;
    std::string minimumVersion;
    bool operator==(const PackDependency&) const = default;
};

// One declared media file of the pack folder.
struct PackAsset {
    std::string id;
    std::string path;
    std::int64_t byteCount = 0;
    std::string sha256;
    bool operator==(const PackAsset&) const = default;
};

// The identity, requirements and asset list of a pack.
struct PackManifest {
    std::string id;
    std::string version;
    std::int64_t schemaVersion = 0;
    std::string minimumAppVersion;
    std::vector<std::string> requiredCapabilities;
    std::string attribution;
    std::vector<PackAsset> assets;
    // Absent and empty differ in what the author wrote, though both mean "none".
    std::optional<std::vector<std::string>> compatibleProgressVersions;
    std::optional<ContentPackKind> kind;
    std::optional<std::vector<PackDependency>> dependencies;

    std::vector<PackDependency> dependencyList() const {
        return dependencies.value_or(std::vector<PackDependency>{});
    }
    // The pack versions whose learning evidence counts for this version.
    std::set<std::string> progressVersions() const;

    bool operator==(const PackManifest&) const = default;
};

template <> struct JsonCodec<PackDependency> {
    static PackDependency read(const JsonValue& v);
    static JsonNode write(const PackDependency& d);
};
template <> struct JsonCodec<PackAsset> {
    static PackAsset read(const JsonValue& v);
    static JsonNode write(const PackAsset& a);
};
template <> struct JsonCodec<PackManifest> {
    static PackManifest read(const JsonValue& v);
    static JsonNode write(const PackManifest& m);
};

} // namespace tonemoor
