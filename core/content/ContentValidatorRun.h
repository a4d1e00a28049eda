#pragma once

// One call of ContentValidator::validate: the pack and file label, the diagnostics found
// so far, the working sets and the rules that every group of checks shares. Used only by
// the validator's own source files.

#include "core/content/PackLookup.h"
#include "core/model/ContentDiagnostic.h"
#include "core/model/ContentPack.h"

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

    Run(const ContentPack& pack, std::string file);

    const ContentPack& pack() const { return pack_; }
    const std::string& packID() const { return pack_.manifest.id; }
    const WorkingSets& sets() const { return sets_; }
    std::vector<ContentDiagnostic> takeDiagnostics() { return std::move(diagnostics_); }

    void report(std::string entity, std::string problem);
    void append(const std::vector<ContentDiagnostic>& diagnostics);

    // Whether the manifest lists the capability among its required ones.
    bool declares(std::string_view capability) const;
    // Whether the minimum application version is readable and not below the threshold.
    bool minimumAppVersionReaches(const std::vector<std::int64_t>& threshold) const;
    // The capability gate with the 0.9.0 threshold and its shared message.
    void requireCapability(std::string_view capability, const std::string& entity);
    // An empty ID reports the kind word; every repeat reports the ID.
    void checkUniqueIDs(const std::vector<std::string>& ids, const std::string& kindWord);
    // A local ID, or "packID:localID" naming one of the manifest's dependencies.
    void checkReference(const std::string& reference, const IDSet& localIDs, const std::string& entity,
                        std::string_view label);

    void buildWorkingSets();

private:
    const ContentPack& pack_;
    std::string file_;
    std::vector<ContentDiagnostic> diagnostics_;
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
