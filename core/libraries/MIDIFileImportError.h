#pragma once

#include "core/base/Error.h"

namespace tonemoor {

// Why a Standard MIDI File could not be read; the description is shown to the learner.
class MIDIFileImportError : public Error {
public:
    enum class Case {
        unsupportedFormat, // payload: the header's format number
        truncatedTrack,    // payload: zero-based track index
        invalidEvent,      // payload: zero-based track index
        unclosedNote,      // payload: zero-based track index
        tooLarge,
        invalidHeader,
        unsupportedTimeDivision,
    };

    static MIDIFileImportError unsupportedFormat(int format) { return {Case::unsupportedFormat, format}; }
    static MIDIFileImportError truncatedTrack(int trackIndex) { return {Case::truncatedTrack, trackIndex}; }
    static MIDIFileImportError invalidEvent(int trackIndex) { return {Case::invalidEvent, trackIndex}; }
    static MIDIFileImportError unclosedNote(int trackIndex) { return {Case::unclosedNote, trackIndex}; }
    static MIDIFileImportError tooLarge() { return {Case::tooLarge, 0}; }
    static MIDIFileImportError invalidHeader() { return {Case::invalidHeader, 0}; }
    static MIDIFileImportError unsupportedTimeDivision() { return {Case::unsupportedTimeDivision, 0}; }

    Case errorCase() const { return case_; }
    // The format number or the track index of the cases that carry one; 0 for the others.
    int payload() const { return payload_; }

    bool operator==(const MIDIFileImportError& other) const {
        return case_ == other.case_ && payload_ == other.payload_;
    }

private:
    MIDIFileImportError(Case c, int payload);

    Case case_;
    int payload_;
};

} // namespace tonemoor
