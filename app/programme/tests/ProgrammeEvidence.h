/*
 * Builds learning evidence against loaded packs, so that versions, skills and tracks come from the
 * content and a record can be judged by the same rules as a real one. Loading the packs comes
 * first. The lookups then find the programme, a task or a step in them, and the builders fill in
 * records or hand the facts to the lesson and report code that writes them. Lookups that find
 * nothing throw, so changed content stops a test early and names the missing id. References
 * returned from here point into the caller's packs or programme, which must outlive them.
 */
#pragma once

// Evidence over the shipped programme, as the lessons and the operating report record it.

#include "app/practice/coordinator/LessonEvidence.h"
#include "app/programme/ProgrammeOperationModel.h"
#include "core/base/Calendar.h"
#include "core/content/BundledCurriculum.h"
#include "core/content/ContentPackLoader.h"
#include "core/content/CurriculumRegistry.h"
#include "core/content/PackLookup.h"
#include "core/content/ProgrammeFluency.h"

#include <cstdlib>
#include <filesystem>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace tonemoor::testing {

// The shipped packs, loaded as the application loads them.
inline std::vector<ContentPack> loadShipped() {
    // Without the variable the working directory is taken as the source root, so the program must
    // then be started from there for app/resources/Packs to be found.
    const char* source = std::getenv("TONEMOOR_SOURCE_DIR");
    const std::filesystem::path root = source != nullptr ? std::filesystem::path(source) : std::filesystem::current_path();
    std::vector<ContentPack> packs;
    for (const auto& entry : BundledCurriculum::includedPacks())
        packs.push_back(ContentPackLoader::loadDirectory(root / "app" / "resources" / "Packs" / entry.folder));
    return packs;
}

// The version of a pack that the application ships, as lesson keys name it.
inline std::string shippedVersion(const std::string& packID) {
    // The static is filled on the first call only, so the packs are read from disk once per
    // process and a later change to the environment variable has no effect here. If loading
    // throws, nothing is kept and the next call tries again.
    static const std::map<std::string, std::string> versions = [] {
        std::map<std::string, std::string> found;
        for (const ContentPack& pack : loadShipped())
            found.emplace(pack.manifest.id, pack.manifest.version);
        return found;
    }();
    const auto found = versions.find(packID);
    if (found == versions.end())
        throw std::runtime_error("no shipped pack " + packID);
    return found->second;
}

// Returns the first pack that has a programme. The result is a reference into the argument, so
// don't pass a temporary vector and keep the result.
inline const ContentPack& programmeCarrier(const std::vector<ContentPack>& packs) {
    const auto found =
        std::find_if(packs.begin(), packs.end(), [](const ContentPack& p) { return p.programme.has_value(); });
    if (found == packs.end())
        throw std::runtime_error("no pack carries a programme");
    return *found;
}

inline const ProgrammeTaskDefinition& programmeTask(const ProgrammeDefinition& programme, const std::string& id) {
    const auto found = std::find_if(programme.tasks.begin(), programme.tasks.end(),
                                    [&](const ProgrammeTaskDefinition& t) { return t.id == id; });
    if (found == programme.tasks.end())
        throw std::runtime_error("no task " + id);
    return *found;
}

// A passed confirmation or take of the referenced lesson step.
inline LearningEvidence stepPass(const std::vector<ContentPack>& packs, const ProgrammeStepReference& reference,
                                 Instant at) {
    const auto resolved = PackLookup::resolveStep(packs, reference.packID, reference.lessonID, reference.stepID);
    if (!resolved)
        throw std::runtime_error("no step " + reference.stepID);
    LearningEvidence e;
    e.id = Uuid::generate();
    e.packID = reference.packID;
    e.packVersion = resolved->pack->manifest.version;
    // Only the first credited skill is recorded, unlike unaidedTake, which writes one record per
    // skill. A step that credits none throws here.
    e.skillID = resolved->step->creditedSkillIDs(*resolved->lesson).at(0);
    e.lessonID = reference.lessonID;
    e.stepID = reference.stepID;
    e.recordedAt = at;
    e.passed = true;
    e.kind = reference.evidenceKind;
    e.mode = AssessmentMode::perform;
    // The source has to follow the kind: a live-note step counts as a timed performance, and every
    // other kind as a confirmation by hand.
    e.source = reference.evidenceKind == LearningEvidenceKind::liveNote ? LearningEvidenceSource::timedPerformance
                                                                         : LearningEvidenceSource::manualConfirmation;
    return e;
}

// An unaided whole take of a timed step, passed at its profile's tempo on the local day of
// `at`, turned into evidence as the lesson writes it: one record for each skill the step
// credits, carrying the step's programme task and track.
inline std::vector<LearningEvidence> unaidedTake(const std::vector<ContentPack>& packs,
                                                 const std::string& packID, const std::string& lessonID,
                                                 const std::string& stepID, Instant at) {
    const auto resolved = PackLookup::resolveStep(packs, packID, lessonID, stepID);
    // Both ids are required before going on: the profile id is dereferenced in the search below,
    // and the track id is copied into the take.
    if (!resolved || !resolved->step->trackID || !resolved->step->assessmentProfileID)
        throw std::runtime_error("no timed step " + stepID);
    const auto profile = std::find_if(
        resolved->pack->assessmentProfiles.begin(), resolved->pack->assessmentProfiles.end(),
        [&](const AssessmentProfileDefinition& p) { return p.id == *resolved->step->assessmentProfileID; });
    if (profile == resolved->pack->assessmentProfiles.end())
        throw std::runtime_error("no profile for " + stepID);
    // One calendar supplies both the local day and the zone name, so the two agree whatever zone
    // the machine is in.
    const Calendar calendar = Calendar::current();
    StepOutcome take;
    take.stepID = stepID;
    take.kind = LearningEvidenceKind::liveNote;
    take.mode = AssessmentMode::perform;
    take.passed = true;
    take.recordedAt = at;
    take.passID = Uuid::generate();
    take.noteAccuracy = 1.0;
    take.partID = "both";
    take.playbackSpeed = 1.0;
    // At playback speed 1.0 the profile's tempo range is taken over unscaled: a profile of 60 to
    // 90 BPM gives an effective range of 60 to 90.
    take.effectiveMinimumTempoBPM = profile->minimumTempoBPM;
    take.effectiveMaximumTempoBPM = profile->maximumTempoBPM;
    take.evaluatorVersion = LessonEvidence::defaultEvaluatorVersion;
    take.programmeTaskID = resolved->step->programmeTaskID;
    take.localDay = ProgrammeFluency::localDay(at, calendar);
    take.timeZoneIdentifier = calendar.zoneIdentifier();
    take.targetTrackID = resolved->step->trackID;
    const CurriculumRegistry registry(packs);
    return LessonEvidence::materialise({take}, 0, *resolved->lesson, *resolved->pack, &registry,
                                       Uuid::generate());
}

// The unguided operating report of a brief, as the report sheet builds it.
inline LearningEvidence operatingReport(const std::vector<ContentPack>& packs, const ProgrammeTaskDefinition& task,
                                        Instant at) {
    const auto pack = std::find_if(packs.begin(), packs.end(),
                                   [&](const ContentPack& p) { return p.manifest.id == task.packID; });
    return ProgrammeOperationModel::buildReport(task, *pack, false, at, Uuid::generate());
}

// Application evidence for the first `applied` functions, and an operating report for the
// first `reported` of them.
inline std::vector<LearningEvidence> progressOver(const std::vector<ContentPack>& packs, std::size_t applied,
                                                  std::size_t reported, Instant at) {
    const ProgrammeDefinition& programme = *programmeCarrier(packs).programme;
    std::vector<LearningEvidence> evidence;
    // Asking for more functions than the programme has simply covers them all.
    for (std::size_t i = 0; i < applied && i < programme.functions.size(); ++i) {
        const A50FunctionCoverage& function = programme.functions[i];
        evidence.push_back(stepPass(packs, function.application, at));
        const ProgrammeTaskDefinition& task = programmeTask(programme, function.independentTaskID);
        // A played task gets no operating report, so fewer than `reported` may be written. With
        // applied 29 and reported 14, functions 0 to 28 get application evidence, and those of 0
        // to 13 whose task is not played also get a report. A `reported` above `applied` adds
        // nothing, since the loop has ended by then.
        if (i < reported && task.kind != LearningEvidenceKind::liveNote)
            evidence.push_back(operatingReport(packs, task, at));
    }
    return evidence;
}

} // namespace tonemoor::testing
