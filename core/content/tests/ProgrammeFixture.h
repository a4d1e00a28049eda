/*
 * Builds a complete programme and the pack it refers to, as a valid starting point that tests then
 * change in one place. The function make() creates the lessons, steps, functions and tasks
 * together, because they refer to each other by ID and must agree. The accessors return references
 * into the stored vectors, so an edit through them changes the fixture itself. The programme is
 * kept beside the packs and is not assigned to the pack by make(); a test that needs it there must
 * copy it.
 */
#pragma once

#include "core/model/A50RequiredFunctions.h"
#include "core/model/ContentPack.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace tonemoor::testing {

// One pack holding a whole valid programme: every required function is a hardware-confirmed
// route of three panel steps in the lesson "operations", with an independent and a recall
// task each, and one playing task "play-piece" scored by the step "perform" of the lesson
// "performance" under a Perform profile of 80 to 100 beats per minute.
struct ProgrammeFixture {
    static constexpr const char* packID = "a50.curriculum.route";

    std::vector<ContentPack> packs;
    ProgrammeDefinition programme;

    ContentPack& pack() { return packs.front(); }
    // Throws on an unknown ID, so a misspelt name stops the test there and cannot lead to an edit
    // of nothing. The reference is valid until the lessons vector is changed in size or the
    // fixture is replaced.
    LessonDefinition& lesson(const std::string& id) {
        for (auto& lesson : pack().lessons)
            if (lesson.id == id)
                return lesson;
        throw std::out_of_range(id);
    }
    StepDefinition& step(const std::string& lessonID, const std::string& stepID) {
        for (auto& step : lesson(lessonID).steps)
            if (step.id == stepID)
                return step;
        throw std::out_of_range(stepID);
    }
    // Looks the function up in the programme, not in the pack, so an edit here does not reach a
    // programme already copied into the pack.
    A50FunctionCoverage& function(const std::string& id) { return *find(programme.functions, id); }
    ProgrammeTaskDefinition& task(const std::string& id) { return *find(programme.tasks, id); }

    static ProgrammeFixture make() {
        ProgrammeFixture f;
        ContentPack pack;
        pack.manifest.id = packID;
        pack.manifest.version = "1.2.0";
        // Records made under 1.1.0 still count beside those of the current 1.2.0, while 1.0.0 does
        // not. The evidence tests use all three.
        pack.manifest.compatibleProgressVersions = std::vector<std::string>{"1.1.0"};
        pack.skills.resize(2);
        pack.skills[0].id = "operate";
        pack.skills[1].id = "perform-skill";
        // Gives world_00 to world_09, ten worlds that each require the skill "operate". The same
        // IDs go into the programme's list of required worlds, so both sides match.
        for (int world = 0; world <= 9; ++world) {
            const std::string id = "world_0" + std::to_string(world);
            pack.worlds.push_back({id, "World " + std::to_string(world), {}, {}, {"operate"}});
            f.programme.requiredWorldIDs.push_back(id);
        }
        LessonDefinition operations = lessonCrediting("operations", "operate");
        for (const auto& fn : A50RequiredFunctions::allFunctionIDs()) {
            for (const char* suffix : {"-introduce", "-guide", "-apply"}) {
                StepDefinition step;
                step.id = fn + suffix;
                step.type = StepType::hardwareAction;
                step.programmeFunctionID = fn;
                operations.steps.push_back(step);
            }
            // Captures the loop's function ID by reference, which is fine because it is called
            // within the same pass. For "power" and "-guide" it refers to the step "power-guide"
            // made just above.
            auto reference = [&](const char* suffix) {
                return ProgrammeStepReference{packID, "operations", fn + suffix,
                                              LearningEvidenceKind::hardwareConfirmed};
            };
            f.programme.functions.push_back(
                {fn, "Operate " + fn, "https://example.org/a50-manual.pdf", 12, "power",
                 reference("-introduce"), reference("-guide"), reference("-apply"), fn + "-independent",
                 fn + "-recall", LearningEvidenceKind::hardwareConfirmed, "Start again from power on."});
            // These suffixes must match the two task IDs given to the function just above, or it
            // would name tasks the programme does not have.
            for (const char* suffix : {"-independent", "-recall"})
                f.programme.tasks.push_back(operatingTask(fn + suffix));
        }
        LessonDefinition performance = lessonCrediting("performance", "perform-skill");
        StepDefinition perform;
        perform.id = "perform";
        perform.type = StepType::unguidedChallenge;
        // The track, the profile ID and the task ID here must equal those set on the profile below
        // and in playingTask(), since the objects find each other by these strings.
        perform.trackID = "piece";
        perform.assessmentProfileID = "whole-perform";
        perform.programmeTaskID = "play-piece";
        performance.steps.push_back(perform);
        // The lessons are copied into the pack, so they must be finished by now; a step added to
        // the local objects later would not reach it. The same holds for the pack when it is
        // pushed into the fixture.
        pack.lessons = {operations, performance};
        AssessmentProfileDefinition profile;
        profile.id = "whole-perform";
        profile.mode = AssessmentMode::perform;
        profile.minimumTempoBPM = 80;
        profile.maximumTempoBPM = 100;
        pack.assessmentProfiles = {profile};
        f.programme.tasks.push_back(playingTask());
        f.packs.push_back(pack);
        return f;
    }

    static LessonDefinition lessonCrediting(const std::string& id, const std::string& skill) {
        LessonDefinition lesson;
        lesson.id = id;
        lesson.title = id;
        lesson.outcomeSkills = {skill};
        return lesson;
    }

    static ProgrammeTaskDefinition playingTask() {
        ProgrammeTaskDefinition task = baseTask("play-piece", LearningEvidenceKind::liveNote, "performance");
        task.stepID = "perform";
        task.trackID = "piece";
        task.minimumTempoBPM = 80;
        task.maximumTempoBPM = 100;
        return task;
    }

    // Sets a guide but no step, track or tempo. Evidence for such a task therefore carries the
    // task's own ID as its step ID.
    static ProgrammeTaskDefinition operatingTask(const std::string& id) {
        ProgrammeTaskDefinition task = baseTask(id, LearningEvidenceKind::hardwareConfirmed, "operations");
        task.guideID = "power";
        return task;
    }

    static ProgrammeTaskDefinition baseTask(const std::string& id, LearningEvidenceKind kind,
                                            const std::string& lessonID) {
        ProgrammeTaskDefinition task;
        task.id = id;
        task.title = "Task " + id;
        task.brief = "Do it alone.";
        task.recovery = "Start again.";
        task.kind = kind;
        task.packID = packID;
        task.lessonID = lessonID;
        task.refreshAfterDays = 30;
        return task;
    }

private:
    // Gives a pointer to a found item or throws, so the callers can dereference the result without
    // a check.
    template <class T> static T* find(std::vector<T>& items, const std::string& id) {
        for (auto& item : items)
            if (item.id == id)
                return &item;
        throw std::out_of_range(id);
    }
};

} // namespace tonemoor::testing
