/*
 * Checks the lessons of a pack and their steps, reporting what it finds to the shared Run.
 * checkLessons goes through the lessons in pack order with a fresh LessonChecks for each one,
 * while a single StepIndex lasts for the whole pass and caches what steps of different lessons
 * have in common. Both hold references and pointers into the pack and the run, so neither may
 * outlive them. The functions at the end resolve a step's track and profile through the run's
 * lookup sets, which must already be built; the skill checks use them too.
 */
#include "core/base/NumberText.h"
#include "core/base/Text.h"
#include "core/content/ContentValidatorGroups.h"
#include "core/engine/a50/A50ControlGuide.h"
#include "core/engine/lesson/LessonFlowResolver.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace tonemoor::ContentValidator {

namespace {

bool isPlacedInline(const StepDefinition& step) {
    return step.presentation && step.presentation->flow &&
           step.presentation->flow->placement == LessonFlowPlacement::inlineBeforeNextActivity;
}

// Both ends count: with a maximum of 60, texts of 1 and 60 graphemes pass, while an empty one and
// one of 61 fail. A letter with a combining accent is one grapheme, however many bytes it takes.
bool hasLength(std::string_view text, std::int64_t maximum) {
    const auto count = Text::graphemeCount(text);
    return count >= 1 && count <= maximum;
}

bool isKeyIndex(std::int64_t index) {
    return index >= 0 && index <= 36;
}

// The map's keys are key indices written as text, so they must be parsed before the range test.
// "36" with a label of 1 to 30 characters passes; "37" and "x" do not.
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

// What the step checks of every lesson share, each part built on first use: a pack may hold
// many steps that name the same track, profile or programme task.
class StepIndex {
public:
    explicit StepIndex(const Run& run) : run_(run) {}

    // Whether the programme has a task with the ID that names the step.
    bool hasProgrammeTask(const std::string& taskID, const StepDefinition& step) {
        // The programme is read here without a test, so the caller must first make sure that the
        // pack has one. Tasks that name no step are left out. Task and step are stored as a pair
        // because both must match: a task t1 that names step s1 does not count for step s2.
        if (!programmeTasks_) {
            programmeTasks_.emplace();
            for (const auto& task : run_.pack().programme->tasks)
                if (task.stepID)
                    programmeTasks_->emplace(task.id, *task.stepID);
        }
        return programmeTasks_->contains({taskID, step.id});
    }

    struct ChordFinding {
        std::string_view chordGroupID;
        const char* problem;
    };
    // The findings of the track's player chord groups against the profile's overlap minimum, in
    // group order; none when the track has no player chord group, which the caller reports.
    // `repeated` says that an earlier step already met the same pair, whose findings it has.
    const std::vector<ChordFinding>& chordFindings(const TrackDefinition& track,
                                                   const AssessmentProfileDefinition& profile, bool& noGroups,
                                                   bool& repeated) {
        const auto& groups = chordSummaries(track);
        noGroups = groups.empty();
        // Findings are kept per track and profile because the overlap minimum belongs to the
        // profile, while the chord summaries depend on the track alone and are reused across
        // profiles. An empty result is stored too, so a faultless pair is not worked out again.
        const auto [entry, added] = chordFindings_.try_emplace({&track, &profile});
        repeated = !added;
        if (added)
            for (const auto& group : groups) {
                if (!group.distinctAtOneOnset)
                    entry->second.push_back(
                        {group.chordGroupID, "overlap chord needs distinct pitches at one onset"});
                // The profile must have an overlap minimum, which the caller checks. The tiny
                // addition absorbs rounding in the beat sums. Notes over beats 0 to 2 and 0 to 1.5
                // share 1.5 beats, which meets a minimum of 1.5 but not 1.75. This test is
                // independent of the one above, so one group can yield two findings.
                if (group.earliestEnd - group.latestStart + 0.000000001 < *profile.minimumChordOverlapBeats)
                    entry->second.push_back(
                        {group.chordGroupID,
                         "authored common duration is shorter than minimum chord overlap"});
            }
        return entry->second;
    }

private:
    struct ChordSummary {
        std::string_view chordGroupID;
        bool distinctAtOneOnset;
        double latestStart;
        double earliestEnd;
    };

    const std::vector<ChordSummary>& chordSummaries(const TrackDefinition& track) {
        // The entry is made before the notes are looked at, so a track without chord groups is
        // remembered as an empty list and not grouped again.
        const auto [entry, added] = chordSummaries_.try_emplace(&track);
        if (!added)
            return entry->second;
        const auto playerNotes = track.playerNotes();
        for (const auto& group : TrackNote::chordGroups(playerNotes)) {
            // Group members are positions in playerNotes, not in the track's full note list. The
            // first member seeds the limits, so a group must have at least one.
            const TrackNote& first = *playerNotes[group.members.front()];
            std::set<std::int64_t> pitches;
            bool oneOnset = true;
            double latestStart = first.startBeat;
            double earliestEnd = first.startBeat + first.durationBeats;
            for (const std::size_t i : group.members) {
                const TrackNote& note = *playerNotes[i];
                pitches.insert(note.pitch);
                oneOnset = oneOnset && note.startBeat == first.startBeat;
                // What the notes have in common runs from the latest start to the earliest end.
                // For notes over beats 0 to 1 and 2 to 3 that is 1 minus 2, a negative length, so
                // separate notes need no special case.
                latestStart = std::max(latestStart, note.startBeat);
                earliestEnd = std::min(earliestEnd, note.startBeat + note.durationBeats);
            }
            const std::size_t size = group.members.size();
            // The set drops repeated pitches, so its size equals the group's only when no pitch
            // occurs twice: pitches 60, 64 and 64 give 2 against 3. A lone note is refused by the
            // size test.
            const bool distinct = size >= 2 && pitches.size() == size && oneOnset;
            entry->second.push_back({group.chordGroupID, distinct, latestStart, earliestEnd});
        }
        return entry->second;
    }

    const Run& run_;
    std::optional<std::set<std::pair<std::string_view, std::string_view>>> programmeTasks_;
    std::unordered_map<const TrackDefinition*, std::vector<ChordSummary>> chordSummaries_;
    std::map<std::pair<const TrackDefinition*, const AssessmentProfileDefinition*>, std::vector<ChordFinding>>
        chordFindings_;
};

class LessonChecks {
public:
    LessonChecks(Run& run, const LessonDefinition& lesson, StepIndex& index)
        : run_(run), lesson_(lesson), index_(index) {}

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
        // The index is needed because inline guidance depends on the steps after it. For the last
        // step, i + 1 equals the number of steps, which nextActivityFrom accepts.
        for (std::size_t i = 0; i < lesson_.steps.size(); ++i) {
            const StepDefinition* step = &lesson_.steps[i];
            checkProgrammeAndImport(*step);
            if (step->presentation)
                checkPresentation(*step, *step->presentation, i + 1);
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
            // The order of these tests matters: hasProgrammeTask reads the programme without
            // checking it, so its presence has to be established first.
            if (!isMusicalActivity(step.type) || !programme ||
                !index_.hasProgrammeTask(*step.programmeTaskID, step))
                run_.report(step.id, "unknown or non-musical programme task");
        }
        if (step.requiresPracticeSelection)
            run_.requireCapability(Gate::programme, step.id);
        if (step.programmeFunctionID)
            run_.requireCapability(Gate::programme, step.id);
        if (step.importRequirement) {
            run_.requireCapability(Gate::importRequirement, step.id);
            // Other step types may carry an import requirement and need the capability for it, but
            // their asset is not compared. A workflow check without a requirement is a finding of
            // its own.
            if (step.type == StepType::workflowCheck) {
                const auto& requirement = *step.importRequirement;
                const auto& assets = run_.sets().assetByID;
                const auto found = assets.find(requirement.assetID);
                // The asset lookup is tested first because the later terms read its result. The
                // digests must be equal as text and lowercase, so an asset with an uppercase
                // digest passes the asset checks but cannot serve a workflow check. The suffix is
                // case-sensitive too: "a.mid" passes, "a.MID" does not.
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
                           std::size_t following) {
        if (presentation.flow) {
            const LessonFlow& flow = *presentation.flow;
            run_.requireCapability(Gate::flow, step.id);
            if (flow.placement == LessonFlowPlacement::inlineBeforeNextActivity) {
                if (!LessonFlowResolver::isInlineStep(step))
                    run_.report(step.id,
                                "inline guidance must be a non-evidential instruction without hardware, "
                                "track or assessment");
                // Further inline steps are skipped to find what the guidance leads into. With
                // inline, inline and then a musical step, both inline steps find the musical one.
                // If a result step follows instead, or nothing does, both are reported.
                const StepDefinition* next = nextActivityFrom(following);
                if (!next || next->type == StepType::hardwareAction ||
                    next->type == StepType::reflectionConfirmation || next->type == StepType::result)
                    run_.report(
                        step.id,
                        "inline guidance needs a following activity without crossing confirmation or result");
            }
            // The rule runs one way: a result step may have another phase or no flow at all.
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
        // An absent list is treated as empty and so passes the range tests below. Whether a field
        // was given at all is tested on the visual itself, since each kind refuses the fields that
        // belong to the other.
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
        // Filled by the first step that declares its own outcomes and kept for the rest of this
        // lesson, whose declared outcomes are the same for its other steps.
        if (!lessonOutcomes_) {
            const auto& declared = lesson_.outcomeSkills;
            lessonOutcomes_.emplace(declared.begin(), declared.end());
        }
        // The two tests are independent, so an outcome that the lesson declares but the pack does
        // not define passes the first and is still put to the second.
        for (const auto& outcome : outcomes) {
            if (!lessonOutcomes_->contains(outcome))
                run_.report(step.id, "step outcome " + outcome + " is not declared by its lesson");
            run_.checkReference(outcome, run_.sets().skillIDs, step.id, "outcome skill");
        }
    }

    void checkReferences(const StepDefinition& step) {
        // This covers IDs that are present but lead nowhere, for steps of whatever type. That a
        // musical step must have both IDs is checked in checkMusicalActivity.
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
        const auto* profile = profileForStep(run_, step);
        // Without a profile, without an overlap minimum or in learn mode there is nothing to
        // compare. The test also guarantees the minimum that chordFindings reads unchecked, so it
        // must stay ahead of that call.
        if (!profile || !profile->minimumChordOverlapBeats || profile->mode == AssessmentMode::learn)
            return;
        const auto* track = trackForStep(run_, step);
        if (!track)
            return;
        bool noGroups = false;
        bool repeated = false;
        const auto& findings = index_.chordFindings(*track, *profile, noGroups, repeated);
        // This comes before the repeat test because the finding is filed under the step: two steps
        // that share a track without chord groups both get it. The findings below are filed under
        // the chord group instead.
        if (noGroups)
            run_.report(step.id, "overlap check needs real player chord groups");
        if (repeated)
            return; // the same findings again, which the report keeps once
        for (const auto& finding : findings)
            run_.report(std::string(finding.chordGroupID), finding.problem);
    }

    void checkHardwareAction(const StepDefinition& step) {
        if (!step.hardwareControlID)
            run_.report(step.id, "hardware action needs a control ID");
        else if (!A50ControlGuide::guide(*step.hardwareControlID))
            run_.report(step.id, "unknown A50 control ID " + *step.hardwareControlID);
    }

    // The first step from the index on that is not placed inline, or none. Worked out for all
    // steps at once: a lesson may hold a long run of inline steps.
    const StepDefinition* nextActivityFrom(std::size_t index) {
        const auto& steps = lesson_.steps;
        if (nextActivity_.empty()) {
            nextActivity_.resize(steps.size() + 1, nullptr);
            // Filled from the back so that the entry after i is ready when an inline step copies
            // it. For inline, inline, musical, entry 3 stays null, entry 2 is the musical step,
            // and entries 1 and 0 copy it. The extra entry also answers a query made from the last
            // step.
            for (std::size_t i = steps.size(); i-- > 0;)
                nextActivity_[i] = isPlacedInline(steps[i]) ? nextActivity_[i + 1] : &steps[i];
        }
        return nextActivity_[index];
    }

    Run& run_;
    const LessonDefinition& lesson_;
    StepIndex& index_;
    std::optional<IDSet> lessonOutcomes_;
    std::vector<const StepDefinition*> nextActivity_; // one past the last step: none
};

} // namespace

void checkLessons(Run& run) {
    // Shared by the lessons so that a track and profile pair met in one lesson is recognised as
    // repeated in a later one.
    StepIndex index(run);
    for (const auto& lesson : run.pack().lessons)
        LessonChecks(run, lesson, index).check();
}

const TrackDefinition* trackForStep(const Run& run, const StepDefinition& step) {
    return step.trackID ? PackLookup::firstWithID(run.sets().trackByID, *step.trackID) : nullptr;
}

const AssessmentProfileDefinition* profileForStep(const Run& run, const StepDefinition& step) {
    return step.assessmentProfileID
               ? PackLookup::firstWithID(run.sets().profileByID, *step.assessmentProfileID)
               : nullptr;
}

bool isPerformTask(const StepDefinition& step, const AssessmentProfileDefinition* profile) {
    // The null test lets callers pass the result of profileForStep straight in, even for a step
    // that names no profile.
    return isMusicalActivity(step.type) && profile != nullptr && profile->mode == AssessmentMode::perform;
}

} // namespace tonemoor::ContentValidator
