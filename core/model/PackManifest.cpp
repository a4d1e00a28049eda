/*
 * Converts the manifest, its dependencies and its assets to and from JSON, and works out which
 * pack versions share progress. The manifest codec requests the two smaller types by name, so
 * their keys are defined once, in their own codecs.
 */
#include "core/model/PackManifest.h"

namespace tonemoor {

// Starts from the pack's own version, so the result is never empty, and adds the declared ones.
// Version "2" with ["1", "2"] gives {"1", "2"}, as the set drops the duplicate. Order is textual:
// "1.10" sorts before "1.9".
std::set<std::string> PackManifest::progressVersions() const {
    std::set<std::string> versions{version};
    if (compatibleProgressVersions)
        versions.insert(compatibleProgressVersions->begin(), compatibleProgressVersions->end());
    return versions;
}

PackDependency JsonCodec<PackDependency>::read(const JsonValue& v) {
    return {v.required<std::string>("packID"), v.required<std::string>("minimumVersion")};
}

JsonNode JsonCodec<PackDependency>::write(const PackDependency& d) {
    JsonNode node = JsonNode::object();
    node.set("packID", d.packID).set("minimumVersion", d.minimumVersion);
    return node;
}

PackAsset JsonCodec<PackAsset>::read(const JsonValue& v) {
    return {v.required<std::string>("id"), v.required<std::string>("path"),
            v.required<std::int64_t>("byteCount"), v.required<std::string>("sha256")};
}

JsonNode JsonCodec<PackAsset>::write(const PackAsset& a) {
    JsonNode node = JsonNode::object();
    node.set("id", a.id).set("path", a.path).set("byteCount", a.byteCount).set("sha256", a.sha256);
    return node;
}

PackManifest JsonCodec<PackManifest>::read(const JsonValue& v) {
    // Filled by position; id and version are both strings, so only their order keeps them apart.
    return {v.required<std::string>("id"),
            v.required<std::string>("version"),
            v.required<std::int64_t>("schemaVersion"),
            v.required<std::string>("minimumAppVersion"),
            v.required<std::vector<std::string>>("requiredCapabilities"),
            v.required<std::string>("attribution"),
            v.required<std::vector<PackAsset>>("assets"),
            v.optional<std::vector<std::string>>("compatibleProgressVersions"),
            v.optional<ContentPackKind>("kind"),
            v.optional<std::vector<PackDependency>>("dependencies")};
}

JsonNode JsonCodec<PackManifest>::write(const PackManifest& m) {
    JsonNode node = JsonNode::object();
    node.set("id", m.id)
        .set("version", m.version)
        .set("schemaVersion", m.schemaVersion)
        .set("minimumAppVersion", m.minimumAppVersion)
        .set("requiredCapabilities", m.requiredCapabilities)
        .set("attribution", m.attribution)
        .set("assets", m.assets)
        .setOptional("compatibleProgressVersions", m.compatibleProgressVersions)
        .setOptional("kind", m.kind)
        .setOptional("dependencies", m.dependencies);
    return node;
}

} // namespace tonemoor
