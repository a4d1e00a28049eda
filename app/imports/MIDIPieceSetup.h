#pragma once

// The practice choices of the piece open on the MIDI practice screen: how its notes are fitted
// to the A50, which bars, hands, speed and session mode, where a take starts and whether the
// selection loops. One per screen, on the GUI thread; every change is announced by changed().
// The object keeps no rules of its own beyond restoring from and saving to a stored record.

#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/PracticePart.h"
#include "core/model/StoredMIDIFile.h"

#include <QObject>

#include <cstdint>
#include <optional>

namespace tonemoor {

// The stored half of the choices, as the library takes it.
struct SavedPracticeChoices {
    std::optional<std::int64_t> startBar; // both absent for the whole piece
    std::optional<std::int64_t> endBar;
    double speed = 1.0;
    PracticePart part = PracticePart::both;
    AssessmentMode mode = AssessmentMode::practice;

    bool operator==(const SavedPracticeChoices&) const = default;
};

class MIDIPieceSetup final : public QObject {
    Q_OBJECT

public:
    explicit MIDIPieceSetup(QObject* parent = nullptr) : QObject(parent) {}

    ArrangementMode arrangementMode() const { return arrangementMode_; }
    std::int64_t selectedBar() const { return selectedBar_; }
    std::int64_t selectedEndBar() const { return selectedEndBar_; }
    bool wholePiece() const { return wholePiece_; }
    double speed() const { return speed_; }
    std::optional<double> selectedStartBeat() const { return selectedStartBeat_; }
    PracticePart practicePart() const { return practicePart_; }
    AssessmentMode sessionMode() const { return sessionMode_; }
    bool loopBar() const { return loopBar_; }

    void setArrangementMode(ArrangementMode value) { assign(arrangementMode_, value); }
    void setSelectedBar(std::int64_t value) { assign(selectedBar_, value); }
    void setSelectedEndBar(std::int64_t value) { assign(selectedEndBar_, value); }
    void setWholePiece(bool value) { assign(wholePiece_, value); }
    void setSpeed(double value) { assign(speed_, value); }
    void setSelectedStartBeat(std::optional<double> value) { assign(selectedStartBeat_, value); }
    void setPracticePart(PracticePart value) { assign(practicePart_, value); }
    void setSessionMode(AssessmentMode value) { assign(sessionMode_, value); }
    void setLoopBar(bool value) { assign(loopBar_, value); }

    // Takes the saved choices of an opened piece: stored values or a new setup's, then, while
    // the piece's timing still needs review, learn mode over the whole piece without a loop,
    // and no start beat. The loop is otherwise kept; the hands are checked by the caller,
    // who knows which parts the piece offers.
    void restore(const StoredMIDIFile& record, bool needsTimingReview);
    // What the library stores: no bar range at all while the whole piece is chosen.
    SavedPracticeChoices savedChoices() const;
    // Puts back choices saved earlier, as restore() reads them.
    void restoreSaved(const SavedPracticeChoices& saved);

signals:
    void changed();

private:
    template <class T> void assign(T& field, const T& value) {
        if (field == value)
            return;
        field = value;
        emit changed();
    }
    // An empty value is cleared, not copied: copying it would read a number it does not hold.
    template <class T> void assign(std::optional<T>& field, const std::optional<T>& value) {
        if (field == value)
            return;
        if (value)
            field = *value;
        else
            field.reset();
        emit changed();
    }

    ArrangementMode arrangementMode_ = ArrangementMode::easy;
    std::int64_t selectedBar_ = 1;
    std::int64_t selectedEndBar_ = 1;
    bool wholePiece_ = true;
    double speed_ = 1.0;
    std::optional<double> selectedStartBeat_;
    PracticePart practicePart_ = PracticePart::both;
    AssessmentMode sessionMode_ = AssessmentMode::practice;
    bool loopBar_ = false;
};

} // namespace tonemoor
