#pragma once

#include "core/base/Calendar.h"
#include "core/base/Instant.h"
#include "core/model/ContentPack.h"
#include "core/model/LearningEvidence.h"
#include "core/model/ProgrammeDefinition.h"
#include "core/model/SkillProgress.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tonemoor {

// The computed progress of one programme task; never stored.
struct ProgrammeTaskProgress {
    std::string taskID;
    ProgrammeStatus status = ProgrammeStatus::notStarted;
    // Distinct qualifying passes, counted by pass ID.
    std::int64_t independentPasses = 0;
    // The first pass on a later local day than the first pass.
    std::optional<Instant> retainedAt;
    // While only independent: the local day from which a recall pass counts.
    std::optional<std::string> nextRecallDay;
    // True for operating tasks, which the learner confirms.
    bool selfConfirmed = false;

    bool operator==(const ProgrammeTaskProgress&) const = default;
};

// The computed state of the whole route; never stored.
struct ProgrammeSummary {
    std::int64_t clearedWorlds = 0;
    std::int64_t requiredWorlds = 0;
    std::int64_t independentFunctions = 0;
    std::int64_t retainedFunctions = 0;
    std::int64_t independentMusic = 0;
    std::int64_t retainedMusic = 0;
    std::int64_t requiredMusic = 0;
    bool routeComplete = false;
    bool retained = false;

    bool operator==(const ProgrammeSummary&) const = default;
};

// Skill progress as the curriculum registry over the packs rolls it up for each pack, keyed
// by pack ID: each inner map holds that pack's skills under their IDs as written and every
// registry skill under its qualified ID.
using SkillProgressByPack = std::map<std::string, std::map<std::string, SkillProgress>>;

class CurriculumRegistry;

// Saved evidence arranged once for many questions about it: one record per ID for task
// passes, and every record as saved by its pack, lesson and step for step evidence. It points
// into the list it was made from, which must outlive it.
struct ProgrammeEvidence {
    explicit ProgrammeEvidence(const std::vector<LearningEvidence>& evidence);

    std::vector<const LearningEvidence*> distinct;
    std::unordered_map<std::string, std::vector<const LearningEvidence*>> byStep;
};

// Turns saved learning evidence into programme progress. Every function is pure, takes the
// moment of judgement as `now` (evidence recorded after it never counts) and never throws.
// Lookups of packs, lessons, steps and tasks by ID take the first match in list order.
namespace ProgrammeFluency {

// "YYYY-MM-DD" in the calendar's zone; no value for an instant the calendar cannot place.
std::optional<std::string> localDay(Instant instant, const Calendar& calendar);

// Whether the record's day stamp is the local day of its time in its own, known zone.
bool isLocalDayConsistent(const LearningEvidence& evidence);

// Whether the record is an unassisted, completed, whole pass of exactly this task.
bool isQualifyingEvidence(const LearningEvidence& evidence, const ProgrammeTaskDefinition& task,
                          const std::vector<ContentPack>& packs, Instant now);

// Records sharing an ID count once when identical and not at all when they differ.
ProgrammeTaskProgress taskProgress(const ProgrammeTaskDefinition& task,
                                   const std::vector<LearningEvidence>& evidence,
                                   const std::vector<ContentPack>& packs, Instant now);

ProgrammeTaskProgress taskProgress(const ProgrammeTaskDefinition& task, const ProgrammeEvidence& evidence,
                                   const std::vector<ContentPack>& packs, Instant now);

// Whether any passed record, assisted or not, comes from the referenced step.
bool hasStepEvidence(const ProgrammeStepReference& reference, const std::vector<LearningEvidence>& evidence,
                     const std::vector<ContentPack>& packs, Instant now);
bool hasStepEvidence(const ProgrammeStepReference& reference, const ProgrammeEvidence& evidence,
                     const std::vector<ContentPack>& packs, Instant now);

ProgrammeStatus functionStatus(const A50FunctionCoverage& function, const ProgrammeDefinition& programme,
                               const std::vector<LearningEvidence>& evidence,
                               const std::vector<ContentPack>& packs, Instant now);
ProgrammeStatus functionStatus(const A50FunctionCoverage& function, const ProgrammeDefinition& programme,
                               const ProgrammeEvidence& evidence, const std::vector<ContentPack>& packs,
                               Instant now);

// The registry's skill progress for each of its packs, rolled up over the evidence once.
SkillProgressByPack skillProgressByPack(const CurriculumRegistry& registry,
                                        const std::vector<LearningEvidence>& evidence, Instant now);

// `skillProgress` is the registry's roll-up as of now, absent when no registry can be built
// over the packs; then no world counts as cleared, while functions and tasks still count.
ProgrammeSummary summary(const ProgrammeDefinition& programme, const std::vector<LearningEvidence>& evidence,
                         const std::vector<ContentPack>& packs, Instant now,
                         const std::optional<SkillProgressByPack>& skillProgress);

ProgrammeSummary summary(const ProgrammeDefinition& programme, const ProgrammeEvidence& evidence,
                         const std::vector<ContentPack>& packs, Instant now,
                         const std::optional<SkillProgressByPack>& skillProgress);

// The same, with the skill progress rolled up by a curriculum registry built over the packs.
ProgrammeSummary summary(const ProgrammeDefinition& programme, const std::vector<LearningEvidence>& evidence,
                         const std::vector<ContentPack>& packs, Instant now);

} // namespace ProgrammeFluency

} // namespace tonemoor
