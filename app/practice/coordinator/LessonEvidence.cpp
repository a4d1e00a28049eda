/*
 * Builds one evidence record for each pairing of a step outcome with a credited skill that
 * resolves and accepts the outcome's kind. materialise finds the outcome's step in the lesson,
 * resolves the step's skill references through the registry, filters them with accepts and has
 * evidenceOf fill in each record. Nothing is stored or remembered here, so a repeated call builds
 * the records again, and only their idempotency keys tie them to the earlier ones.
 */
#include "app/practice/coordinator/LessonEvidence.h"

#include <algorithm>

namespace tonemoor::LessonEvidence {

namespace {

// Requirements are compared in raw form, so the kind is converted first. A skill that lists no
// requirements matches no kind.
bool asksFor(const SkillDefinition& skill, LearningEvidenceKind kind) {
    const auto& kinds = skill.evidenceRequirements;
    return std::find(kinds.begin(), kinds.end(), toRaw(kind)) != kinds.end();
}

LearningEvidence evidenceOf(const StepOutcome& outcome, const ResolvedSkill& skill,
                            std::string_view reference, const LessonDefinition& lesson,
                            const ContentPack& lessonPack, const Uuid& runID) {
    LearningEvidence e;
    // Fresh on every call: two builds of the same outcome differ here but share the idempotencyKey
    // set below.
    e.id = Uuid::generate();
    // The pack that the skill resolved to; sourcePackID below is the lesson's own pack, and the
    // two can differ.
    e.packID = skill.pack->manifest.id;
    e.packVersion = skill.pack->manifest.version;
    e.skillID = skill.skill->id;
    e.lessonID = lesson.id;
    e.recordedAt = outcome.recordedAt;
    e.mode = outcome.mode;
    e.assisted = outcome.assisted;
    e.passed = outcome.passed;
    e.kind = outcome.kind;
    e.runID = runID;
    e.stepID = outcome.stepID;
    e.passID = outcome.passID;
    if (outcome.kind == LearningEvidenceKind::liveNote)
        e.evaluatorVersion = outcome.evaluatorVersion.value_or(defaultEvaluatorVersion);
    e.tempoBPM = outcome.tempoBPM;
    e.partID = outcome.partID;
    e.sectionID = outcome.sectionID;
    e.noteAccuracy = outcome.noteAccuracy;
    e.meanAbsoluteOnsetErrorBeats = outcome.meanAbsoluteOnsetErrorBeats;
    e.rawMeanAbsoluteOnsetErrorBeats = outcome.rawMeanAbsoluteOnsetErrorBeats;
    e.calibrationApplied = outcome.calibrationApplied;
    e.sourcePackID = lessonPack.manifest.id;
    e.sourcePackVersion = lessonPack.manifest.version;
    e.assistanceReasons = outcome.assistanceReasons;
    e.playbackSpeed = outcome.playbackSpeed;
    e.effectiveMinimumTempoBPM = outcome.effectiveMinimumTempoBPM;
    e.effectiveMaximumTempoBPM = outcome.effectiveMaximumTempoBPM;
    e.completed = true;
    // Takes the reference as the lesson gives it, not the resolved skill's id, so a different
    // spelling of the same skill makes a different key.
    e.idempotencyKey = idempotencyKey(runID, outcome.stepID, outcome.passID, reference);
    e.source = outcome.source;
    e.programmeTaskID = outcome.programmeTaskID;
    e.localDay = outcome.localDay;
    e.timeZoneIdentifier = outcome.timeZoneIdentifier;
    e.targetTrackID = outcome.targetTrackID;
    e.practiceSelectionUsed = outcome.practiceSelectionUsed;
    return e;
}

} // namespace

std::string idempotencyKey(const Uuid& runID, std::string_view stepID, const Uuid& passID,
                           std::string_view skillReference) {
    std::string key = runID.text();
    key.append(":").append(stepID).append(":").append(passID.text()).append(":").append(skillReference);
    return key;
}

bool accepts(const SkillDefinition& skill, LearningEvidenceKind kind) {
    // The substitution runs one way: a skill that asks only for hardwareConfirmed does not take
    // selfConfirmed.
    return asksFor(skill, kind) || (kind == LearningEvidenceKind::hardwareConfirmed &&
                                    asksFor(skill, LearningEvidenceKind::selfConfirmed));
}

std::vector<LearningEvidence> materialise(const std::vector<StepOutcome>& outcomes, std::size_t first,
                                          const LessonDefinition& lesson, const ContentPack& pack,
                                          const CurriculumRegistry* registry, const Uuid& runID) {
    std::vector<LearningEvidence> evidence;
    if (!registry)
        return evidence;
    // With five outcomes and first = 3, only indices 3 and 4 are handled; a first at or past the
    // end yields nothing.
    for (std::size_t i = first; i < outcomes.size(); ++i) {
        const StepOutcome& outcome = outcomes[i];
        const auto step = std::find_if(lesson.steps.begin(), lesson.steps.end(),
                                       [&](const StepDefinition& s) { return s.id == outcome.stepID; });
        if (step == lesson.steps.end())
            continue;
        // A step crediting two accepting skills gives two records with the same run, step and
        // pass, told apart by the reference in their keys.
        for (const std::string& reference : step->creditedSkillIDs(lesson)) {
            const auto skill = registry->resolveSkill(reference, pack.manifest.id);
            if (skill && accepts(*skill->skill, outcome.kind))
                evidence.push_back(evidenceOf(outcome, *skill, reference, lesson, pack, runID));
        }
    }
    return evidence;
}

} // namespace tonemoor::LessonEvidence
