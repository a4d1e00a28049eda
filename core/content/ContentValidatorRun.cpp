#include "core/content/ContentValidatorRun.h"

#include "core/model/Version.h"

#include <algorithm>

namespace tonemoor::ContentValidator {

void Run::report(std::string entity, std::string problem) {
    diagnostics_.push_back({file_, std::move(entity), std::move(problem)});
}

void Run::append(const std::vector<ContentDiagnostic>& diagnostics) {
    diagnostics_.insert(diagnostics_.end(), diagnostics.begin(), diagnostics.end());
}

bool Run::admits(Capability capability) const {
    const auto& declared = pack_.manifest.requiredCapabilities;
    if (std::find(declared.begin(), declared.end(), toRaw(capability)) == declared.end())
        return false;
    const std::string_view threshold = A50RuntimeCompatibility::minimumAppVersion(capability);
    if (threshold.empty())
        return true;
    const auto minimum = Version::exactNumbers(pack_.manifest.minimumAppVersion);
    return minimum && !versionPrecedes(*minimum, *Version::exactNumbers(threshold));
}

void Run::requireCapability(Gate gate, const std::string& entity) {
    const GateRule& rule = gateRules[static_cast<std::size_t>(gate)];
    if (!admits(rule.capability))
        report(entity, std::string(rule.problem));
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
        const std::string_view packID(reference.data(), colon);
        const auto& dependencies = pack_.manifest.dependencies;
        if (dependencies && std::any_of(dependencies->begin(), dependencies->end(),
                                        [&](const PackDependency& d) { return d.packID == packID; }))
            return;
    }
    report(entity, "unknown " + std::string(label) + " " + reference);
}

void Run::buildWorkingSets() {
    for (const auto& skill : pack_.skills)
        sets_.skillIDs.insert(skill.id);
    for (const auto& world : pack_.worlds)
        sets_.worldIDs.insert(world.id);
    for (const auto& lesson : pack_.lessons) {
        sets_.lessonIDs.insert(lesson.id);
        sets_.lessonByID.try_emplace(lesson.id, &lesson);
    }
    for (const auto& track : pack_.tracks)
        sets_.trackIDs.insert(track.id);
    for (const auto& profile : pack_.assessmentProfiles)
        sets_.assessmentProfileIDs.insert(profile.id);
    for (const auto& asset : pack_.manifest.assets)
        sets_.assetByID.try_emplace(asset.id, &asset);
}

} // namespace tonemoor::ContentValidator
