/*
 * Carries practice choices between stored form and the live setup. Restoring goes through the
 * setters, so each differing value is announced on its own and a listener can see a half-restored
 * setup.
 */
#include "app/imports/MIDIPieceSetup.h"

namespace tonemoor {

void MIDIPieceSetup::restore(const StoredMIDIFile& record, bool needsTimingReview) {
    setArrangementMode(record.arrangementMode.value_or(ArrangementMode::easy));
    setSelectedBar(record.practiceStartBar.value_or(1));
    // Relies on the start bar set just before: a record with start 5 and no end gives bars 5 to 5.
    setSelectedEndBar(record.practiceEndBar.value_or(selectedBar_));
    setWholePiece(!record.practiceStartBar.has_value());
    setSpeed(record.practiceSpeed.value_or(1.0));
    setPracticePart(record.practicePart.value_or(PracticePart::both));
    setSessionMode(record.practiceMode.value_or(AssessmentMode::practice));
    // Music whose timing nobody has checked cannot be scored or cut into bars.
    if (needsTimingReview) {
        setSessionMode(AssessmentMode::learn);
        setWholePiece(true);
        setLoopBar(false);
    }
    setSelectedStartBeat(std::nullopt);
}

SavedPracticeChoices MIDIPieceSetup::savedChoices() const {
    SavedPracticeChoices saved;
    if (!wholePiece_) {
        saved.startBar = selectedBar_;
        saved.endBar = selectedEndBar_;
    }
    saved.speed = speed_;
    saved.part = practicePart_;
    saved.mode = sessionMode_;
    return saved;
}

// Without a start bar the selected bars stay as they were. Arrangement mode, start beat and loop
// are not touched.
void MIDIPieceSetup::restoreSaved(const SavedPracticeChoices& saved) {
    if (saved.startBar) {
        setSelectedBar(*saved.startBar);
        setSelectedEndBar(saved.endBar.value_or(*saved.startBar));
    }
    setWholePiece(!saved.startBar.has_value());
    setSpeed(saved.speed);
    setPracticePart(saved.part);
    setSessionMode(saved.mode);
}

} // namespace tonemoor
