/*
 * Checks how the section most in need of practice is picked from a judged take. Each case lists
 * assessed notes by the ID of their target in one small track; the advice joins those IDs to the
 * track's player notes, finds the section each one starts in and counts the weak ones. A tolerance
 * in beats sets how far off a note may be before it counts as weak.
 */
#include "core/engine/assessment/PracticeAdvice.h"

#include "core/engine/tests/TakeFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

using namespace fixtures;

AssessedNote missed(std::string id) {
    AssessedNote note;
    note.targetID = std::move(id);
    return note;
}

// Played notes differ from missed ones by an index and an onset error; index 0 serves for all of
// them.
AssessedNote played(std::string id, double error, std::optional<double> adjusted = std::nullopt,
                    std::optional<bool> release = std::nullopt, std::optional<bool> velocity = std::nullopt) {
    AssessedNote note = missed(std::move(id));
    note.playedIndex = 0;
    note.onsetErrorBeats = error;
    note.adjustedOnsetErrorBeats = adjusted;
    note.releaseWithinTolerance = release;
    note.velocityWithinTolerance = velocity;
    return note;
}

// Sections "a" [0, 4) and "b" [4, 8) with two player notes in each, one between them
// ("gap" at 8 lies in no section), and a backing note in "a".
TrackDefinition piece(std::vector<TrackSection> sections = {{"a", 0, 4}, {"b", 4, 8}}) {
    TrackDefinition t = track({target("a1", 60, 1), target("a2", 62, 2), target("b1", 64, 5),
                               target("b2", 65, 6), target("gap", 67, 8), backing("x", 40, 1)});
    t.sections = std::move(sections);
    return t;
}

TEST(PracticeAdvice, NamesTheSectionWithTheMostWeakNotes) {
    struct Case {
        std::string name;
        std::vector<AssessedNote> notes;
        std::optional<std::string> section;
        std::vector<TrackSection> sections = {{"a", 0, 4}, {"b", 4, 8}};
    };
    // With a tolerance of 0.25 the bound is 0.6 * 0.25 = 0.15 beats, early or late, and lying on
    // it is not weak. Where a calibrated error exists it replaces the raw one: a raw 0.3 adjusted
    // to 0.05 is fine, a raw 0 adjusted to 0.2 is weak. In the "wide" case b1 starts at beat 5,
    // inside both sections, and counts for "wide" alone.
    const Case cases[] = {
        {"a missed note is weak", {played("a1", 0), missed("b1")}, "b"},
        {"timing at 0.6 of the tolerance is not weak",
         {played("a1", 0.15), played("b1", -0.15)},
         std::nullopt},
        {"timing beyond 0.6 of the tolerance is weak", {played("a1", 0.15), played("b1", -0.1500001)}, "b"},
        {"the calibrated error decides", {played("a1", 0.3, 0.05), played("b1", 0, 0.2)}, "b"},
        {"a release outside tolerance is weak",
         {played("a1", 0, std::nullopt, true), played("b1", 0, std::nullopt, false)},
         "b"},
        {"a velocity outside tolerance is weak", {played("a1", 0, std::nullopt, std::nullopt, false)}, "a"},
        {"the most weak notes win", {missed("a1"), missed("b1"), missed("b2")}, "b"},
        {"a tie goes to the earlier start", {missed("b1"), missed("a1")}, "a", {{"b", 4, 8}, {"a", 0, 4}}},
        {"a note counts for its first section only",
         {missed("a2"), missed("b1")},
         "wide",
         {{"wide", 0, 8}, {"b", 4, 8}}},
        {"weak notes between sections give nothing", {missed("gap")}, std::nullopt},
        {"targets that are no player notes give nothing", {missed("x"), missed("unknown")}, std::nullopt},
    };
    for (const auto& c : cases) {
        PerformanceAssessment assessment;
        assessment.notes = c.notes;
        const auto advice = PracticeAdvice::weakestSection(piece(c.sections), assessment, 0.25);
        EXPECT_EQ(advice ? std::optional(advice->id) : std::nullopt, c.section) << c.name;
    }
}

TEST(PracticeAdvice, GivesNoAdviceWhereNoneIsAsked) {
    PerformanceAssessment failed;
    failed.notes = {missed("a1"), missed("b1"), missed("b2")};
    // The weak notes are the same, so only the flag can silence the advice.
    PerformanceAssessment passed = failed;
    passed.passed = true;
    EXPECT_EQ(PracticeAdvice::weakestSection(piece(), passed, 0.25), std::nullopt);
    // With a single section there is nothing to choose between.
    EXPECT_EQ(PracticeAdvice::weakestSection(piece({{"a", 0, 8}}), failed, 0.25), std::nullopt);
    EXPECT_EQ(PracticeAdvice::weakestSection(piece(), failed, -0.1), std::nullopt);
    EXPECT_EQ(PracticeAdvice::weakestSection(piece(), failed, std::numeric_limits<double>::infinity()),
              std::nullopt);
    // A tolerance of zero is valid, and "b" wins with two missed notes to one.
    EXPECT_EQ(PracticeAdvice::weakestSection(piece(), failed, 0), (TrackSection{"b", 4, 8}));
}

} // namespace
} // namespace tonemoor
