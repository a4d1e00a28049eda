/*
 * Gathers the findings of one pack validation and answers the questions that the groups of checks
 * have in common. The constructor reads the manifest, and buildWorkingSets must run before a check
 * reads sets(), whose members are empty until then. Findings from report and append both pass
 * through add, which drops repeats and enforces the limit, and takeDiagnostics hands over the
 * result.
 */
#include "core/content/ContentValidatorRun.h"

#include "core/base/NumberText.h"
#include "core/model/Version.h"

namespace tonemoor::ContentValidator {

// pack_ is a reference and the sets hold views of the manifest's texts, so the pack must outlive
// the Run and stay unchanged.
Run::Run(const ContentPack& pack, std::string file)
    : pack_(pack), file_(std::move(file)), declaredCapabilities_(pack.manifest.requiredCapabilities.begin(),
                                                                 pack.manifest.requiredCapabilities.end()),
      minimumAppVersion_(Version::exactNumbers(pack.manifest.minimumAppVersion)) {
    if (pack.manifest.dependencies)
        for (const auto& dependency : *pack.manifest.dependencies)
            dependencyIDs_.insert(dependency.packID);
}

void Run::report(std::string entity, std::string problem) {
    add({file_, std::move(entity), std::move(problem)});
}

void Run::append(const std::vector<ContentDiagnostic>& diagnostics) {
    for (const ContentDiagnostic& diagnostic : diagnostics)
        add(diagnostic);
}

void Run::add(ContentDiagnostic diagnostic) {
    // The three fields with separators no identifier can hold, so different findings never
    // share a text.
    std::string text = diagnostic.file;
    text += '\0';
    text += diagnostic.entity;
    text += '\0';
    text += diagnostic.problem;
    // Tested before the limit, so a repeat of a kept finding is not counted among those left out.
    if (kept_.contains(text))
        return;
    if (diagnostics_.size() < maximumFindings) {
        kept_.insert(std::move(text));
        diagnostics_.push_back(std::move(diagnostic));
        return;
    }
    // A hash has a fixed size however long the text, and repeats hash alike and count once.
    leftOut_.insert(std::hash<std::string>{}(text));
}

std::vector<ContentDiagnostic> Run::takeDiagnostics() {
    std::vector<ContentDiagnostic> diagnostics = std::move(diagnostics_);
    // Appended directly, since add would refuse it at the limit: 1,003 distinct findings give
    // 1,000 entries and a last one counting 3 more.
    if (!leftOut_.empty())
        diagnostics.push_back({file_, packID(),
                               integerText(static_cast<std::int64_t>(leftOut_.size())) +
                                   (leftOut_.size() == 1 ? " more finding not listed" : " more findings not listed")});
    // Without this, a finding reported again later would pass for a repeat of one already handed
    // over.
    kept_.clear();
    leftOut_.clear();
    return diagnostics;
}

bool Run::admits(Capability capability) const {
    // Read once: every step may ask.
    static const auto thresholds = [] {
        std::array<std::optional<std::vector<std::int64_t>>, enumTable<Capability>.size> read;
        for (const Capability each : allCases<Capability>())
            read[static_cast<std::size_t>(each)] =
                Version::exactNumbers(A50RuntimeCompatibility::minimumAppVersion(each));
        return read;
    }();
    if (!declaredCapabilities_.contains(toRaw(capability)))
        return false;
    const auto& threshold = thresholds[static_cast<std::size_t>(capability)];
    // Without a threshold the declaration is enough. With a threshold of 0.9.0, a minimum of 0.9.0
    // passes, while 0.8.5 or an unreadable one fails.
    return !threshold || (minimumAppVersion_ && !versionPrecedes(*minimumAppVersion_, *threshold));
}

void Run::requireCapability(Gate gate, const std::string& entity) {
    // Position alone links a gate to its rule, so the enumerators and gateRules must keep the same
    // order.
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
    // Accepts one colon with text after it: basics:scale needs the dependency basics, while a:b:c
    // is unknown unless it is a local ID. The part after the colon is not looked up.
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
