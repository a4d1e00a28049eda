#pragma once

// One call of ContentValidator::validate: the pack and file label, the diagnostics found
// so far, the working sets and the rules that every group of checks shares. Used only by
// the validator's own source files.

#include "core/content/PackLookup.h"
#include "core/model/A50RuntimeCompatibility.h"
#include "core/model/ContentDiagnostic.h"
#include "core/model/ContentPack.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tonemoor::ContentValidator {

// Views into the pack under validation; valid while that pack lives.
using IDSet = std::unordered_set<std::string_view>;

// The content features that only a declared capability unlocks, with the application
// version that capability demands, and the problem each reports without it.
enum class Gate {
    repertoire,
    programme,
    importRequirement,
    readinessPolicy,
    stepOutcomeSkills,
    flow,
    optionalPractice,
    presentation,
    panelActions,
    mediaBacking,
    musicalAnchors,
    chordOverlap,
};
struct GateRule {
    Capability capability;
    std::string_view problem;
};
// Indexed by Gate.
inline constexpr std::array<GateRule, 12> gateRules{{
    {Capability::repertoire, "repertoire needs repertoire-v1 and app 1.0.0"},
    {Capability::programmeFluency, "requires programme-fluency-v1 and app 0.9.0 or later"},
    {Capability::importWorkflow, "requires import-workflow-v1 and app 0.9.0 or later"},
    {Capability::outcomeBindings, "readinessRequirementPolicy requires outcome-bindings-v1 capability"},
    {Capability::outcomeBindings, "step outcomeSkills requires outcome-bindings-v1 capability"},
    {Capability::lessonFlow, "flow requires lesson-flow-v1 and app 0.7.0 or later"},
    {Capability::lessonPractice, "optional practice requires lesson-practice-v1 and app 0.8.0 or later"},
    {Capability::lessonPresentation, "presentation requires lesson-presentation-v1 capability"},
    {Capability::panelActions, "panel actions require panel-actions-v1 capability"},
    {Capability::mediaBacking, "media backing requires media-backing-v1 capability"},
    {Capability::musicalPerformance,
     "musical performance anchors require musical-performance-v1 and app 1.0.0"},
    {Capability::chordOverlap, "chord overlap requires chord-overlap-v1 and app 0.8.0 or later"},
}};

class Run {
public:
    struct WorkingSets {
        IDSet skillIDs;
        IDSet worldIDs;
        IDSet lessonIDs;
        IDSet trackIDs;
        IDSet assessmentProfileIDs;
        // For a repeated ID the first record wins.
        PackLookup::FirstByID<PackAsset> assetByID;
        PackLookup::FirstByID<LessonDefinition> lessonByID;
        PackLookup::FirstByID<TrackDefinition> trackByID;
        PackLookup::FirstByID<AssessmentProfileDefinition> profileByID;
    };

    // The findings one validation keeps. A hostile pack under the size cap can repeat a
    // finding for every step that meets it, billions of times; each distinct finding is kept
    // once, up to this many, and one last finding counts the distinct ones left out.
    static constexpr std::size_t maximumFindings = 1'000;

    Run(const ContentPack& pack, std::string file);

    const ContentPack& pack() const { return pack_; }
    const std::string& packID() const { return pack_.manifest.id; }
    const WorkingSets& sets() const { return sets_; }
    std::vector<ContentDiagnostic> takeDiagnostics();

    void report(std::string entity, std::string problem);
    void append(const std::vector<ContentDiagnostic>& diagnostics);

    // Whether the manifest lists the capability among its required ones and, where the
    // capability demands an application version, names a readable minimum not below it.
    bool admits(Capability capability) const;
    // Reports the gate's problem for the entity unless the pack admits its capability.
    void requireCapability(Gate gate, const std::string& entity);
    // An empty ID reports the kind word; every repeat reports the ID.
    void checkUniqueIDs(const std::vector<std::string>& ids, const std::string& kindWord);
    // A local ID, or "packID:localID" naming one of the manifest's dependencies.
    void checkReference(const std::string& reference, const IDSet& localIDs, const std::string& entity,
                        std::string_view label);

    void buildWorkingSets();

private:
    void add(ContentDiagnostic diagnostic);

    const ContentPack& pack_;
    std::string file_;
    std::vector<ContentDiagnostic> diagnostics_;
    // The kept findings' texts, and the hashes of those left out beyond the limit.
    std::unordered_set<std::string> kept_;
    std::unordered_set<std::size_t> leftOut_;
    WorkingSets sets_;
    // Read once: every step may ask about them.
    IDSet declaredCapabilities_;
    IDSet dependencyIDs_;
    std::optional<std::vector<std::int64_t>> minimumAppVersion_;
};

template <class Record> std::vector<std::string> idsOf(const std::vector<Record>& records) {
    std::vector<std::string> ids;
    ids.reserve(records.size());
    for (const auto& record : records)
        ids.push_back(record.id);
    return ids;
}

} // namespace tonemoor::ContentValidator
