#pragma once

// How many of the written notes a take matched, told beside its note accuracy, which divides by
// the kept keys instead when the learner struck more keys than the notes asked for.

#include "core/engine/assessment/PerformanceAssessment.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace tonemoor {

struct MatchedNotes {
    std::int64_t matched = 0;
    std::int64_t written = 0;

    bool operator==(const MatchedNotes&) const = default;
};

inline MatchedNotes matchedNotes(const PerformanceAssessment& assessment) {
    return {static_cast<std::int64_t>(std::count_if(assessment.notes.begin(), assessment.notes.end(),
                                                    [](const AssessedNote& note) { return note.matched(); })),
            static_cast<std::int64_t>(assessment.notes.size())};
}

// "Notes matched: 7 of 9 (78%)", with the accuracy as `percent` shows it; where extra keys
// brought the accuracy below the share of the notes matched, "Notes matched: 9 of 9. Extra keys
// lowered the accuracy to 64%".
inline std::string notesMatchedText(const MatchedNotes& notes, double accuracy, long long percent) {
    std::string text =
        "Notes matched: " + std::to_string(notes.matched) + " of " + std::to_string(notes.written);
    const bool lowered = notes.written > 0 && accuracy * static_cast<double>(notes.written) <
                                                  static_cast<double>(notes.matched) - 1e-9;
    return lowered ? text + ". Extra keys lowered the accuracy to " + std::to_string(percent) + "%"
                   : text + " (" + std::to_string(percent) + "%)";
}

} // namespace tonemoor
