/*
 * Builds one small lesson and the outcome, evidence and checkpoint that refer to it, so a test can
 * start from data that fits together and change one field. The parts meet through plain strings:
 * step ids such as "play" and "reflect" and the skill "skill.play" are repeated by hand in several
 * functions, so renaming one means changing all its uses. Outcomes, evidence and checkpoints take
 * ids from Uuid::generate(), so two calls give unequal values; a test that compares must keep a
 * copy.
 */
#pragma once

// A small lesson and checkpoint documents that fit it, built in code.

#include "core/records/InstalledLessonCheckpoint.h"

#include <string>

namespace tonemoor::testing {

inline constexpr const char* fixturePackID = "a.b";
inline constexpr const char* fixtureLessonID = "intro";
inline constexpr const char* fixtureVersion = "1.0.0";
// Pack id, lesson id and version joined as pack:lesson@version. It is written out by hand, so it
// has to change together with the three constants above.
inline const std::string fixtureKey = "a.b:intro@1.0.0";

// An inline reading step before a played phrase, a set-up with no credit, a reflection and
// the closing result.
inline LessonDefinition fixtureLesson() {
    LessonDefinition lesson;
    lesson.id = fixtureLessonID;
    lesson.title = "Intro";
    lesson.outcomeSkills = {"skill.play"};
    const auto step = [](std::string id, StepType type) {
        StepDefinition s;
        s.id = std::move(id);
        s.type = type;
        s.instructions = "Do it.";
        return s;
    };
    lesson.steps = {step("read", StepType::instruction), step("play", StepType::noteSequence),
                    step("setup", StepType::hardwareAction),
                    step("reflect", StepType::reflectionConfirmation), step("done", StepType::result)};
    StepDefinition& read = lesson.steps[0];
    // An empty list is not the same as an absent one. The planner lets a step without a list
    // credit the lesson's single outcome, here "skill.play"; an empty list credits nothing.
    read.outcomeSkills = std::vector<std::string>{};
    read.presentation.emplace();
    read.presentation->flow = LessonFlow{LessonPhase::try_, LessonFlowPlacement::inlineBeforeNextActivity};
    StepDefinition& play = lesson.steps[1];
    play.trackID = "track-1";
    play.assessmentProfileID = "profile.learn";
    play.retryLimit = 1;
    play.outcomeSkills = std::vector<std::string>{"skill.play"};
    play.presentation.emplace();
    play.presentation->optionalPractice = LessonPracticeOption{"track-2", "Play along"};
    lesson.steps[2].outcomeSkills = std::vector<std::string>{};
    lesson.steps[4].outcomeSkills = std::vector<std::string>{};
    return lesson;
}

inline StepOutcome fixtureOutcome(std::string stepID = "play") {
    StepOutcome o;
    o.stepID = std::move(stepID);
    o.kind = LearningEvidenceKind::liveNote;
    o.mode = AssessmentMode::learn;
    o.assisted = true;
    o.passed = true;
    o.recordedAt = Instant{789000000.25};
    o.passID = Uuid::generate();
    o.partID = "both";
    o.assistanceReasons = {"guided-mode", "show-targets"};
    o.source = LearningEvidenceSource::waitCompletion;
    o.tempoBPM = 90;
    return o;
}

inline LearningEvidence fixtureEvidence(const Uuid& runID, std::string version = fixtureVersion) {
    LearningEvidence e;
    e.id = Uuid::generate();
    e.packID = fixturePackID;
    // Copied, not moved, because the same argument is moved into sourcePackVersion further down
    // and must still hold its text there.
    e.packVersion = version;
    e.skillID = "skill.play";
    e.lessonID = fixtureLessonID;
    e.recordedAt = Instant{789000000.25};
    e.runID = runID;
    e.stepID = "play";
    e.sourcePackID = fixturePackID;
    e.sourcePackVersion = std::move(version);
    e.assistanceReasons = std::vector<std::string>{"wait-mode"};
    e.source = LearningEvidenceSource::waitCompletion;
    return e;
}

// A settled run standing at the reflection step after one wait-mode pass.
inline InstalledLessonCheckpoint fixtureCheckpoint(std::string key = fixtureKey,
                                                   std::string version = fixtureVersion) {
    InstalledLessonCheckpoint c;
    c.key = std::move(key);
    // A caller who passes a new version alone keeps the default key, which still ends in @1.0.0;
    // pass both to keep them in step.
    c.packVersion = std::move(version);
    c.run.stepID = "reflect";
    // Counts from zero and has to agree with stepID: read 0, play 1, setup 2, reflect 3.
    c.run.stepIndex = 3;
    c.run.state = LessonRunState::presenting;
    c.run.confirmedStepIDs = {"setup"};
    c.activeRunID = Uuid::generate();
    c.outcomes = {fixtureOutcome()};
    // Equals the length of outcomes, so no outcome is left waiting to be turned into evidence.
    c.materializedOutcomeCount = 1;
    c.hasSavedEvidence = true;
    c.selectedPart = PracticePart::left;
    c.selectedSectionID = "verse";
    c.selectedStartBeat = 4;
    c.playbackSpeed = 0.75;
    c.showTargets = false;
    c.assistanceReasons = {"guided-mode"};
    c.presentationStepID = "reflect";
    c.visibleResult = LessonVisibleResult{"play", "You played this phrase.", true, 0.9};
    c.examplePlayedStepID = "read";
    c.didSelectPracticeScope = true;
    return c;
}

} // namespace tonemoor::testing
