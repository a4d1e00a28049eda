#pragma once

#include "app/stores/Sqlite.h"
#include "core/base/Calendar.h"
#include "core/base/Uuid.h"
#include "core/base/tests/UuidNumbers.h"
#include "core/model/LearningEvidence.h"
#include "core/model/tests/LearnerEvidence.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace tonemoor::testing {

// A record of an engineering pack, which the store may delete.
inline LearningEvidence engineeringEvidence(unsigned n) {
    LearningEvidence e = learnerEvidence(n);
    e.packID = "a50.acceptance";
    return e;
}

// A record with every field filled in, as a judged take carries them.
inline LearningEvidence completeEvidence(unsigned n) {
    LearningEvidence e = learnerEvidence(n);
    e.kind = LearningEvidenceKind::liveNote;
    e.runID = uuidNumber(1'000'000 + n);
    e.stepID = "play-the-phrase";
    e.passID = uuidNumber(2'000'000 + n);
    e.evaluatorVersion = "performance-evaluator-2";
    e.tempoBPM = 96;
    e.partID = "both";
    e.sectionID = "whole";
    e.noteAccuracy = 0.9375;
    e.meanAbsoluteOnsetErrorBeats = 0.0425;
    e.rawMeanAbsoluteOnsetErrorBeats = 0.0675;
    e.calibrationApplied = true;
    e.sourcePackID = "a50.curriculum.beginning";
    e.sourcePackVersion = "1.0.0";
    e.assistanceReasons = std::vector<std::string>{"show-targets"};
    e.playbackSpeed = 0.85;
    e.effectiveMinimumTempoBPM = 80;
    e.effectiveMaximumTempoBPM = 112;
    e.completed = true;
    e.idempotencyKey = "run-" + std::to_string(n) + "/play-the-phrase/1";
    e.source = LearningEvidenceSource::timedPerformance;
    e.programmeTaskID = "play-first-phrase";
    e.timeZoneIdentifier = "Europe/London";
    static const Calendar london = *Calendar::named(*e.timeZoneIdentifier);
    e.localDay = london.localDay(e.recordedAt);
    e.targetTrackID = "first-phrase";
    e.practiceSelectionUsed = false;
    return e;
}

inline std::vector<Uuid> idsOf(const std::vector<LearningEvidence>& evidence) {
    std::vector<Uuid> ids;
    for (const LearningEvidence& e : evidence)
        ids.push_back(e.id);
    return ids;
}

// Runs `work` in a forked child and returns its wait status. The child never returns into
// the test: it ends with _exit(0) unless `work` ends it first.
inline int inChildProcess(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// Plants rows through a connection of the test's own, as a damaged or older file holds them.
template <class Insert> void plantRows(const std::filesystem::path& file, Insert insert) {
    SqliteConnection connection(file, "test connection");
    insert(connection);
}

} // namespace tonemoor::testing
