#pragma once

// A course pack with one repertoire piece behind one lesson, and the evidence that unlocks it.

#include "core/model/ContentPack.h"
#include "core/model/LearningEvidence.h"
#include "core/model/tests/PackBuilder.h"

#include <string>
#include <vector>

namespace tonemoor::testing {

inline const std::string repertoirePackID = "a.songs";

// Two bars of 4/4: right-hand quarter notes over a left-hand whole note in each bar. The piece
// has a section per bar and one that starts inside the first bar.
inline ContentPack repertoirePack(bool withPrerequisite = true) {
    std::vector<TrackNote> notes;
    for (int beat = 0; beat < 8; ++beat)
        notes.push_back(note("r" + std::to_string(beat), 60 + beat, beat, 1, NoteHand::right));
    notes.push_back(note("l0", 48, 0, 4, NoteHand::left));
    notes.push_back(note("l1", 50, 4, 4, NoteHand::left));
    TrackDefinition tune = track("tune", 120, std::move(notes));
    tune.sections = {{"whole", 0, 8}};

    LessonDefinition piecesLesson = lesson("piece-lesson", {"chords"}, {step("intro")});
    if (withPrerequisite)
        piecesLesson.prerequisiteSkills = {"basics"};

    PackBuilder builder;
    builder.pack.manifest.id = repertoirePackID;
    builder.add(skill("basics")).add(skill("chords", {"basics"})).add(piecesLesson).add(tune);
    builder.add(asset("rain", "media/rain.caf"));

    RepertoirePieceDefinition piece;
    piece.id = "tune-piece";
    piece.lessonID = "piece-lesson";
    piece.trackID = "tune";
    piece.stepID = "intro";
    piece.title = "A Tune";
    piece.sections = {{"bar1", "Opening", 0, 4}, {"bar2", "Answer", 4, 8}, {"inside", "Off the line", 2, 6}};
    builder.pack.pieces = std::vector{piece};
    return builder.pack;
}

inline const RepertoirePieceDefinition& repertoirePiece(const ContentPack& pack) {
    return pack.pieces->front();
}

// A passed take that makes `skillID` of the pack ready.
inline LearningEvidence readySkill(const std::string& skillID, std::uint8_t id = 1) {
    LearningEvidence record{};
    Uuid::Bytes bytes{};
    bytes[15] = id;
    record.id = Uuid(bytes);
    record.packID = repertoirePackID;
    record.packVersion = "1.0.0";
    record.skillID = skillID;
    record.lessonID = "other";
    record.recordedAt = Instant{1000.0 * id};
    record.mode = AssessmentMode::practice;
    record.passed = true;
    return record;
}

} // namespace tonemoor::testing
