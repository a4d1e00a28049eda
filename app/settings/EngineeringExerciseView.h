#pragma once

// The engineering three-note check: the step's targets as tiles, the feedback line, the start
// button and the store line. Live input comes from the MIDI service; a completed check is
// saved in the diagnostic attempt store.

#include "app/settings/EngineeringExercise.h"
#include "core/base/Clock.h"
#include "core/model/LessonDefinition.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace tonemoor {

class LocalAttemptStore;
class MIDIService;
class SymbolView;

class EngineeringExerciseView final : public QWidget {
    Q_OBJECT

public:
    // The service, the clock and the store (when given) must outlive the view.
    EngineeringExerciseView(MIDIService& midi, Clock& clock, StepDefinition step, TrackDefinition track,
                            std::string packID, std::string packVersion, std::string lessonID,
                            LocalAttemptStore* attemptStore, std::optional<std::string> attemptStorageIssue,
                            QWidget* parent = nullptr);

    const EngineeringExerciseState& state() const { return state_; }
    // Pressing the start button.
    void start();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void received();
    QCoro::Task<> save(AttemptRecord record);
    QCoro::Task<> loadCount();

    MIDIService& midi_;
    Clock& clock_;
    StepDefinition step_;
    TrackDefinition track_;
    std::string packID_;
    std::string packVersion_;
    std::string lessonID_;
    LocalAttemptStore* attemptStore_;
    std::optional<std::string> attemptStorageIssue_;
    std::vector<std::uint8_t> targets_;
    EngineeringExerciseState state_;
    bool wasConnected_;
    int keyboardChannel_;

    std::vector<SymbolView*> tileMarks_;
    QLabel* feedback_;
    QPushButton* start_;
    QLabel* waiting_;
    QLabel* count_;
    QLabel* storeLine_;
};

} // namespace tonemoor
