#include "core/base/NumberText.h"
#include "core/base/Text.h"
#include "core/content/ContentValidatorGroups.h"
#include "core/content/PackLookup.h"
#include "core/engine/a50/A50ControlGuide.h"
#include "core/engine/lesson/LessonFlowResolver.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tonemoor::ContentValidator {

namespace {

bool hasProgrammeTask(const std::vector<ProgrammeTaskDefinition>& tasks, const std::string& taskID,
                      const StepDefinition& step) {
    return std::any_of(tasks.begin(), tasks.end(),
                       [&](const auto& task) { return task.id == taskID && task.stepID == step.id; });
}

bool isPlacedInline(const StepDefinition& step) {
    return step.presentation && step.presentation->flow &&
           step.presentation->flow->placement == LessonFlowPlacement::inlineBeforeNextActivity;
}

// The first of the steps that is not placed inline, or none.
const StepDefinition* nextActivityStep(std::vector<StepDefinition>::const_iterator begin,
                                       std::vector<StepDefinition>::const_iterator end) {
    const auto next =
        std::find_if(begin, end, [](const StepDefinition& step) { return !isPlacedInline(step); });
    return next == end ? nullptr : &*next;
}

bool hasLength(std::string_view text, std::int64_t maximum) {
    const auto count = Text::graphemeCount(text);
    return count >= 1 && count <= maximum;
}

bool isKeyIndex(std::int64_t index) {
    return index >= 0 && index <= 36;
}

bool hasInvalidVisualLabel(const std::map<std::string, std::string>& labels) {
    return std::any_of(labels.begin(), labels.end(), [](const auto& label) {
        const auto key = parseInteger(label.first);
        return !key || !isKeyIndex(*key) || !hasLength(label.second, 30);
    });
}

// The import library matches only lowercase digests, so any other form could never be
// completed by the learner.
bool isLowercaseDigest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

class LessonChecks {
public:
    LessonChecks(Run& run, const LessonDefinition& lesson) : run_(run), lesson_(lesson) {}

    void check() {
        const std::string& lessonID = lesson_.id;
        if (lesson_.estimatedMinutes < 1)
            run_.report(lessonID, "estimatedMinutes must be positive");
        if (lesson_.steps.empty())
            run_.report(lessonID, "lesson needs at least one step");
        run_.checkUniqueIDs(idsOf(lesson_.steps), "step in " + lessonID);
        for (const auto& skill : lesson_.prerequisiteSkills)
            run_.checkReference(skill, run_.sets().skillIDs, lessonID, "skill");
        for (const auto& skill : lesson_.outcomeSkills)
            run_.checkReference(skill, run_.sets().skillIDs, lessonID, "skill");
        for (auto step = lesson_.steps.begin(); step != lesson_.steps.end(); ++step) {
            checkProgrammeAndImport(*step);
            if (step->presentation)
                checkPresentation(*step, *step->presentation, std::next(step));
            checkTextAndRetries(*step);
            if (step->outcomeSkills)
                checkOutcomes(*step, *step->outcomeSkills);
            checkReferences(*step);
            if (isMusicalActivity(step->type))
                checkMusicalActivity(*step);
            if (step->type == StepType::hardwareAction)
                checkHardwareAction(*step);
        }
    }

private:
    void checkProgrammeAndImport(const StepDefinition& step) {
        const auto& programme = run_.pack().programme;
        if (step.programmeTaskID) {
            run_.requireCapability(Gate::programme, step.id);
            if (!isMusicalActivity(step.type) || !programme ||
                !hasProgrammeTask(programme->tasks, *step.programmeTaskID, step))
                run_.report(step.id, "unknown or non-musical programme task");
        }
        if (step.requiresPracticeSelection)
            run_.requireCapability(Gate::programme, step.id);
        if (step.programmeFunctionID)
            run_.requireCapability(Gate::programme, step.id);
        if (step.importRequirement) {
            run_.requireCapability(Gate::importRequirement, step.id);
            if (step.type == StepType::workflowCheck) {
                const auto& requirement = *step.importRequirement;
                const auto& assets = run_.sets().assetByID;
                const auto found = assets.find(requirement.assetID);
                const bool matches =
                    found != assets.end() && found->second->sha256 == requirement.fileSHA256 &&
                    isLowercaseDigest(requirement.fileSHA256) && found->second->path.ends_with(".mid");
                if (!matches)
                    run_.report(step.id, "workflow check needs its declared original MIDI asset/hash");
            }
        } else if (step.type == StepType::workflowCheck)
            run_.report(step.id, "workflow check is missing its durable workflow requirement");
    }

    void checkPresentation(const StepDefinition& step, const LessonPresentation& presentation,
                           std::vector<StepDefinition>::const_iterator following) {
        if (presentation.flow) {
            const LessonFlow& flow = *presentation.flow;
            run_.requireCapability(Gate::flow, step.id);
            if (flow.placement == LessonFlowPlacement::inlineBeforeNextActivity) {
                if (!LessonFlowResolver::isInlineStep(step))
                    run_.report(step.id,
                                "inline guidance must be a non-evidential instruction without hardware, "
                                "track or assessment");
                const StepDefinition* next = nextActivityStep(following, lesson_.steps.end());
                if (!next || next->type == StepType::hardwareAction ||
                    next->type == StepType::reflectionConfirmation || next->type == StepType::result)
                    run_.report(
                        step.id,
                        "inline guidance needs a following activity without crossing confirmation or result");
            }
            if (flow.phase == LessonPhase::result && step.type != StepType::result)
                run_.report(step.id, "result phase requires a result step");
        }
        if (presentation.optionalPractice) {
            const LessonPracticeOption& practice = *presentation.optionalPractice;
            run_.requireCapability(Gate::optionalPractice, step.id);
            if (!hasLength(practice.title, 60) || !run_.sets().trackIDs.contains(practice.trackID) ||
                !isMusicalActivity(step.type))
                run_.report(step.id,
                            "optional practice needs a short title, a known track and a musical activity");
        }
        run_.requireCapability(Gate::presentation, step.id);
        if (presentation.prompt && !hasLength(*presentation.prompt, 240))
            run_.report(step.id, "presentation prompt must contain 1–240 characters");
        if (presentation.visual)
            checkVisual(step, *presentation.visual);
    }

    void checkVisual(const StepDefinition& step, const TeachingVisual& visual) {
        if (!hasLength(visual.caption, 500))
            run_.report(step.id, "visual needs an accessible caption of 1–500 characters");
        const auto fingers = visual.fingers.value_or(std::vector<std::int64_t>{});
        const auto keyIndices = visual.keyIndices.value_or(std::vector<std::int64_t>{});
        switch (visual.kind) {
        case TeachingVisualKind::hands:
            if (!visual.hands || visual.keyIndices || visual.labels ||
                !std::all_of(fingers.begin(), fingers.end(), [](std::int64_t f) { return f >= 1 && f <= 5; }))
                run_.report(step.id, "hands visual needs a hand and finger numbers 1–5");
            break;
        case TeachingVisualKind::keyboard:
            if (visual.hands || visual.fingers ||
                !std::all_of(keyIndices.begin(), keyIndices.end(), isKeyIndex) ||
                (visual.labels && hasInvalidVisualLabel(*visual.labels)))
                run_.report(step.id, "invalid keyboard visual indices, labels or hand fields");
            break;
        }
    }

    void checkTextAndRetries(const StepDefinition& step) {
        if (Text::trimmed(step.instructions).empty())
            run_.report(step.id, "instructions are required");
        if (step.retryLimit < 0)
            run_.report(step.id, "retryLimit cannot be negative");
    }

    void checkOutcomes(const StepDefinition& step, const std::vector<std::string>& outcomes) {
        run_.requireCapability(Gate::stepOutcomeSkills, step.id);
        run_.checkUniqueIDs(outcomes, "step outcome in " + step.id);
        const auto& declared = lesson_.outcomeSkills;
        for (const auto& outcome : outcomes) {
            if (std::find(declared.begin(), declared.end(), outcome) == declared.end())
                run_.report(step.id, "step outcome " + outcome + " is not declared by its lesson");
            run_.checkReference(outcome, run_.sets().skillIDs, step.id, "outcome skill");
        }
    }

    void checkReferences(const StepDefinition& step) {
        if (step.trackID && !run_.sets().trackIDs.contains(*step.trackID))
            run_.report(step.id, "unknown track " + *step.trackID);
        if (step.assessmentProfileID && !run_.sets().assessmentProfileIDs.contains(*step.assessmentProfileID))
            run_.report(step.id, "unknown assessment profile " + *step.assessmentProfileID);
    }

    void checkMusicalActivity(const StepDefinition& step) {
        if (!step.trackID)
            run_.report(step.id, "musical step needs a track");
        if (!step.assessmentProfileID)
            run_.report(step.id, "musical step needs an assessment profile");
        const auto* profile = profileForStep(run_.pack(), step);
        if (!profile || !profile->minimumChordOverlapBeats || profile->mode == AssessmentMode::learn)
            return;
        const auto* track = trackForStep(run_.pack(), step);
        if (track)
            checkChordOverlap(step, *track, *profile->minimumChordOverlapBeats);
    }

    void checkChordOverlap(const StepDefinition& step, const TrackDefinition& track, double minimumOverlap) {
        std::vector<const TrackNote*> playerNotes;
        for (const auto& note : track.notes)
            if (note.isPlayer())
                playerNotes.push_back(&note);
        const auto groups = TrackNote::chordGroups(playerNotes);
        if (groups.empty())
            run_.report(step.id, "overlap check needs real player chord groups");
        for (const auto& group : groups) {
            const TrackNote& first = *playerNotes[group.members.front()];
            std::set<std::int64_t> pitches;
            bool oneOnset = true;
            double latestStart = first.startBeat;
            double earliestEnd = first.startBeat + first.durationBeats;
            for (const std::size_t i : group.members) {
                const TrackNote& note = *playerNotes[i];
                pitches.insert(note.pitch);
                oneOnset = oneOnset && note.startBeat == first.startBeat;
                latestStart = std::max(latestStart, note.startBeat);
                earliestEnd = std::min(earliestEnd, note.startBeat + note.durationBeats);
            }
            const std::string groupID(group.chordGroupID);
            if (group.members.size() < 2 || pitches.size() != group.members.size() || !oneOnset)
                run_.report(groupID, "overlap chord needs distinct pitches at one onset");
            if (earliestEnd - latestStart + 0.000000001 < minimumOverlap)
                run_.report(groupID, "authored common duration is shorter than minimum chord overlap");
        }
    }

    void checkHardwareAction(const StepDefinition& step) {
        if (!step.hardwareControlID)
            run_.report(step.id, "hardware action needs a control ID");
        else if (!A50ControlGuide::guide(*step.hardwareControlID))
            run_.report(step.id, "unknown A50 control ID " + *step.hardwareControlID);
    }

    Run& run_;
    const LessonDefinition& lesson_;
};

} // namespace

void checkLessons(Run& run) {
    for (const auto& lesson : run.pack().lessons)
        LessonChecks(run, lesson).check();
}

const TrackDefinition* trackForStep(const ContentPack& pack, const StepDefinition& step) {
    return step.trackID ? PackLookup::track(pack, *step.trackID) : nullptr;
}

const AssessmentProfileDefinition* profileForStep(const ContentPack& pack, const StepDefinition& step) {
    return step.assessmentProfileID ? PackLookup::assessmentProfile(pack, *step.assessmentProfileID)
                                    : nullptr;
}

} // namespace tonemoor::ContentValidator
