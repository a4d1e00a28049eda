/*
 * Builds the inputs that imported-piece tests share: a track to play, the context it is practised
 * in, single key events, and finished judgements. The builders are independent and return plain
 * values, so a test can change a field before use. The context leaves its bars unset, and tests
 * that need a passage fill them in.
 */
#pragma once

// Small tracks, contexts and key events for the imported-piece tests.

#include "app/practice/coordinator/ImportedPracticeResults.h"
#include "core/engine/assessment/PerformanceAssessment.h"
#include "core/engine/midi/MIDIInputEvent.h"
#include "core/model/TrackDefinition.h"
#include "core/model/tests/PackBuilder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tonemoor::testing {

// One player note per pitch, a beat apart, in 4/4 at 120 bpm.
inline TrackDefinition melodyTrack(const std::vector<std::int64_t>& pitches, std::string id = "melody") {
    TrackDefinition track;
    track.id = std::move(id);
    track.tempoMap = {{0, 120}};
    track.meterMap = {{0, 4, 4}};
    double beat = 0;
    for (std::int64_t pitch : pitches) {
        // Ids count from n1 here, while judgedTake() counts its targets from n0, so the two sets
        // do not line up note for note.
        track.notes.push_back(
            note("n" + std::to_string(track.notes.size() + 1), pitch, beat, 1, std::nullopt));
        beat += 1;
    }
    // The section ends where the last note does: three pitches start at beats 0, 1 and 2, and the
    // section runs from 0 to 3.
    track.sections = {{"whole", 0, beat}};
    return track;
}

inline ImportedPracticeContext practiceContext(std::string fileID = std::string(64, 'a')) {
    ImportedPracticeContext context;
    context.fileID = std::move(fileID);
    context.arrangementID = std::string(64, 'b');
    context.speed = 0.75;
    context.part = PracticePart::both;
    context.mode = AssessmentMode::practice;
    return context;
}

inline MIDIInputEvent keyEvent(bool down, std::uint8_t pitch,
                               MIDIInputOrigin origin = MIDIInputOrigin::hardware,
                               MIDIStream stream = MIDIStream::liveKeys) {
    MIDIInputEvent event;
    event.hostTime = 1;
    event.origin = origin;
    event.stream = stream;
    // Channel 1 note-on with velocity 90, or note-off with velocity 0.
    event.message = MIDIMessage::fromBytes(std::vector<std::uint8_t>{
        static_cast<std::uint8_t>(down ? 0x90 : 0x80), pitch, static_cast<std::uint8_t>(down ? 90 : 0)});
    return event;
}

// A judgement with `matched` of `matched + missed` targets found, `extras` stray keys.
inline PerformanceAssessment judgedTake(int matched, int missed, int extras, bool passed) {
    // For judgedTake(5, 2, 3, false), targets n0 to n4 carry played indices 0 to 4, n5 and n6
    // carry none, and the stray keys are 100 to 102. Starting at 100 keeps strays apart from
    // matches in small takes.
    PerformanceAssessment assessment;
    for (int i = 0; i < matched + missed; ++i) {
        AssessedNote note;
        note.targetID = "n" + std::to_string(i);
        if (i < matched)
            note.playedIndex = i;
        assessment.notes.push_back(note);
    }
    for (int i = 0; i < extras; ++i)
        assessment.extraPlayedIndices.push_back(100 + i);
    assessment.passed = passed;
    assessment.evaluatorVersion = "evaluator-7";
    return assessment;
}

} // namespace tonemoor::testing
