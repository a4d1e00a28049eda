#pragma once

// The stored document of a running lesson: its run's place, the outcomes of the finished
// steps, the evidence not yet saved and the current step's practice choices. One file per
// lesson lets a run survive a quit.

#include "core/base/Json.h"
#include "core/base/Uuid.h"
#include "core/engine/lesson/LessonRun.h"
#include "core/model/LearningEvidence.h"
#include "core/model/PracticePart.h"
#include "core/records/StepOutcome.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

// The result summary shown for the current step.
struct LessonVisibleResult {
    std::string stepID;
    std::string summary;
    bool passed = false;
    std::optional<double> accuracy;
    // The notes the take matched of those written; results saved before they were kept have none.
    std::optional<std::int64_t> matchedNotes = std::nullopt;
    std::optional<std::int64_t> writtenNotes = std::nullopt;

    bool operator==(const LessonVisibleResult&) const = default;
};

template <> struct JsonCodec<LessonVisibleResult> {
    static LessonVisibleResult read(const JsonValue& v);
    static JsonNode write(const LessonVisibleResult& r);
};

struct InstalledLessonCheckpoint {
    // Checkpoints are read on the GUI thread when a lesson opens; a larger file is treated as
    // unreadable rather than stalling the window.
    static constexpr std::uint64_t byteLimit = 16 * 1024 * 1024;

    std::string key; // packID:lessonID@packVersion, or packID:lessonID in older files
    std::string packVersion;
    LessonRunCheckpoint run;
    Uuid activeRunID;
    std::vector<StepOutcome> outcomes;
    std::int64_t materializedOutcomeCount = 0;
    std::vector<LearningEvidence> pendingEvidence;
    bool hasSavedEvidence = false;
    PracticePart selectedPart = PracticePart::both;
    std::optional<std::string> selectedSectionID;
    std::optional<double> selectedStartBeat;
    double playbackSpeed = 1.0;
    bool showTargets = true;
    std::set<std::string> assistanceReasons;
    std::optional<std::string> presentationStepID;
    std::optional<LessonVisibleResult> visibleResult;
    std::optional<std::string> examplePlayedStepID;
    std::optional<bool> didSelectPracticeScope; // always written; absent in older files

    bool operator==(const InstalledLessonCheckpoint&) const = default;

    // The document, or none when the bytes are over the limit, not JSON or not a checkpoint.
    static std::optional<InstalledLessonCheckpoint> decode(std::string_view bytes);
    // Throws Error when a number is not finite.
    std::string encoded() const;

    // True when the bytes cannot be read as a checkpoint, or hold evidence not yet saved or
    // outcomes not yet turned into evidence: a damaged file must block rather than be missed.
    static bool hasUnsavedWork(std::string_view bytes);
    // The document's pack version; none when the bytes cannot be read as a checkpoint.
    static std::optional<std::string> packVersionOf(std::string_view bytes);
    bool holdsUnsavedWork() const;
};

template <> struct JsonCodec<InstalledLessonCheckpoint> {
    static InstalledLessonCheckpoint read(const JsonValue& v);
    static JsonNode write(const InstalledLessonCheckpoint& c);
};

} // namespace tonemoor
