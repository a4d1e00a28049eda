/*
 * Checks a programme's functions, tasks and required worlds against the content packs, gathering
 * diagnostics instead of stopping at the first problem. validate hands everything to a Checker,
 * which tests the lists as wholes and then each function and task in turn. Functions are followed
 * through their step references into the packs and through task IDs into the task list, while
 * playing tasks are tied to a step and its assessment profile. Diagnostics keep the order of the
 * checks. resolveStep stands apart, for callers that want the referenced step itself.
 */
#include "core/content/ProgrammeValidator.h"

#include "core/content/PackLookup.h"
#include "core/engine/a50/A50ControlGuide.h"
#include "core/model/A50RequiredFunctions.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace tonemoor {
namespace {

const char* const file = "programme";

// Built on first use and shared afterwards.
const std::set<std::string>& courseWorldIDs() {
    static const std::set<std::string> ids = [] {
        std::set<std::string> result;
        for (int world = 0; world <= 9; ++world) {
            char text[16];
            // Pads to two digits, so 3 becomes world_03; world IDs are compared as whole strings,
            // and world_3 would not match.
            std::snprintf(text, sizeof text, "world_%02d", world);
            result.insert(text);
        }
        return result;
    }();
    return ids;
}

// The kind of evidence a step of this type records.
LearningEvidenceKind recordedKind(StepType type) {
    switch (type) {
    case StepType::hardwareAction:
        return LearningEvidenceKind::hardwareConfirmed;
    case StepType::reflectionConfirmation:
        return LearningEvidenceKind::selfConfirmed;
    default:
        return LearningEvidenceKind::liveNote;
    }
}

bool namesGuide(const std::string& guideID) {
    return A50ControlGuide::guide(guideID).has_value();
}

// An insert that adds nothing reveals a repeat, and the search stops at the first one.
template <class T> bool hasRepeatedID(const std::vector<T>& items) {
    std::set<std::string> seen;
    return std::any_of(items.begin(), items.end(),
                       [&](const T& item) { return !seen.insert(item.id).second; });
}

// Returns the first match, as ProgrammeFluency does, or null. The pointer leads into the caller's
// list.
const ProgrammeTaskDefinition* findTask(const std::vector<ProgrammeTaskDefinition>& tasks,
                                        const std::string& id) {
    const auto found = std::find_if(tasks.begin(), tasks.end(),
                                    [&](const ProgrammeTaskDefinition& t) { return t.id == id; });
    return found == tasks.end() ? nullptr : &*found;
}

// Serves a single validation: diagnostics pile up in the public member, which validate moves out
// at the end.
class Checker {
public:
    explicit Checker(const std::vector<ContentPack>& packs) : packs_(packs) {}

    void programme(const std::vector<A50FunctionCoverage>& functions,
                   const std::vector<ProgrammeTaskDefinition>& tasks,
                   const std::vector<std::string>& requiredWorldIDs) {
        coverage(functions);
        // Sets ignore order and repeats, so a list with all ten worlds and world_04 twice passes
        // here and is caught by knownWorlds.
        if (std::set<std::string>(requiredWorldIDs.begin(), requiredWorldIDs.end()) != courseWorldIDs())
            add("worlds", "programme must require every world 0\u20139");
        if (hasRepeatedID(tasks))
            add("tasks", "duplicate programme task ID");
        if (hasRepeatedID(functions))
            add("functions", "duplicate function ID");
        if (functions.empty() || tasks.empty())
            add("programme", "required routes must not be empty");
        knownWorlds(requiredWorldIDs);
        // The loop variable hides the method of the same name, hence the explicit this.
        for (const auto& function : functions)
            this->function(function, tasks);
        for (const auto& task : tasks)
            this->task(task);
    }

    std::vector<ContentDiagnostic> diagnostics;

private:
    void add(const std::string& entity, std::string problem) {
        diagnostics.push_back({file, entity, std::move(problem)});
    }

    void coverage(const std::vector<A50FunctionCoverage>& functions) {
        std::set<std::string> ids;
        for (const auto& function : functions)
            ids.insert(function.id);
        const auto& required = A50RequiredFunctions::allFunctionIDs();
        // The sets must be equal, so an extra ID is reported as well, although the list built
        // below names only absent ones.
        if (ids == required)
            return;
        std::string missing;
        for (const auto& id : required) {
            if (ids.contains(id))
                continue;
            if (!missing.empty())
                missing += ", ";
            missing += id;
        }
        add("functions",
            "coverage must include the independently audited 58 required functions: missing " + missing);
    }

    // A world may be defined in any of the packs. However many IDs are bad, a single diagnostic is
    // added.
    void knownWorlds(const std::vector<std::string>& requiredWorldIDs) {
        std::set<std::string> defined;
        for (const auto& pack : packs_)
            for (const auto& world : pack.worlds)
                defined.insert(world.id);
        std::set<std::string> seen;
        const bool bad =
            std::any_of(requiredWorldIDs.begin(), requiredWorldIDs.end(), [&](const std::string& id) {
                // The insert runs first, so a repeated ID is caught even when its world is
                // defined.
                return !seen.insert(id).second || !defined.contains(id);
            });
        if (bad)
            add("worlds", "unknown or duplicate required world");
    }

    void function(const A50FunctionCoverage& function, const std::vector<ProgrammeTaskDefinition>& tasks) {
        if (function.title.empty() || function.recovery.empty() || function.sourcePage < 1 ||
            !function.sourceURL.starts_with("https://") || !namesGuide(function.guideID))
            add(function.id, "function needs a verified source, guide and recovery");
        // Goes through pointers because an initializer list cannot hold references, and copying
        // the three steps is not needed.
        for (const auto* reference : {&function.introduction, &function.guided, &function.application})
            route(function, *reference);
        // Both IDs may name the same task: nothing here asks for two, and progressOf looks for the
        // recall among the passes of one task.
        const auto* independent = findTask(tasks, function.independentTaskID);
        const auto* recall = findTask(tasks, function.recallTaskID);
        if (!independent || !recall || independent->kind != function.evidenceKind ||
            recall->kind != function.evidenceKind)
            add(function.id, "missing or wrong-kind independent/recall route");
    }

    void route(const A50FunctionCoverage& function, const ProgrammeStepReference& reference) {
        const auto resolved =
            PackLookup::resolveStep(packs_, reference.packID, reference.lessonID, reference.stepID);
        // A step that credits no skill is refused because isStepEvidence accepts only records for
        // a credited skill, so such a route could never be proved.
        if (!resolved || resolved->step->creditedSkillIDs(*resolved->lesson).empty()) {
            add(function.id,
                "unresolved or non-evidential route " + reference.packID + ":" + reference.stepID);
            // The code below dereferences the resolved step, so an unresolved route has to stop
            // here.
            return;
        }
        const StepDefinition& step = *resolved->step;
        // The step type, the reference and the function must agree on one kind. Playing steps need
        // no more, but a hardwareAction step must also name this function in programmeFunctionID.
        const bool assessesFunction = recordedKind(step.type) == reference.evidenceKind &&
                                      reference.evidenceKind == function.evidenceKind &&
                                      (reference.evidenceKind == LearningEvidenceKind::liveNote ||
                                       step.programmeFunctionID == function.id);
        if (!assessesFunction)
            add(function.id, "route must assess this function with its declared evidence kind");
    }

    void task(const ProgrammeTaskDefinition& task) {
        const ContentPack* pack = PackLookup::pack(packs_, task.packID);
        const LessonDefinition* lesson = pack ? PackLookup::lesson(*pack, task.lessonID) : nullptr;
        // Accepts refresh periods from 1 to 365 days. With 0, progressOf would find the refresh
        // due at the latest pass itself, so the task could never show as retained.
        if (!lesson || task.brief.empty() || task.recovery.empty() || task.refreshAfterDays < 1 ||
            task.refreshAfterDays > 365) {
            add(task.id, "unknown owning lesson or empty task/recovery");
            return;
        }
        // Operating tasks need a guide and end here, as step, track and tempo are not checked for
        // them.
        if (task.kind != LearningEvidenceKind::liveNote) {
            if (!task.guideID || !namesGuide(*task.guideID))
                add(task.id, "operating task needs a real guide");
            return;
        }
        // A lesson was found, so the pack it came from is not null either.
        if (!bindsPerformScore(task, *pack, *lesson))
            add(task.id, "playing task must bind its exact whole Perform score/profile");
    }

    static bool bindsPerformScore(const ProgrammeTaskDefinition& task, const ContentPack& pack,
                                  const LessonDefinition& lesson) {
        const StepDefinition* step = task.stepID ? PackLookup::step(lesson, *task.stepID) : nullptr;
        // The link has to hold both ways: the task names the step, and the step names the task and
        // the same track.
        if (!step || step->programmeTaskID != task.id || step->trackID != task.trackID ||
            step->creditedSkillIDs(lesson).empty() || !step->assessmentProfileID)
            return false;
        const auto* profile = PackLookup::assessmentProfile(pack, *step->assessmentProfileID);
        // Tempos must match exactly, without tolerance: 80 against 80.5 fails. Evidence is later
        // judged by the task's bounds alone, without reading the profile, so the two may not drift
        // apart.
        return profile && profile->mode == AssessmentMode::perform && task.minimumTempoBPM &&
               *task.minimumTempoBPM == profile->minimumTempoBPM && task.maximumTempoBPM &&
               *task.maximumTempoBPM == profile->maximumTempoBPM;
    }

    // Held by reference, so the packs must outlive the checker.
    const std::vector<ContentPack>& packs_;
};

} // namespace

std::vector<ContentDiagnostic> ProgrammeValidator::validate(const std::vector<A50FunctionCoverage>& functions,
                                                            const std::vector<ProgrammeTaskDefinition>& tasks,
                                                            const std::vector<std::string>& requiredWorldIDs,
                                                            const std::vector<ContentPack>& packs) {
    Checker checker(packs);
    checker.programme(functions, tasks, requiredWorldIDs);
    // A member of a local object is not moved implicitly on return, so without std::move the list
    // would be copied.
    return std::move(checker.diagnostics);
}

std::optional<StepDefinition> ProgrammeValidator::resolveStep(const ProgrammeStepReference& reference,
                                                              const std::vector<ContentPack>& packs) {
    const auto resolved =
        PackLookup::resolveStep(packs, reference.packID, reference.lessonID, reference.stepID);
    if (!resolved)
        return std::nullopt;
    // Returns a copy, which stays valid after the packs are gone.
    return *resolved->step;
}

} // namespace tonemoor
