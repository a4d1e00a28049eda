/*
 * Provides the records and packs that the content tests start from. Free functions return single
 * records by value, and PackBuilder moves them into a ContentPack that tests read from its public
 * member. Its calls return the builder so that they can be chained, and they append in call order
 * without checking anything. IDs that refer to each other, such as a step's track and profile, are
 * therefore for the caller to keep matched.
 */
#pragma once

// Small content packs built in code. A default PackBuilder gives a pack that every content
// check accepts; the factories give records that are valid on their own, and tests change
// the one field they are about.

#include "core/model/ContentDiagnostic.h"
#include "core/model/ContentPack.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tonemoor {

// Failure messages show findings as text.
inline void PrintTo(const ContentDiagnostic& diagnostic, std::ostream* out) {
    *out << '"' << diagnostic.description() << '"';
}

} // namespace tonemoor

namespace tonemoor::testing {

inline const std::string testPackID = "a50.test.pack";
inline const std::string testFile = "/packs/test/pack.json";

// A finding as the validator reports it for the test pack's file.
inline ContentDiagnostic finding(std::string entity, std::string problem, std::string file = testFile) {
    // The record takes the file first, while this function takes it last so that it can default to
    // the test pack's file.
    return {std::move(file), std::move(entity), std::move(problem)};
}

// Sets a live-note requirement so that callers don't have to; the practice tags stay empty.
inline SkillDefinition skill(std::string id, std::vector<std::string> prerequisites = {}) {
    SkillDefinition s;
    s.id = std::move(id);
    s.prerequisites = std::move(prerequisites);
    s.evidenceRequirements = {"live-note"};
    return s;
}

inline WorldDefinition world(std::string id, std::vector<std::string> coreLessonIDs = {},
                             std::vector<std::string> requiredCoreOutcomes = {}) {
    return {std::move(id), "World", {}, std::move(coreLessonIDs), std::move(requiredCoreOutcomes)};
}

inline SideQuestDefinition sideQuest(std::string id, std::string parentWorldID) {
    return {std::move(id), std::move(parentWorldID), "Extra practice", {}, {}, {}};
}

inline StepDefinition step(std::string id, StepType type = StepType::instruction) {
    StepDefinition s;
    s.id = std::move(id);
    s.type = type;
    s.instructions = "Follow along.";
    return s;
}

// A played step judged against a track with a profile.
inline StepDefinition musicalStep(std::string id, std::string trackID, std::string profileID,
                                  StepType type = StepType::noteSequence) {
    StepDefinition s = step(std::move(id), type);
    s.trackID = std::move(trackID);
    s.assessmentProfileID = std::move(profileID);
    return s;
}

// Fills in five minutes and one objective. The arguments are positional, so the empty braces hold
// the place of the prerequisite skills.
inline LessonDefinition lesson(std::string id, std::vector<std::string> outcomeSkills,
                               std::vector<StepDefinition> steps) {
    return {std::move(id), "Lesson", 5, {}, {"Play"}, std::move(outcomeSkills), std::move(steps)};
}

inline TrackNote note(std::string id, std::int64_t pitch, double startBeat, double durationBeats,
                      std::optional<NoteHand> hand = NoteHand::right, std::string part = "player") {
    TrackNote n;
    n.id = std::move(id);
    n.pitch = pitch;
    n.startBeat = startBeat;
    n.durationBeats = durationBeats;
    n.part = std::move(part);
    n.hand = hand;
    return n;
}

// One tempo from beat 0 and a 4/4 meter.
inline TrackDefinition track(std::string id, double bpm = 120, std::vector<TrackNote> notes = {}) {
    TrackDefinition t;
    t.id = std::move(id);
    t.tempoMap = {{0, bpm}};
    t.meterMap = {{0, 4, 4}};
    t.notes = std::move(notes);
    return t;
}

// Accepts tempos from 40 to 200 bpm, which covers both the default track at 120 and the repertoire
// tracks at 60.
inline AssessmentProfileDefinition profile(std::string id, AssessmentMode mode = AssessmentMode::practice) {
    AssessmentProfileDefinition p;
    p.id = std::move(id);
    p.mode = mode;
    p.onsetToleranceBeats = 0.25;
    p.passAccuracy = 0.8;
    p.minimumTempoBPM = 40;
    p.maximumTempoBPM = 200;
    return p;
}

inline PackAsset asset(std::string id, std::string path) {
    // 64 hexadecimal digits are the length of a SHA-256 digest. The value is not computed from a
    // file, so the asset suits checks on the manifest but not checks on real contents.
    return {std::move(id), std::move(path), 1024, std::string(64, 'a')};
}

// Collects a pack piece by piece. The add() overloads choose the list from the record's type, so a
// new kind of record needs its own overload.
class PackBuilder {
public:
    PackBuilder() {
        pack.manifest.id = testPackID;
        pack.manifest.version = "1.0.0";
        pack.manifest.schemaVersion = 1;
        pack.manifest.minimumAppVersion = "1.0.0";
        pack.manifest.attribution = "Tonemoor course team";
    }

    // Appends without looking for duplicates, so declaring the same capability twice lists it
    // twice.
    PackBuilder& declare(std::string capability) {
        pack.manifest.requiredCapabilities.push_back(std::move(capability));
        return *this;
    }
    PackBuilder& minimumAppVersion(std::string version) {
        pack.manifest.minimumAppVersion = std::move(version);
        return *this;
    }
    PackBuilder& dependency(std::string packID, std::string minimumVersion = "1.0.0") {
        // The list is optional and comes into being with the first dependency. A pack that never
        // calls this has no list at all, which is different from an empty one.
        if (!pack.manifest.dependencies)
            pack.manifest.dependencies.emplace();
        pack.manifest.dependencies->push_back({std::move(packID), std::move(minimumVersion)});
        return *this;
    }
    PackBuilder& add(PackAsset a) {
        pack.manifest.assets.push_back(std::move(a));
        return *this;
    }
    PackBuilder& add(SkillDefinition s) {
        pack.skills.push_back(std::move(s));
        return *this;
    }
    PackBuilder& add(WorldDefinition w) {
        pack.worlds.push_back(std::move(w));
        return *this;
    }
    PackBuilder& add(SideQuestDefinition q) {
        pack.sideQuests.push_back(std::move(q));
        return *this;
    }
    PackBuilder& add(LessonDefinition l) {
        pack.lessons.push_back(std::move(l));
        return *this;
    }
    PackBuilder& add(TrackDefinition t) {
        pack.tracks.push_back(std::move(t));
        return *this;
    }
    PackBuilder& add(AssessmentProfileDefinition p) {
        pack.assessmentProfiles.push_back(std::move(p));
        return *this;
    }
    PackBuilder& add(RepertoirePieceDefinition p) {
        // As with dependencies, the list of pieces stays absent until the first piece is added.
        if (!pack.pieces)
            pack.pieces.emplace();
        pack.pieces->push_back(std::move(p));
        return *this;
    }

    // The four expected pieces, each taught by its own lesson ("<piece>_lesson") with a
    // perform step and four prepared sections, on its own 64-beat track at 60 bpm. Their
    // perform profiles require a note, which needs musical-performance-v1.
    PackBuilder& completeRepertoire() {
        // Capabilities are declared here and not in addPiece(), so a test that adds single pieces
        // has to declare what they need itself.
        declare("repertoire-v1").declare("musical-performance-v1");
        for (const char* id : {"window_light", "pulse_glass", "cloud_room", "loop_window"})
            addPiece(id);
        return *this;
    }

    // One piece as completeRepertoire() builds it.
    PackBuilder& addPiece(const std::string& id) {
        // The other IDs come from the piece ID: "cloud_room" gives cloud_room_lesson,
        // cloud_room_track and cloud_room_perform. Pieces with different IDs can therefore share a
        // pack without clashing.
        const std::string lessonID = id + "_lesson";
        const std::string trackID = id + "_track";
        const std::string profileID = id + "_perform";
        const std::string sectionIDs[] = {"a", "b", "c", "d"};

        TrackDefinition t = track(trackID, 60);
        RepertoirePieceDefinition piece{
            id,      lessonID, trackID,      "perform", "Piece",     "calm",         "blue", "Tonemoor",
            "story", "setup",  "transition", "ending",  "variation", "panel policy", {},     {}};
        std::vector<StepDefinition> steps;
        for (int i = 0; i < 4; ++i) {
            // Sections of 16 beats follow each other without a gap: i = 2 runs from 32 to 48, and
            // i = 3 ends at 64. Track and piece get the same IDs and bounds and must be changed
            // together.
            const double start = 16.0 * i;
            t.sections.push_back({sectionIDs[i], start, start + 16});
            piece.sections.push_back({sectionIDs[i], "Section", start, start + 16});
            steps.push_back(musicalStep(lessonID + "_" + sectionIDs[i] + "_1", trackID, profileID));
            // A right-hand melody and a left-hand bass; the bar's last beat is a rest.
            for (int beat = 0; beat < 3; ++beat) {
                // Section and beat make the note IDs unique within the track. With i = 3 and beat
                // = 2 the right hand gets r3_2 at beat 50 with pitch 69, and the left hand gets
                // l3_2 with pitch 50.
                const std::string n = std::to_string(i) + "_" + std::to_string(beat);
                t.notes.push_back(note("r" + n, 67 + beat, start + beat, 1, NoteHand::right));
                t.notes.push_back(note("l" + n, 48 + beat, start + beat, 1, NoteHand::left));
            }
        }
        // Only the track gets this section, which spans all 64 beats; the piece keeps its four.
        t.sections.push_back({"whole", 0, 64});
        // Beats 3 to 4 are the rest at the end of the first bar, so the player has both hands
        // free. Adding a fourth note to the loop above would fill this window.
        piece.controlWindows.push_back({3, 4, "Press Voice"});
        // The ID must stay "perform", because the piece above names that step as its own. It comes
        // after the four section steps.
        steps.push_back(musicalStep("perform", trackID, profileID, StepType::unguidedChallenge));

        AssessmentProfileDefinition p = profile(profileID, AssessmentMode::perform);
        p.releaseToleranceBeats = 0.25;
        // Names the first right-hand note, made by the loop with i = 0 and beat = 0. A change to
        // the note ID scheme has to be repeated here.
        p.requiredNoteIDs = {"r0_0"};

        add(lesson(lessonID, {}, std::move(steps)));
        add(std::move(t));
        add(std::move(p));
        return add(std::move(piece));
    }

    // Public so that a test can change a single field after building, or pass the finished pack
    // straight to the code under test.
    ContentPack pack;
};

} // namespace tonemoor::testing
