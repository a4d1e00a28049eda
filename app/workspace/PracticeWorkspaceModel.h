#pragma once

// The practice frame for music outside the lesson path: the teaching column (objective,
// status, the last take's result, the latest loop pass, a panel change waiting for the
// learner), the seek row under the caller's controls, and what the falling view is given.
// Playback, scoring and loops stay the audio engine's; the start position is the caller's.

#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/midi/MIDIService.h"
#include "app/ui/toolkit/ViewModel.h"
#include "app/workspace/FallingPracticeModel.h"
#include "core/engine/time/MeterTimeline.h"
#include "core/model/TrackDefinition.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace tonemoor {

struct PracticeWorkspaceInputs {
    // The caller's start position, read and written through these.
    std::function<std::optional<double>()> selectedStartBeat;
    std::function<void(std::optional<double>)> setSelectedStartBeat;
    QString title;
    QString phase;
    QString objective;
    TrackDefinition track;
    bool loops = false;
    bool showTargets = true;
    bool suppressNoteNames = false;
    std::optional<double> previewBeat;
    std::set<std::int64_t> expectedPitches;
    bool waitsForKeys = false;
    bool waitCompleted = false;
    std::int64_t sourceStartBar = 1;
    std::function<void()> close;
    QString closeLabel = QStringLiteral("Back to piece");
    std::function<void()> primaryKeyAction; // empty: none
    std::function<void()> pauseKeyAction;   // empty: none
};

// The result block of the last timed take.
struct PracticeWorkspaceResult {
    QString title;
    QString summary;
    bool passed = false;
    QString details; // inside the collapsed "Details"

    bool operator==(const PracticeWorkspaceResult&) const = default;
};

struct PracticeWorkspacePanelAction {
    QString text; // "A50: voice → Piano"
    A50PanelAction action;

    bool operator==(const PracticeWorkspacePanelAction&) const = default;
};

class PracticeWorkspaceModel : public ViewModel {
    Q_OBJECT

public:
    static constexpr double seekRowInterval = 0.1;

    PracticeWorkspaceModel(PracticeWorkspaceInputs inputs, MetronomeAudioCheck& audio, MIDIService& midi,
                           QObject* parent = nullptr);

    const PracticeWorkspaceInputs& inputs() const { return inputs_; }
    // The caller's inputs changed (wait mode, targets, preview beat…); the track stays.
    void setInputs(PracticeWorkspaceInputs inputs);

    // Teaching column.
    QString statusLine() const;
    std::optional<PracticeWorkspaceResult> result() const;
    std::optional<QString> latestLoopPass() const;
    std::optional<PracticeWorkspacePanelAction> pendingPanelAction() const;
    // "I checked the A50".
    void confirmPanelAction();

    // Seek row.
    double contentEndBeat() const { return contentEndBeat_; }
    double seekBeat() const;
    std::int64_t displayedBar() const;
    QString barText() const;
    double sliderValue() const;
    bool sliderEnabled() const;
    std::optional<double> pendingSeekBeat() const { return pendingSeekBeat_; }
    // Bars of the passage as the seek row counts them, from 1 to the bar its content ends in
    // (one bar without a meter); the row shows them from the passage's first bar number.
    std::int64_t barAt(double beat) const;
    std::int64_t lastBar() const;
    double barStartBeat(std::int64_t bar) const;
    std::int64_t shownBar(std::int64_t bar) const { return bar + inputs_.sourceStartBar - 1; }
    // How many bars Page Up and Page Down move the seek row.
    static constexpr std::int64_t barsPerPage = 4;
    void dragSeek(double beat);
    // The end of a drag: snaps to the bar's start, restarts a running engine there and
    // writes the caller's start position.
    void commitSeek();

    // What the falling view shows, for the stage height and compactness the frame allots.
    FallingPracticeOptions stageOptions(double stageHeight, bool compact) const;

    // The back button: stops the engine without finalising a take, then the caller's close.
    void close();

    MetronomeAudioCheck& audio() const { return *audio_; }
    MIDIService& midi() const { return *midi_; }

private:
    // Whether the engine's take, and so its results, is of this workspace's track: another
    // piece's take is not this one's.
    bool takeIsOfThisTrack() const;

    PracticeWorkspaceInputs inputs_;
    mutable std::optional<std::string> trackFingerprint_; // taken when first compared
    QPointer<MetronomeAudioCheck> audio_;
    QPointer<MIDIService> midi_;
    std::optional<MeterTimeline> meter_;
    double contentEndBeat_ = 1;
    std::optional<double> pendingSeekBeat_;
};

namespace PracticeWorkspaceTexts {

inline constexpr const char* allFound = "All shown notes found.";
inline constexpr const char* yourTurn = "Your turn. Find each fresh key at your own pace.";
inline constexpr const char* phraseFinished = "Phrase finished";
inline constexpr const char* tryAgain = "Try the phrase again";
inline constexpr const char* details = "Details";
inline constexpr const char* notesMatchedEnd = ". Personal practice does not clear curriculum skills.";
inline constexpr const char* pass = "Pass ";
inline constexpr const char* checkedA50 = "I checked the A50";
inline constexpr const char* bar = "Bar ";
inline constexpr const char* seekLabel = "Seek to bar";

} // namespace PracticeWorkspaceTexts

} // namespace tonemoor
