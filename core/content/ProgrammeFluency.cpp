/*
 * Judges saved learning evidence against programme tasks, step references and function coverage,
 * and totals the results for the whole route. Records are first arranged in a ProgrammeEvidence:
 * task passes are read from its de-duplicated list, step evidence from its index by pack, lesson
 * and step. progressOf turns the qualifying passes of one task into a status, statusOf falls back
 * from that to a function's step references, and summary counts both beside the cleared worlds.
 * Overloads that take a plain list end in the same helpers. The arrangement points into the
 * caller's list, so that list must stay alive and unchanged while it is in use.
 */
#include "core/content/ProgrammeFluency.h"

#include "core/content/CurriculumRegistry.h"
#include "core/content/PackLookup.h"
#include "core/model/A50RequiredFunctions.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {
namespace {

using Records = std::vector<const LearningEvidence*>;
using EvidenceViews = ProgrammeEvidence;

// Slack in BPM at both tempo bounds, so that a rounding error does not fail a pass: against a
// minimum of 80, 79.9999999999 is accepted and 79.99 is not.
constexpr double tempoTolerance = 1e-9;

// Tests for the one playing kind, so a kind added to the enum later is treated as operating until
// this line says otherwise.
bool isOperating(LearningEvidenceKind kind) {
    return kind != LearningEvidenceKind::liveNote;
}

// A task whose refresh is overdue still counts, so an elapsed refresh date lowers the retained
// totals but leaves the independent ones alone.
bool counts(ProgrammeStatus status) {
    return status == ProgrammeStatus::independent || status == ProgrammeStatus::retained ||
           status == ProgrammeStatus::needsRefresh;
}

// Dereferences both the step and the lesson, so callers must have resolved them first.
bool creditsSkill(const PackLookup::ResolvedStep& resolved, const std::string& skillID) {
    const auto credited = resolved.step->creditedSkillIDs(*resolved.lesson);
    return std::find(credited.begin(), credited.end(), skillID) != credited.end();
}

// The pack the record names, when the record's version still counts for it.
const ContentPack* countingPack(const LearningEvidence& e, const std::vector<ContentPack>& packs) {
    const ContentPack* pack = PackLookup::pack(packs, e.packID);
    // Null stands for an unknown pack as well as a version outside the set, so callers need a
    // single test.
    return pack && pack->manifest.progressVersions().contains(e.packVersion) ? pack : nullptr;
}

// One record per ID: identical copies count once, and an ID whose copies differ is dropped
// entirely, since no copy can be trusted. First appearance keeps the order deterministic.
Records distinctRecords(const std::vector<LearningEvidence>& evidence) {
    struct Group {
        const LearningEvidence* first;
        bool consistent;
    };
    std::vector<Group> groups;
    // Holds positions rather than pointers, because the vector may move its groups as it grows.
    std::map<Uuid, std::size_t> groupOfID;
    for (const auto& record : evidence) {
        // The size before the push is the slot a new group will take. For IDs A, B, A the first
        // two get slots 0 and 1, and the third finds 0.
        const auto [found, inserted] = groupOfID.try_emplace(record.id, groups.size());
        // Comparing with the first copy alone is enough, since one mismatch marks the group for
        // good: copies x, y, x drop the ID although the third equals the first.
        if (inserted)
            groups.push_back({&record, true});
        else if (!(record == *groups[found->second].first))
            groups[found->second].consistent = false;
    }
    Records records;
    for (const auto& group : groups)
        if (group.consistent)
            records.push_back(group.first);
    return records;
}

// The NUL between the parts keeps different splits apart: without it, "ab" with "c" and "a" with
// "bc" would give the same key. The index is filled and searched through this function, so both
// sides stay in step.
std::string stepKey(std::string_view packID, std::string_view lessonID, std::string_view stepID) {
    std::string key;
    key.reserve(packID.size() + lessonID.size() + stepID.size() + 2);
    // The count-and-character form is needed here, as a "\0" literal would be read as an empty C
    // string and add nothing.
    key.append(packID).append(1, '\0').append(lessonID).append(1, '\0').append(stepID);
    return key;
}

// The playing half of isQualifyingEvidence. It relies on that method having already matched the
// task, pack, version and lesson, and checks what is special to a timed performance: source,
// evaluator, step, track, skill and tempo.
bool playingConditionsHold(const LearningEvidence& e, const ProgrammeTaskDefinition& task,
                           const ContentPack& pack) {
    if (e.mode != AssessmentMode::perform || e.source != LearningEvidenceSource::timedPerformance ||
        e.stepID != task.stepID || e.targetTrackID != task.trackID ||
        !(e.evaluatorVersion && e.evaluatorVersion->starts_with("performance-v")))
        return false;
    // Infinity has to be ruled out before the comparisons below: a minimum of plus infinity would
    // satisfy the lower bound, and a maximum of minus infinity the upper one.
    if (!e.effectiveMinimumTempoBPM || !e.effectiveMaximumTempoBPM ||
        !std::isfinite(*e.effectiveMinimumTempoBPM) || !std::isfinite(*e.effectiveMaximumTempoBPM))
        return false;
    const LessonDefinition* lesson = PackLookup::lesson(pack, task.lessonID);
    // A task without a step ID ends up with no step and so fails here, even if the record lacks
    // one too and passed the equality test above.
    const StepDefinition* step = lesson && task.stepID ? PackLookup::step(*lesson, *task.stepID) : nullptr;
    if (!step || !creditsSkill({&pack, lesson, step}, e.skillID))
        return false;
    // The tempo range of the record has to lie within the task's. For a task of 80 to 100, a pass
    // at 85 to 95 holds and one at 75 to 95 fails on its minimum. A task lacking either bound
    // accepts no pass.
    return task.minimumTempoBPM && *e.effectiveMinimumTempoBPM >= *task.minimumTempoBPM - tempoTolerance &&
           task.maximumTempoBPM && *e.effectiveMaximumTempoBPM <= *task.maximumTempoBPM + tempoTolerance;
}

// Picks one record for each pass, sorts them by time, then looks for a pass on a later day than
// the first. Expects records already reduced to one per ID, and an early return leaves the status
// at notStarted.
ProgrammeTaskProgress progressOf(const ProgrammeTaskDefinition& task, const Records& records,
                                 const std::vector<ContentPack>& packs, Instant now) {
    ProgrammeTaskProgress progress;
    progress.taskID = task.id;
    // Set before the early returns, so an operating task reports it even without a pass.
    progress.selfConfirmed = isOperating(task.kind);

    // One pass per pass ID: its earliest record, the first met among equal times.
    std::vector<const LearningEvidence*> passes;
    // Records with different IDs can share a pass ID; without this map each of them would raise
    // independentPasses.
    std::map<Uuid, std::size_t> passOfID;
    for (const auto* record : records) {
        // Filtering comes before grouping, so a record that does not qualify cannot take the place
        // of one that does under the same pass ID.
        if (!ProgrammeFluency::isQualifyingEvidence(*record, task, packs, now))
            continue;
        // The pass ID can be dereferenced because isQualifyingEvidence refuses records without
        // one.
        const auto [found, inserted] = passOfID.try_emplace(*record->passID, passes.size());
        if (inserted)
            passes.push_back(record);
        else if (record->recordedAt < passes[found->second]->recordedAt)
            passes[found->second] = record;
    }
    // Equal times keep their list order, which settles whose time zone rules when the two earliest
    // passes tie.
    std::stable_sort(passes.begin(), passes.end(),
                     [](const auto* a, const auto* b) { return a->recordedAt < b->recordedAt; });
    if (passes.empty())
        return progress;
    // Days are judged on the first pass's calendar, wherever later passes were recorded.
    const auto calendar = Calendar::named(passes.front()->timeZoneIdentifier.value_or(""));
    if (!calendar)
        return progress;

    progress.independentPasses = static_cast<std::int64_t>(passes.size());
    // Recall goes by calendar days, not by 24 hours. Passes at 23:50 on Monday and 00:10 on
    // Tuesday are enough, while 08:00 and 22:00 on the same Monday are not.
    const auto dayAfterFirst = calendar->startOfDay(passes.front()->recordedAt, 1);
    const LearningEvidence* recall = nullptr;
    if (dayAfterFirst) {
        // The search skips the first pass, which cannot be its own recall, and the sort makes the
        // first hit the earliest recall. The list is not empty here, so begin() + 1 is valid.
        const auto later = std::find_if(passes.begin() + 1, passes.end(), [&](const auto* pass) {
            const auto start = calendar->startOfDay(pass->recordedAt);
            return start && *start >= *dayAfterFirst;
        });
        recall = later == passes.end() ? nullptr : *later;
    }
    // This also covers a next day the calendar cannot place: the task stays independent and
    // nextRecallDay is left without a value.
    if (!recall) {
        progress.status = ProgrammeStatus::independent;
        progress.nextRecallDay =
            dayAfterFirst ? ProgrammeFluency::localDay(*dayAfterFirst, *calendar) : std::nullopt;
        return progress;
    }
    progress.retainedAt = recall->recordedAt;
    // A refresh date beyond the calendar's range never comes.
    const auto refreshDue = calendar->addingDays(task.refreshAfterDays, passes.back()->recordedAt);
    // A refresh due exactly now already counts as due.
    progress.status =
        refreshDue && *refreshDue <= now ? ProgrammeStatus::needsRefresh : ProgrammeStatus::retained;
    return progress;
}

// Looser than isQualifyingEvidence: assistance, pass ID, tempo and day stamp play no part. A
// missing completion flag, part or source pack is accepted, and only a value that contradicts the
// reference rules the record out.
bool isStepEvidence(const LearningEvidence& e, const ProgrammeStepReference& reference,
                    const PackLookup::ResolvedStep& resolved, Instant now) {
    // The version set is built on each call, so it is asked last of the record's own fields.
    if (e.packID != reference.packID || e.lessonID != reference.lessonID || e.stepID != reference.stepID ||
        !e.passed || !resolved.pack->manifest.progressVersions().contains(e.packVersion) ||
        !(e.recordedAt <= now) || e.completed == false || e.sectionID || (e.partID && *e.partID != "both") ||
        (e.sourcePackID && *e.sourcePackID != reference.packID) ||
        (e.sourcePackVersion && *e.sourcePackVersion != e.packVersion) ||
        e.effectiveKind() != reference.evidenceKind)
        return false;
    // A playing record without a source is accepted only when the step carries no
    // programmeFunctionID. For the other kinds a missing source fails, since they need a manual
    // confirmation.
    const bool fromStep = reference.evidenceKind == LearningEvidenceKind::liveNote
                              ? e.source == LearningEvidenceSource::timedPerformance ||
                                    e.source == LearningEvidenceSource::waitCompletion ||
                                    (!e.source && !resolved.step->programmeFunctionID)
                              : e.source == LearningEvidenceSource::manualConfirmation;
    return fromStep && creditsSkill(resolved, e.skillID);
}

bool hasStepEvidenceIn(const ProgrammeStepReference& reference, const ProgrammeEvidence& evidence,
                       const std::vector<ContentPack>& packs, Instant now) {
    // Resolving comes first, so records of a step that the packs do not contain prove nothing.
    const auto resolved =
        PackLookup::resolveStep(packs, reference.packID, reference.lessonID, reference.stepID);
    if (!resolved)
        return false;
    // The index only narrows the search. It also holds failed passes and records of other pack
    // versions, so isStepEvidence still has to judge each one.
    const auto found = evidence.byStep.find(stepKey(reference.packID, reference.lessonID, reference.stepID));
    return found != evidence.byStep.end() &&
           std::any_of(found->second.begin(), found->second.end(), [&](const LearningEvidence* record) {
               return isStepEvidence(*record, reference, *resolved, now);
           });
}

// Asks for the strongest level first and returns at the first hit, so lower levels need not be
// present: evidence for the application step alone gives applied, with no guided or introduction
// record.
ProgrammeStatus statusOf(const A50FunctionCoverage& function, const ProgrammeDefinition& programme,
                         const EvidenceViews& evidence, const std::vector<ContentPack>& packs, Instant now) {
    const auto task =
        std::find_if(programme.tasks.begin(), programme.tasks.end(),
                     [&](const ProgrammeTaskDefinition& t) { return t.id == function.independentTaskID; });
    // Without its independent task a function stays at notStarted, whatever evidence its steps
    // have.
    if (task == programme.tasks.end())
        return ProgrammeStatus::notStarted;
    const ProgrammeStatus independent = progressOf(*task, evidence.distinct, packs, now).status;
    if (independent != ProgrammeStatus::notStarted)
        return independent;
    if (hasStepEvidenceIn(function.application, evidence, packs, now))
        return ProgrammeStatus::applied;
    if (hasStepEvidenceIn(function.guided, evidence, packs, now))
        return ProgrammeStatus::guided;
    if (hasStepEvidenceIn(function.introduction, evidence, packs, now))
        return ProgrammeStatus::introduced;
    return ProgrammeStatus::notStarted;
}

bool isCleared(const WorldDefinition& world, const std::map<std::string, SkillProgress>& progress) {
    // The emptiness test matters because all_of is true for an empty list, which would clear a
    // world that names no outcomes.
    return !world.requiredCoreOutcomes.empty() &&
           std::all_of(world.requiredCoreOutcomes.begin(), world.requiredCoreOutcomes.end(),
                       [&](const auto& skill) {
                           const auto found = progress.find(skill);
                           return found != progress.end() && found->second.readyAt.has_value();
                       });
}

} // namespace

ProgrammeEvidence::ProgrammeEvidence(const std::vector<LearningEvidence>& evidence)
    : distinct(distinctRecords(evidence)) {
    // Reads the list as saved, not distinct, so differing copies under one ID, which distinct
    // drops, can still serve as step evidence. The loop variable must stay a reference, or the
    // stored pointers would dangle.
    for (const auto& record : evidence)
        if (record.stepID)
            byStep[stepKey(record.packID, record.lessonID, *record.stepID)].push_back(&record);
}

std::optional<std::string> ProgrammeFluency::localDay(Instant instant, const Calendar& calendar) {
    return calendar.localDay(instant);
}

bool ProgrammeFluency::isLocalDayConsistent(const LearningEvidence& e) {
    if (!e.timeZoneIdentifier || !e.localDay || !std::isfinite(e.recordedAt.secondsSinceReference))
        return false;
    const auto calendar = Calendar::named(*e.timeZoneIdentifier);
    // The day is worked out again from the time and zone. At 02:00 UTC it is still the previous
    // day in New York, so a record zoned there but stamped with the UTC day fails.
    return calendar && localDay(e.recordedAt, *calendar) == *e.localDay;
}

// The gate for progressOf, which depends on the pass ID and the resolvable zone it guarantees.
// Plain field comparisons run first, and the pack and calendar lookups only for records that
// survive them.
bool ProgrammeFluency::isQualifyingEvidence(const LearningEvidence& e, const ProgrammeTaskDefinition& task,
                                            const std::vector<ContentPack>& packs, Instant now) {
    // Comparing an optional with a value refuses a missing field too, so an absent completion flag
    // or part fails here, unlike in isStepEvidence.
    if (!(e.recordedAt <= now) || !e.passed || e.assisted || e.completed != true || !e.passID ||
        (e.assistanceReasons && !e.assistanceReasons->empty()) || e.programmeTaskID != task.id ||
        e.packID != task.packID || e.sourcePackID != task.packID || e.sourcePackVersion != e.packVersion ||
        e.lessonID != task.lessonID || e.effectiveKind() != task.kind || e.sectionID || e.partID != "both" ||
        (task.requiresPracticeSelection == true && e.practiceSelectionUsed != true))
        return false;
    const ContentPack* pack = countingPack(e, packs);
    if (!pack || !isLocalDayConsistent(e))
        return false;
    // Operating records are not tied to a lesson step: they carry the task's own ID as both step
    // and skill, and no tempo is asked of them.
    if (isOperating(task.kind))
        return e.source == LearningEvidenceSource::programmeOperation && e.mode == AssessmentMode::perform &&
               e.stepID == task.id && e.skillID == task.id;
    return playingConditionsHold(e, task, *pack);
}

ProgrammeTaskProgress ProgrammeFluency::taskProgress(const ProgrammeTaskDefinition& task,
                                                     const std::vector<LearningEvidence>& evidence,
                                                     const std::vector<ContentPack>& packs, Instant now) {
    // Removes duplicates without building the step index, which a task question does not read.
    return progressOf(task, distinctRecords(evidence), packs, now);
}

ProgrammeTaskProgress ProgrammeFluency::taskProgress(const ProgrammeTaskDefinition& task,
                                                     const ProgrammeEvidence& evidence,
                                                     const std::vector<ContentPack>& packs, Instant now) {
    return progressOf(task, evidence.distinct, packs, now);
}

bool ProgrammeFluency::hasStepEvidence(const ProgrammeStepReference& reference,
                                       const std::vector<LearningEvidence>& evidence,
                                       const std::vector<ContentPack>& packs, Instant now) {
    // One question: a pass over the records costs less than arranging them.
    const auto resolved =
        PackLookup::resolveStep(packs, reference.packID, reference.lessonID, reference.stepID);
    // Conflicting copies are scanned as well, just as byStep keeps them, so both overloads give
    // the same answer.
    return resolved && std::any_of(evidence.begin(), evidence.end(), [&](const LearningEvidence& record) {
               return isStepEvidence(record, reference, *resolved, now);
           });
}

bool ProgrammeFluency::hasStepEvidence(const ProgrammeStepReference& reference, const ProgrammeEvidence& evidence,
                                       const std::vector<ContentPack>& packs, Instant now) {
    return hasStepEvidenceIn(reference, evidence, packs, now);
}

ProgrammeStatus ProgrammeFluency::functionStatus(const A50FunctionCoverage& function,
                                                 const ProgrammeDefinition& programme,
                                                 const std::vector<LearningEvidence>& evidence,
                                                 const std::vector<ContentPack>& packs, Instant now) {
    // The temporary arrangement lives until statusOf has returned, and the status keeps no pointer
    // into it.
    return statusOf(function, programme, ProgrammeEvidence(evidence), packs, now);
}

ProgrammeStatus ProgrammeFluency::functionStatus(const A50FunctionCoverage& function,
                                                 const ProgrammeDefinition& programme,
                                                 const ProgrammeEvidence& evidence,
                                                 const std::vector<ContentPack>& packs, Instant now) {
    return statusOf(function, programme, evidence, packs, now);
}

SkillProgressByPack ProgrammeFluency::skillProgressByPack(const CurriculumRegistry& registry,
                                                          const std::vector<LearningEvidence>& evidence,
                                                          Instant now) {
    // Every pack's progress is rolled up once and each pack's view taken from it.
    const SkillProgressMap qualified = registry.qualifiedSkillProgress(evidence, now);
    SkillProgressByPack progress;
    // Each registry pack gets an entry, even one without progress.
    for (const auto& [packID, pack] : registry.packs())
        progress[packID] = registry.skillProgress(packID, qualified);
    return progress;
}

ProgrammeSummary ProgrammeFluency::summary(const ProgrammeDefinition& programme,
                                           const std::vector<LearningEvidence>& evidence,
                                           const std::vector<ContentPack>& packs, Instant now,
                                           const std::optional<SkillProgressByPack>& skillProgress) {
    return summary(programme, ProgrammeEvidence(evidence), packs, now, skillProgress);
}

ProgrammeSummary ProgrammeFluency::summary(const ProgrammeDefinition& programme,
                                           const ProgrammeEvidence& records,
                                           const std::vector<ContentPack>& packs, Instant now,
                                           const std::optional<SkillProgressByPack>& skillProgress) {
    ProgrammeSummary summary;
    // Counts list entries, so a repeated ID would raise the total that clearedWorlds must equal;
    // ProgrammeValidator reports repeats.
    summary.requiredWorlds = static_cast<std::int64_t>(programme.requiredWorldIDs.size());
    if (skillProgress) {
        for (const auto& pack : packs) {
            const auto progress = skillProgress->find(pack.manifest.id);
            for (const auto& world : pack.worlds) {
                const bool required =
                    std::find(programme.requiredWorldIDs.begin(), programme.requiredWorldIDs.end(),
                              world.id) != programme.requiredWorldIDs.end();
                if (required && progress != skillProgress->end() && isCleared(world, progress->second))
                    ++summary.clearedWorlds;
            }
        }
    }

    for (const auto& function : programme.functions) {
        // Statuses of independent, retained, needsRefresh and guided add 3 to the independent
        // total and 1 to the retained one, each test adding 0 or 1.
        const ProgrammeStatus status = statusOf(function, programme, records, packs, now);
        summary.independentFunctions += counts(status);
        summary.retainedFunctions += status == ProgrammeStatus::retained;
    }
    // Only playing tasks are counted as music. Operating tasks affect the summary through the
    // functions that name them.
    for (const auto& task : programme.tasks) {
        if (task.kind != LearningEvidenceKind::liveNote)
            continue;
        const ProgrammeStatus status = progressOf(task, records.distinct, packs, now).status;
        ++summary.requiredMusic;
        summary.independentMusic += counts(status);
        summary.retainedMusic += status == ProgrammeStatus::retained;
    }

    // The target comes from the fixed set, not from the programme's own list, so a programme with
    // fewer function entries falls short even if each one is independent.
    const auto requiredFunctions = static_cast<std::int64_t>(A50RequiredFunctions::allFunctionIDs().size());
    summary.routeComplete = summary.clearedWorlds == summary.requiredWorlds &&
                            summary.independentFunctions == requiredFunctions &&
                            summary.independentMusic == summary.requiredMusic;
    // Equal totals mean that nothing is merely independent or due for a refresh. One overdue
    // refresh turns this false while routeComplete stays true.
    summary.retained = summary.routeComplete && summary.retainedFunctions == summary.independentFunctions &&
                       summary.retainedMusic == summary.independentMusic;
    return summary;
}

ProgrammeSummary ProgrammeFluency::summary(const ProgrammeDefinition& programme,
                                           const std::vector<LearningEvidence>& evidence,
                                           const std::vector<ContentPack>& packs, Instant now) {
    std::optional<SkillProgressByPack> progress;
    try {
        // Building and rolling up share one try block, so an Error from either leaves no progress
        // at all instead of a partial one.
        const CurriculumRegistry registry(packs);
        progress = skillProgressByPack(registry, evidence, now);
    } catch (const Error&) {
        // Packs that do not fit together clear no world; functions and tasks still count.
        progress.reset();
    }
    // The fifth argument selects the overload that takes ready-made progress, so this does not
    // call itself.
    return summary(programme, evidence, packs, now, progress);
}

} // namespace tonemoor
