#include "core/content/ContentValidatorRun.h"

#include "core/content/ContentPackLoader.h"

namespace tonemoor::ContentValidator {

Run::Run(const ContentPack& pack, std::string file)
    : pack_(pack), file_(std::move(file)), declaredCapabilities_(pack.manifest.requiredCapabilities.begin(),
                                                                 pack.manifest.requiredCapabilities.end()),
      minimumAppVersion_(ContentPackLoader::parseVersion(pack.manifest.minimumAppVersion)) {
    if (pack.manifest.dependencies)
        for (const auto& dependency : *pack.manifest.dependencies)
            dependencyIDs_.insert(dependency.packID);
}

void Run::report(std::string entity, std::string problem) {
    diagnostics_.push_back({file_, std::move(entity), std::move(problem)});
}

void Run::append(const std::vector<ContentDiagnostic>& diagnostics) {
    diagnostics_.insert(diagnostics_.end(), diagnostics.begin(), diagnostics.end());
}

bool Run::declares(std::string_view capability) const {
    return declaredCapabilities_.contains(capability);
}

bool Run::minimumAppVersionReaches(const std::vector<std::int64_t>& threshold) const {
    return minimumAppVersion_ && !versionPrecedes(*minimumAppVersion_, threshold);
}

void Run::requireCapability(std::string_view capability, const std::string& entity) {
    if (!declares(capability) || !minimumAppVersionReaches({0, 9, 0}))
        report(entity, "requires " + std::string(capability) + " and app 0.9.0 or later");
}

void Run::checkUniqueIDs(const std::vector<std::string>& ids, const std::string& kindWord) {
    std::unordered_set<std::string_view> seen;
    for (const auto& id : ids) {
        if (id.empty())
            report(kindWord, "ID cannot be empty");
        if (!seen.insert(id).second)
            report(id, "duplicate " + kindWord + " ID");
    }
}

void Run::checkReference(const std::string& reference, const IDSet& localIDs, const std::string& entity,
                         std::string_view label) {
    if (localIDs.contains(reference))
        return;
    const auto colon = reference.find(':');
    if (colon != std::string::npos && colon + 1 < reference.size() &&
        reference.find(':', colon + 1) == std::string::npos) {
        if (dependencyIDs_.contains(std::string_view(reference.data(), colon)))
            return;
    }
    report(entity, "unknown " + std::string(label) + " " + reference);
}

void Run::buildWorkingSets() {
    for (const auto& skill : pack_.skills)
        sets_.skillIDs.insert(skill.id);
    for (const auto& world : pack_.worlds)
        sets_.worldIDs.insert(world.id);
    for (const auto& lesson : pack_.lessons)
        sets_.lessonIDs.insert(lesson.id);
    for (const auto& track : pack_.tracks)
        sets_.trackIDs.insert(track.id);
    for (const auto& profile : pack_.assessmentProfiles)
        sets_.assessmentProfileIDs.insert(profile.id);
    sets_.lessonByID = PackLookup::firstByID(pack_.lessons);
    sets_.trackByID = PackLookup::firstByID(pack_.tracks);
    sets_.profileByID = PackLookup::firstByID(pack_.assessmentProfiles);
    sets_.assetByID = PackLookup::firstByID(pack_.manifest.assets);
}

} // namespace tonemoor::ContentValidator
