#include "core/records/ProgressPlanner.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <numeric>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tonemoor {

namespace {

constexpr std::int64_t defaultMinimumIndependentPasses = 2;
constexpr double secondsPerDay = 86400.0;

using KindMask = unsigned;

constexpr KindMask bit(LearningEvidenceKind kind) {
    return 1u << static_cast<unsigned>(kind);
}

// The evidence kinds a skill's requirements admit: a hardware confirmation also stands for a
// self-confirmation.
KindMask admittedKinds(const std::vector<std::string>& requirements) {
    KindMask mask = 0;
    for (const auto& requirement : requirements) {
        if (const auto kind = fromRaw<LearningEvidenceKind>(requirement)) {
            mask |= bit(*kind);
            if (*kind == LearningEvidenceKind::selfConfirmed)
                mask |= bit(LearningEvidenceKind::hardwareConfirmed);
        }
    }
    return mask;
}

bool admits(const SkillDefinition& skill, const LearningEvidence& record) {
    return (admittedKinds(skill.evidenceRequirements) & bit(record.effectiveKind())) != 0;
}

// Both hands over the whole track: a part or a section alone shows nothing about the skill as a whole.
bool isWholeTake(const LearningEvidence& record) {
    return (!record.partID || std::string_view(*record.partID) == "both") && !record.sectionID;
}

bool hasNoAssistanceReasons(const LearningEvidence& record) {
    return !record.assistanceReasons || record.assistanceReasons->empty();
}

// An independent pass, given that the record is a passed whole take.
bool isIndependentPass(const LearningEvidence& record) {
    return !record.assisted && record.effectiveKind() == LearningEvidenceKind::liveNote &&
           record.completed.value_or(true) && hasNoAssistanceReasons(record) &&
           (!record.source || *record.source == LearningEvidenceSource::timedPerformance);
}

// A skill that demands independent readiness takes a played record only from an unaided, complete, timed
// perform take; confirmations are taken as they are.
bool meetsIndependenceDemand(const SkillDefinition& skill, const LearningEvidence& record) {
    if (!skill.requiresIndependentReadiness.value_or(false) ||
        record.effectiveKind() != LearningEvidenceKind::liveNote)
        return true;
    return !record.assisted && hasNoAssistanceReasons(record) && record.completed == true &&
           record.mode == AssessmentMode::perform &&
           record.source == LearningEvidenceSource::timedPerformance && record.passID.has_value();
}

void keepEarlier(std::optional<Instant>& date, std::optional<Instant> candidate) {
    if (candidate && (!date || *candidate < *date))
        date = candidate;
}

void keepLater(std::optional<Instant>& date, std::optional<Instant> candidate) {
    if (candidate && (!date || *candidate > *date))
        date = candidate;
}

// Views into the pack, which outlives the call.
using StepIDSet = std::unordered_set<std::string_view>;

StepIDSet practiceSelectionSteps(const ContentPack& pack) {
    StepIDSet ids;
    for (const auto& lesson : pack.lessons)
        for (const auto& step : lesson.steps)
            if (step.requiresPracticeSelection.value_or(false))
                ids.insert(step.id);
    return ids;
}

// Readiness evidence for a skill, given that the record is a passed whole take.
bool isReadinessEvidence(const SkillDefinition& skill, const LearningEvidence& record,
                         const StepIDSet& selectionSteps) {
    return meetsIndependenceDemand(skill, record) &&
           (record.practiceSelectionUsed == true ||
            !selectionSteps.contains(record.stepID ? std::string_view(*record.stepID) : std::string_view()));
}

// A record or pass id as two big-endian halves: compared as integers they order as the bytes do, and so
// as the upper-case hexadecimal text does, without a byte-wise comparison in every sorting step.
struct IDKey {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    auto operator<=>(const IDKey&) const = default;
};

IDKey idKey(const Uuid& uuid) {
    IDKey key;
    for (std::size_t i = 0; i < 8; ++i) {
        key.high = key.high << 8 | uuid.bytes()[i];
        key.low = key.low << 8 | uuid.bytes()[i + 8];
    }
    return key;
}

// The ids met so far in one skill's history: an open-addressing table, reused from skill to skill so that
// the many records of a long history cost neither a sort nor an allocation each.
class SeenIDs {
public:
    void reset(std::size_t count) {
        shift_ = 60;
        while ((std::size_t{1} << (64 - shift_)) < 2 * count)
            --shift_;
        slots_.assign(std::size_t{1} << (64 - shift_), std::nullopt);
    }

    // True the first time an id is met.
    bool insert(const IDKey& id) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = slot(id);; i = (i + 1) & mask) {
            if (!slots_[i]) {
                slots_[i] = id;
                return true;
            }
            if (*slots_[i] == id)
                return false;
        }
    }

private:
    std::size_t slot(const IDKey& id) const {
        return static_cast<std::size_t>(
            ((id.high * 0x9E3779B97F4A7C15ull) ^ id.low) * 0xBF58476D1CE4E5B9ull >> shift_);
    }

    unsigned shift_ = 60;
    std::vector<std::optional<IDKey>> slots_;
};

// What the history rules need of one counted record, taken from it once, so that sorting and grouping stay
// within this small value and never reach back into the large records.
struct Counted {
    Instant recordedAt;
    IDKey id;
    IDKey passKey;
    std::size_t order; // position in the caller's list
    // Of readiness evidence whose step the skill requires: the skill's own entry for that step.
    const std::string* requiredStep;
    LearningEvidenceKind kind;
    bool independentPass;
    bool performMode;
    bool readiness;
};

// The skill's own entry for the record's step, when the skill requires that step.
const std::string* requiredStep(const SkillDefinition& skill, const LearningEvidence& record) {
    if (!skill.requiredReadinessStepIDs || !record.stepID)
        return nullptr;
    const auto& steps = *skill.requiredReadinessStepIDs;
    const auto step = std::find(steps.begin(), steps.end(), *record.stepID);
    return step == steps.end() ? nullptr : &*step;
}

Counted counted(const LearningEvidence& record, std::size_t order, const SkillDefinition& skill,
                const StepIDSet& selectionSteps) {
    const bool passedWholeTake = record.passed && isWholeTake(record);
    const bool readiness = passedWholeTake && isReadinessEvidence(skill, record, selectionSteps);
    return {record.recordedAt,
            idKey(record.id),
            idKey(record.passID.value_or(record.id)),
            order,
            readiness ? requiredStep(skill, record) : nullptr,
            record.effectiveKind(),
            passedWholeTake && isIndependentPass(record),
            record.mode == AssessmentMode::perform,
            readiness};
}

// Orders by date, then id, and leaves one record per id, its earliest; returns the records kept. Copies of
// one id at one date keep the order of the caller's list, so the first listed is kept whatever the sort does.
std::span<Counted> keepEarliestOfEachID(std::span<Counted> history, SeenIDs& seen) {
    std::sort(history.begin(), history.end(), [](const Counted& a, const Counted& b) {
        if (a.recordedAt != b.recordedAt)
            return a.recordedAt < b.recordedAt;
        if (a.id != b.id)
            return a.id < b.id;
        return a.order < b.order;
    });
    seen.reset(history.size());
    const auto kept = std::remove_if(history.begin(), history.end(),
                                     [&](const Counted& record) { return !seen.insert(record.id); });
    return history.first(static_cast<std::size_t>(kept - history.begin()));
}

struct PassTally {
    std::int64_t passes = 0;
    std::int64_t performPasses = 0;
    std::optional<Instant> latest;
};

// history is in date order, so the first record of each pass is its earliest and represents it.
PassTally tallyPasses(std::span<const Counted> history, SeenIDs& seen) {
    seen.reset(history.size());
    PassTally tally;
    for (const Counted& record : history) {
        if (!record.independentPass || !seen.insert(record.passKey))
            continue;
        ++tally.passes;
        if (record.performMode)
            ++tally.performPasses;
        tally.latest = record.recordedAt;
    }
    return tally;
}

// history: the skill's counted records, earliest first, one per record id.
std::optional<Instant> readyDate(const SkillDefinition& skill, std::span<const Counted> history) {
    const std::vector<std::string> noRequiredSteps;
    const auto& requiredSteps =
        skill.requiredReadinessStepIDs ? *skill.requiredReadinessStepIDs : noRequiredSteps;

    std::array<std::optional<Instant>, enumTable<LearningEvidenceKind>.raw.size()> firstOfKind;
    std::vector<std::optional<Instant>> stepDates(requiredSteps.size());
    for (const Counted& record : history) {
        if (!record.readiness)
            continue;
        auto& kindDate = firstOfKind[static_cast<std::size_t>(record.kind)];
        if (!kindDate)
            kindDate = record.recordedAt;
        // A step listed twice is dated in both places.
        if (record.requiredStep)
            for (std::size_t i = 0; i < requiredSteps.size(); ++i)
                if (!stepDates[i] && requiredSteps[i] == *record.requiredStep)
                    stepDates[i] = record.recordedAt;
    }

    const bool anyPolicy = skill.readinessRequirementPolicy == ReadinessRequirementPolicy::any;
    // A requirement is met exactly when it has a date, so the dates decide both questions.
    bool someMet = false;
    bool allMet = true;
    std::optional<Instant> requirementsDate;
    for (const auto& requirement : skill.evidenceRequirements) {
        std::optional<Instant> date;
        if (const auto kind = fromRaw<LearningEvidenceKind>(requirement)) {
            date = firstOfKind[static_cast<std::size_t>(*kind)];
            if (*kind == LearningEvidenceKind::selfConfirmed)
                keepEarlier(date,
                            firstOfKind[static_cast<std::size_t>(LearningEvidenceKind::hardwareConfirmed)]);
        }
        someMet = someMet || date.has_value();
        allMet = allMet && date.has_value();
        if (anyPolicy)
            keepEarlier(requirementsDate, date);
        else
            keepLater(requirementsDate, date);
    }
    if (!(anyPolicy ? someMet : allMet))
        return std::nullopt;

    std::optional<Instant> ready = requirementsDate;
    for (const auto& date : stepDates) {
        if (!date)
            return std::nullopt;
        keepLater(ready, date);
    }
    return ready;
}

bool isReady(const SkillProgressMap& progress, const std::string& skillReference) {
    const auto entry = progress.find(skillReference);
    return entry != progress.end() && entry->second.isReady();
}

bool allReady(const std::vector<std::string>& skillReferences, const SkillProgressMap& progress) {
    return std::all_of(skillReferences.begin(), skillReferences.end(),
                       [&](const std::string& reference) { return isReady(progress, reference); });
}

// Introductions, demonstrations and results ask nothing of the learner and so never build readiness.
bool practisesSkills(StepType type) {
    return type != StepType::instruction && type != StepType::demonstration && type != StepType::result;
}

const SkillDefinition* findSkill(const ContentPack& pack, const std::string& skillID) {
    const auto skill =
        std::find_if(pack.skills.begin(), pack.skills.end(),
                     [&](const SkillDefinition& candidate) { return candidate.id == skillID; });
    return skill == pack.skills.end() ? nullptr : &*skill;
}

} // namespace

SkillProgressMap ProgressPlanner::progress(const ContentPack& pack,
                                           const std::vector<LearningEvidence>& evidence,
                                           const std::set<std::string>& acceptedVersions, Instant asOf) {
    const auto& skills = pack.skills;
    // Skill ids are unique in a valid pack; should one repeat, its first definition is the one that counts.
    std::unordered_map<std::string_view, std::size_t> skillIndex;
    skillIndex.reserve(skills.size());
    std::vector<KindMask> admitted(skills.size());
    for (std::size_t i = 0; i < skills.size(); ++i) {
        skillIndex.emplace(skills[i].id, i);
        admitted[i] = admittedKinds(skills[i].evidenceRequirements);
    }

    // Two passes lay every skill's history out in one block: a long evidence list then costs one large
    // allocation, which the allocator can keep for the next call, rather than many growing ones.
    constexpr std::size_t notCounted = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> skillOf(evidence.size(), notCounted);
    std::vector<std::size_t> historyStart(skills.size() + 1, 0);
    for (std::size_t order = 0; order < evidence.size(); ++order) {
        const auto& record = evidence[order];
        if (record.packID != pack.manifest.id || !(record.recordedAt <= asOf))
            continue;
        const auto skill = skillIndex.find(record.skillID);
        if (skill == skillIndex.end() || (admitted[skill->second] & bit(record.effectiveKind())) == 0)
            continue;
        if (!acceptedVersions.contains(record.packVersion))
            continue;
        skillOf[order] = skill->second;
        ++historyStart[skill->second + 1];
    }
    std::partial_sum(historyStart.begin(), historyStart.end(), historyStart.begin());

    const auto selectionSteps = practiceSelectionSteps(pack);
    std::vector<Counted> histories(historyStart.back());
    std::vector<std::size_t> next(historyStart.begin(), historyStart.end() - 1);
    for (std::size_t order = 0; order < evidence.size(); ++order)
        if (const std::size_t i = skillOf[order]; i != notCounted)
            histories[next[i]++] = counted(evidence[order], order, skills[i], selectionSteps);

    SkillProgressMap result;
    SeenIDs seen;
    for (std::size_t i = 0; i < skills.size(); ++i) {
        const auto& skill = skills[i];
        if (skillIndex.at(skill.id) != i)
            continue;
        const auto history = keepEarliestOfEachID(
            std::span(histories).subspan(historyStart[i], historyStart[i + 1] - historyStart[i]), seen);

        SkillProgress entry;
        entry.skillID = skill.id;
        entry.attempts = static_cast<std::int64_t>(history.size());
        if (!history.empty())
            entry.lastPracticedAt = history.back().recordedAt;
        const auto passes = tallyPasses(history, seen);
        entry.independentPasses = passes.passes;
        entry.performPasses = passes.performPasses;
        const auto latestPass = passes.latest;
        const bool fluent = entry.independentPasses >=
                                skill.minimumIndependentPasses.value_or(defaultMinimumIndependentPasses) &&
                            (!skill.requiresPerformPass.value_or(true) || entry.performPasses >= 1) &&
                            latestPass.has_value();
        if (fluent) {
            entry.masteredAt = latestPass;
            // Fixed 86,400-second days on purpose: no calendar, time zone or daylight saving takes part.
            if (skill.refreshAfterDays)
                entry.refreshDueAt = entry.lastPracticedAt->advanced(
                    static_cast<double>(*skill.refreshAfterDays) * secondsPerDay);
        }
        entry.readyAt = readyDate(skill, history);
        result.emplace(skill.id, std::move(entry));
    }

    for (std::size_t i = 0; i < skills.size(); ++i)
        if (skillIndex.at(skills[i].id) == i)
            result.at(skills[i].id).prerequisitesMet = allReady(skills[i].prerequisites, result);
    return result;
}

bool ProgressPlanner::isWorldUnlocked(const WorldDefinition& world, const SkillProgressMap& progress) {
    return allReady(world.prerequisiteSkills, progress);
}

bool ProgressPlanner::isLessonUnlocked(const LessonDefinition& lesson, const SkillProgressMap& progress) {
    return allReady(lesson.prerequisiteSkills, progress);
}

bool ProgressPlanner::isWorldComplete(const WorldDefinition& world, const SkillProgressMap& progress) {
    return !world.requiredCoreOutcomes.empty() && allReady(world.requiredCoreOutcomes, progress);
}

std::optional<std::string> ProgressPlanner::nextReadinessStepID(const LessonDefinition& lesson,
                                                                const ContentPack& pack,
                                                                const std::vector<LearningEvidence>& evidence,
                                                                const std::set<std::string>& wantedSkills,
                                                                Instant asOf) {
    // Only passed whole takes of this pack and lesson, at an accepted version and with a step, can show a
    // step's readiness; the list holds every pack's evidence, so it is narrowed once.
    const auto acceptedVersions = pack.manifest.progressVersions();
    std::vector<const LearningEvidence*> lessonEvidence;
    for (const auto& record : evidence)
        if (record.packID == pack.manifest.id && acceptedVersions.contains(record.packVersion) &&
            record.lessonID == lesson.id && record.stepID && record.recordedAt <= asOf && record.passed &&
            isWholeTake(record))
            lessonEvidence.push_back(&record);

    const auto hasStepReadiness = [&](const StepDefinition& step, const SkillDefinition& skill) {
        return std::any_of(lessonEvidence.begin(), lessonEvidence.end(), [&](const LearningEvidence* record) {
            return record->skillID == skill.id && *record->stepID == step.id && admits(skill, *record) &&
                   (!step.requiresPracticeSelection.value_or(false) ||
                    record->practiceSelectionUsed == true) &&
                   meetsIndependenceDemand(skill, *record);
        });
    };

    for (const auto& step : lesson.steps) {
        if (!practisesSkills(step.type))
            continue;
        for (const auto& skillID : step.creditedSkillIDs(lesson)) {
            if (!wantedSkills.contains(skillID))
                continue;
            const SkillDefinition* skill = findSkill(pack, skillID);
            if (skill == nullptr)
                continue;
            if (!skill->requiredReadinessStepIDs)
                return step.id;
            const auto& requiredSteps = *skill->requiredReadinessStepIDs;
            if (std::find(requiredSteps.begin(), requiredSteps.end(), step.id) != requiredSteps.end() &&
                !hasStepReadiness(step, *skill))
                return step.id;
        }
    }
    return std::nullopt;
}

std::vector<PracticeSuggestion> ProgressPlanner::suggestions(const std::vector<SkillDefinition>& skills,
                                                             const SkillProgressMap& progress, Instant now) {
    static const std::string liveNote(toRaw(LearningEvidenceKind::liveNote));
    std::vector<PracticeSuggestion> result;
    for (const auto& skill : skills) {
        // Only skills practised by playing can be practised from a plan.
        if (skill.evidenceRequirements != std::vector<std::string>{liveNote})
            continue;
        const auto entry = progress.find(skill.id);
        if (entry == progress.end() || !entry->second.prerequisitesMet)
            continue;
        const SkillProgress& state = entry->second;
        if (state.isMastered()) {
            if (state.refreshDueAt && *state.refreshDueAt <= now)
                result.push_back({skill.id, "Ready for a refresh", 2});
        } else if (state.attempts != 0) {
            result.push_back({skill.id, "More independent practice will build confidence", 1});
        } else {
            result.push_back({skill.id, "New available skill", 0});
        }
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const PracticeSuggestion& a, const PracticeSuggestion& b) {
                         if (a.priority != b.priority)
                             return a.priority < b.priority;
                         return a.skillID < b.skillID;
                     });
    return result;
}

std::vector<PlannedLesson> ProgressPlanner::plannedLessons(const std::vector<LessonDefinition>& lessons,
                                                           const std::vector<PracticeSuggestion>& suggestions,
                                                           const SkillProgressMap& progress,
                                                           std::int64_t availableMinutes,
                                                           const std::set<std::string>& coreLessonIDs) {
    std::vector<PlannedLesson> plan;
    if (availableMinutes <= 0)
        return plan;
    std::int64_t remaining = availableMinutes;
    std::set<std::string> planned;
    for (const auto& suggestion : suggestions) {
        // A new skill is best met in the course's own core lessons.
        const bool preferCore = suggestion.priority == 0;
        const LessonDefinition* best = nullptr;
        const auto comesBefore = [&](const LessonDefinition& a, const LessonDefinition& b) {
            if (preferCore) {
                const bool aCore = coreLessonIDs.contains(a.id);
                if (aCore != coreLessonIDs.contains(b.id))
                    return aCore;
            }
            if (a.estimatedMinutes != b.estimatedMinutes)
                return a.estimatedMinutes < b.estimatedMinutes;
            return a.id < b.id;
        };
        for (const auto& lesson : lessons) {
            const bool candidate = lesson.estimatedMinutes >= 1 && lesson.estimatedMinutes <= remaining &&
                                   !planned.contains(lesson.id) &&
                                   std::find(lesson.outcomeSkills.begin(), lesson.outcomeSkills.end(),
                                             suggestion.skillID) != lesson.outcomeSkills.end() &&
                                   allReady(lesson.prerequisiteSkills, progress);
            // Only a strictly better lesson replaces the best so far, so ties keep list order.
            if (candidate && (best == nullptr || comesBefore(lesson, *best)))
                best = &lesson;
        }
        if (best == nullptr)
            continue;
        planned.insert(best->id);
        remaining -= best->estimatedMinutes;
        plan.push_back({best->id, suggestion.skillID, best->estimatedMinutes, suggestion.reason});
    }
    return plan;
}

} // namespace tonemoor
