#pragma once

#include "core/base/Error.h"
#include "core/base/Instant.h"
#include "core/model/ContentPack.h"
#include "core/model/LearningEvidence.h"
#include "core/model/SkillProgress.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tonemoor {

// Why a set of packs cannot be active together. The descriptions are shown to the learner.
class CurriculumRegistryError : public Error {
public:
    enum class Case { duplicatePack, missingDependency, incompatibleDependency, missingReference, cycle };

    struct DuplicatePack {
        std::string packID;
        bool operator==(const DuplicatePack&) const = default;
    };
    struct MissingDependency {
        std::string pack;
        std::string dependency;
        bool operator==(const MissingDependency&) const = default;
    };
    struct IncompatibleDependency {
        std::string pack;
        std::string dependency;
        std::string required;
        bool operator==(const IncompatibleDependency&) const = default;
    };
    struct MissingReference {
        std::string pack;
        std::string reference;
        bool operator==(const MissingReference&) const = default;
    };
    struct Cycle {
        std::string node;
        bool operator==(const Cycle&) const = default;
    };
    // In the order of Case.
    using Payload =
        std::variant<DuplicatePack, MissingDependency, IncompatibleDependency, MissingReference, Cycle>;

    static CurriculumRegistryError duplicatePack(std::string packID);
    static CurriculumRegistryError missingDependency(std::string pack, std::string dependency);
    static CurriculumRegistryError incompatibleDependency(std::string pack, std::string dependency,
                                                          std::string required);
    static CurriculumRegistryError missingReference(std::string pack, std::string reference);
    static CurriculumRegistryError cycle(std::string node);

    Case errorCase() const { return static_cast<Case>(payload_.index()); }
    const Payload& payload() const { return payload_; }

    bool operator==(const CurriculumRegistryError& other) const { return payload_ == other.payload_; }

private:
    CurriculumRegistryError(Payload payload, std::string description)
        : Error(std::move(description)), payload_(std::move(payload)) {}

    Payload payload_;
};

// A skill reference resolved to the registry's own records; valid while the registry lives.
struct ResolvedSkill {
    const ContentPack* pack = nullptr;
    const SkillDefinition* skill = nullptr;

    bool operator==(const ResolvedSkill&) const = default;
};

// A set of packs proven to fit together: unique IDs, dependencies present at sufficient
// versions, every cross-pack reference resolvable, every programme valid against the whole
// set, and no dependency cycle. It never changes; a change of the active packs builds a new one.
class CurriculumRegistry {
public:
    // Throws CurriculumRegistryError, or ContentPackLoadError::invalid with a programme's
    // findings, for the first problem met; nothing is kept then.
    explicit CurriculumRegistry(std::vector<ContentPack> packs);

    // Every pack, keyed by its manifest id.
    const std::map<std::string, ContentPack>& packs() const { return packs_; }

    // An ID as written in a pack, made global: unchanged when it already names a pack.
    static std::string qualifiedID(std::string_view id, std::string_view packID);

    // The pack and skill that a reference written in pack fromPackID names. A reference into
    // another pack counts only when fromPackID declares a dependency on it.
    std::optional<ResolvedSkill> resolveSkill(std::string_view reference, std::string_view fromPackID) const;

    // Progress of every skill of every pack under its qualified ID, and in addition the skills
    // of pack packID under their IDs as written, with prerequisites in other packs counted.
    SkillProgressMap skillProgress(std::string_view packID, const std::vector<LearningEvidence>& evidence,
                                   Instant now) const;
    // The same in two halves, for callers that want several packs' progress from one history:
    // every pack's progress under qualified IDs, computed once, then one pack's view of it.
    SkillProgressMap qualifiedSkillProgress(const std::vector<LearningEvidence>& evidence, Instant now) const;
    SkillProgressMap skillProgress(std::string_view packID, SkillProgressMap qualified) const;

    // A version as the dependency check compares it: pieces split at full stops with empty
    // ones dropped, each read as a signed decimal integer, or -1 when it is not one. A
    // dependency is met when the installed components do not precede the required ones.
    static std::vector<std::int64_t> versionComponents(std::string_view version);

private:
    std::map<std::string, ContentPack> packs_;
};

} // namespace tonemoor
