/*
 * Builds the inputs of computeDashboard in memory, so that a test needs no files or stores. The
 * free functions make single definitions and results with sensible defaults, and a test overrides
 * what it is about. Sources owns the collected inputs; its compute() passes them on with the UTC
 * calendar and a fixed default time, which keeps results the same on any day. Checkpoints are
 * answered from a map, and the keys asked for are noted on the way.
 */
#pragma once

// Small packs, evidence and imported files built in code for the dashboard's tests and benchmark.

#include "app/home/DashboardSnapshot.h"
#include "app/testing/CourseFixtures.h"
#include "core/base/Calendar.h"
#include "core/base/Uuid.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace tonemoor {

// GoogleTest finds this through the namespace of the argument, which is why it stands in tonemoor
// and not in home_fixture.
inline void PrintTo(const Instant& instant, std::ostream* out) {
    *out << instant.secondsSinceReference << " s";
}

} // namespace tonemoor

namespace tonemoor::home_fixture {

// Built at the first call and kept until the program ends, so the reference may be held on to.
inline const Calendar& utc() {
    static const Calendar calendar = *Calendar::named("UTC", Weekday::monday);
    return calendar;
}

using course_fixture::day;
using course_fixture::pack;
using course_fixture::take;
using course_fixture::uuid;
using course_fixture::world;

inline SkillDefinition skill(const std::string& id) {
    SkillDefinition definition{};
    definition.id = id;
    definition.evidenceRequirements = {"live-note"};
    return definition;
}

// Outcomes come before prerequisites and both have the same type, so swapped arguments would
// compile and turn the lesson's dependencies round.
inline LessonDefinition lesson(const std::string& id, const std::string& title,
                               std::vector<std::string> outcomes = {},
                               std::vector<std::string> prerequisites = {},
                               std::vector<std::string> objectives = {"Play it."}, std::int64_t minutes = 5) {
    LessonDefinition definition{};
    definition.id = id;
    definition.title = title;
    definition.estimatedMinutes = minutes;
    definition.prerequisiteSkills = std::move(prerequisites);
    definition.objectives = std::move(objectives);
    definition.outcomeSkills = std::move(outcomes);
    return definition;
}

inline ImportedPracticeResult importedResult(const std::string& id, Instant recordedAt) {
    ImportedPracticeResult result{};
    result.id = id;
    result.recordedAt = recordedAt;
    result.arrangementID = std::string(64, 'a');
    result.speed = 1.0;
    // Three of four notes matched, and not passed.
    result.matchedNotes = 3;
    result.targetNotes = 4;
    result.passed = false;
    return result;
}

inline StoredMIDIFile importedFile(const std::string& id, std::vector<ImportedPracticeResult> results = {}) {
    StoredMIDIFile file{};
    file.id = id;
    // The id "abcdef0123" gives "abcdef.mid"; an id shorter than six characters is used whole.
    file.originalName = id.substr(0, 6) + ".mid";
    // Without results the field keeps its initial state instead of being given an empty list.
    if (!results.empty())
        file.practiceResults = std::move(results);
    return file;
}

inline std::string standardKey(const std::string& packID, const std::string& lessonID,
                               const std::string& version) {
    return packID + ":" + lessonID + "@" + version;
}

// Everything one refresh reads, owned here so that tests can change one part at a time.
struct Sources {
    std::vector<InstalledContentPack> packs;
    // Kept apart from the packs, so that a test can have a pack that is installed but not playable
    // by filling `packs` without add().
    std::set<std::string> playable;
    std::vector<LearningEvidence> evidence;
    std::vector<std::string> storeIssues;
    std::optional<std::string> queueIssue;
    std::vector<StoredMIDIFile> files;
    std::map<std::string, DashboardCheckpointStatus> checkpoints;
    // Changed by the const compute(). It isn't cleared between calls, so the keys of several calls
    // add up.
    mutable std::vector<std::string> askedKeys;

    // Every pack playable.
    void add(InstalledContentPack installed) {
        // The id has to be read before the pack is moved into the list.
        playable.insert(installed.pack.manifest.id);
        packs.push_back(std::move(installed));
    }

    DashboardSnapshot compute(Instant now = day(10, 12)) const {
        const DashboardSources sources{
            .installedPacks = packs,
            .playablePackIDs = playable,
            .learningEvidence = evidence,
            .storeIssues = storeIssues,
            .pendingImportQueueIssue = queueIssue,
            .importedFiles = files,
            .lessonKey = standardKey,
            .checkpointStatus =
                [this](const std::string& key, const LessonDefinition&, const std::string&) {
                    // Noted before the lookup, so a key without a checkpoint is recorded too; it
                    // gets the default status.
                    askedKeys.push_back(key);
                    const auto found = checkpoints.find(key);
                    return found == checkpoints.end() ? DashboardCheckpointStatus{} : found->second;
                },
        };
        return computeDashboard(sources, now, utc());
    }
};

} // namespace tonemoor::home_fixture
