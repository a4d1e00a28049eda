#pragma once

// What the falling practice view shows, apart from the painting itself: whether the A50's
// layout is known, the header that asks for it, the stage's time and frame, the keyboard's
// inputs, the hand legend, the live feedback line, the next notes and the static lane. It
// owns no practice state: time comes from the audio engine, held keys and the confirmed
// layout from the MIDI service. Its own state is the layout chosen in the selector before it
// is confirmed, and whether the offline illustration is on.

#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/midi/MIDIService.h"
#include "app/ui/a50/A50KeyboardDiagram.h"
#include "app/ui/toolkit/ViewModel.h"
#include "app/workspace/FallingNoteStage.h"
#include "app/workspace/PracticeDisplayValues.h"
#include "app/workspace/TrackTimingLaneModel.h"
#include "app/workspace/WorkspaceLayout.h"
#include "core/engine/a50/A50PanelMapping.h"
#include "core/engine/playback/FallingNoteProjection.h"
#include "core/engine/time/TempoTimeline.h"
#include "core/model/TrackDefinition.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tonemoor {

// The caller's choices for one falling practice view.
struct FallingPracticeOptions {
    bool loops = false;
    double stageHeight = 320;
    // The least the stage keeps of `stageHeight` when the window is short.
    double minimumStageHeight = WorkspaceLayout::minimumStageHeight;
    bool showTargets = true;
    bool compactPresentation = false;
    double compactKeyboardHeight = 90;
    std::optional<double> previewBeat; // a fixed beat shown instead of the engine's clock
    std::set<std::int64_t> expectedPitches;
    bool waitsForKeys = false; // kept with the view; nothing here depends on it
    bool suppressNoteNames = false;
    bool minimalChrome = false; // no legend, feedback line or next notes
    // The live feedback line stays under minimal chrome: in a short window it is the only place
    // a timed take tells the learner what became of a note.
    bool keepsFeedbackLine = false;
    // The bar of the piece at the track's beat 0: a passage names its places in the piece's bars.
    std::int64_t firstBar = 1;

    bool operator==(const FallingPracticeOptions&) const = default;
};

enum class FallingLayoutState {
    known,        // the learner confirmed the layout shown on the A50
    illustrating, // no A50 and the offline illustration is on
    unconfirmed,  // neither: no notes are placed on keys
};

// The rows above the stage that ask for, or state, the A50's layout.
struct FallingLayoutHeader {
    enum class Control {
        changeButton,       // clears the confirmed layout
        selectorAndConfirm, // the layout selector and a button that confirms it
        illustrationToggle, // switches the offline illustration
    };

    bool compact = false;
    QString title;                  // the compact row's title; empty otherwise
    std::optional<QString> warning; // full header without a confirmed layout
    Control control = Control::changeButton;
    QString controlTitle;            // the button's or the toggle's title
    std::optional<QString> caption;  // "Aligned for …" or the offline note
    bool captionIsAlignment = false; // the aligned caption precedes its button

    bool operator==(const FallingLayoutHeader&) const = default;
};

struct FallingLegendEntry {
    enum class Role { rightHand, leftHand, ownPart };

    Role role = Role::ownPart;
    QString title;
    std::string symbol;
    std::optional<NoteHand> hand; // the palette colour; none for the learner's own part

    bool operator==(const FallingLegendEntry&) const = default;
};

struct FallingFeedbackLine {
    QString sentence;
    std::string symbol;

    bool operator==(const FallingFeedbackLine&) const = default;
};

struct FallingNextNotes {
    QString text;
    QString accessibleValue;
    int maximumLines = 3;

    bool operator==(const FallingNextNotes&) const = default;
};

struct FallingStaticLane {
    // The lane's inputs, or none when targets are hidden.
    std::optional<TrackTimingLaneInputs> lane;
    double scrollHeight = 0;
    std::optional<QString> currentBeat; // "Current beat: 3.5"
    std::optional<QString> hiddenText;  // "Target notes are hidden for this attempt."
};

class FallingPracticeModel : public ViewModel {
    Q_OBJECT

public:
    static constexpr double frameInterval = 1.0 / 60;
    static constexpr double staticInterval = 0.25;
    static constexpr double nextNotesInterval = 0.25;
    static constexpr double keyboardHeight = 104;

    // The engine and the service must outlive the model.
    FallingPracticeModel(TrackDefinition track, MetronomeAudioCheck& audio, MIDIService& midi,
                         FallingPracticeOptions options = {}, QObject* parent = nullptr);

    const TrackDefinition& track() const { return track_; }
    const FallingPracticeOptions& options() const { return options_; }
    void setOptions(FallingPracticeOptions options);
    const PracticeDisplayValues& display() const { return display_; }
    void setDisplay(const PracticeDisplayValues& display);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduceMotion);

    // View state.
    const A50PanelMapping& selectedPanelMapping() const { return selectedPanelMapping_; }
    void setSelectedPanelMapping(const A50PanelMapping& mapping);
    bool offlineIllustration() const { return offlineIllustration_; }
    void setOfflineIllustration(bool on);
    // "Confirm displayed settings" and "Confirm": the selected layout becomes the service's.
    void confirmSelectedMapping();
    // "A50 settings changed" and "Changed?".
    void clearConfirmedMapping();

    // Derived once.
    const std::vector<TrackNote>& playerNotes() const { return playerNotes_; }
    const std::optional<IndexedFallingNoteProjection>& projection() const { return projection_; }

    FallingLayoutState layoutState() const;
    A50PanelMapping mappingInUse() const;
    FallingLayoutHeader header() const;

    // Live: the moving stage; otherwise the static lane.
    bool livePresentation() const;
    // How often the stage section redraws, and whether its clock stands still.
    double redrawInterval() const { return livePresentation() ? frameInterval : staticInterval; }
    bool redrawPaused() const { return !audio_->isRunning() || audio_->isPaused(); }

    // Seconds on the track's timeline shown at the hit line.
    double stageTime() const;
    bool countingIn() const;
    // One frame of the live stage into `into`; false when there is no frame (the layout is
    // unknown or the track cannot be projected), which still draws the empty stage.
    bool renderStage(double width, double height, StageDisplayList& into);
    // The seconds the last rendered stage showed at the hit line.
    double renderedStageTime() const { return renderedStageTime_; }
    // The stage as it will look at `seconds`, with the inputs of now, for pictures painted
    // ahead of time; the model's own frame and counts are left alone.
    void renderStageAt(double width, double height, double seconds, StageDisplayList& into) const;
    // Visible notes outside the 37 keys in the last rendered frame.
    std::size_t unmappedCount() const { return unmappedCount_; }
    std::optional<QString> unmappedWarning() const;
    // The written notes with their live judgement as of the last rendered stage.
    const StageNoteTable& notes() const { return notes_; }

    // The keyboard diagram under the stage or the lane.
    A50KeyboardDiagram keyboard() const;
    std::vector<FallingLegendEntry> legend() const;
    bool showsLegend() const;
    std::optional<FallingFeedbackLine> feedbackLine() const;
    // Whether the feedback line can show at all here, so that its room is kept before it does.
    bool hasFeedbackLine() const;
    bool showsNextNotes() const;
    std::optional<FallingNextNotes> nextNotes() const;
    FallingStaticLane staticLane(const QLocale& locale = QLocale()) const;

    MetronomeAudioCheck& audio() const { return *audio_; }
    MIDIService& midi() const { return *midi_; }

signals:
    // Only the keyboard's held keys changed: repaint without waiting for the next frame.
    void heldKeysChanged();
    // The stage must redraw now even if its clock stands still.
    void stageChanged();

private:
    void connectionChanged();
    void feedbackChanged();
    // Whether the engine's take, and so its judgement, is of this stage's track.
    bool takeIsOfThisTrack() const;
    // The keys of the notes on the hit line during a take the learner plays: expected now.
    std::set<int> pitchesOnTheLine() const;
    bool fillStage(double width, double height, double seconds, FallingNoteFrameBuffers& buffers,
                   StageDisplayList& into) const;

    TrackDefinition track_;
    mutable std::optional<std::string> trackFingerprint_; // taken when first compared
    QPointer<MetronomeAudioCheck> audio_;
    QPointer<MIDIService> midi_;
    FallingPracticeOptions options_;
    PracticeDisplayValues display_;
    bool reduceMotion_ = false;

    A50PanelMapping selectedPanelMapping_ = A50PanelMapping::defaultMapping;
    bool offlineIllustration_ = true;

    std::vector<TrackNote> playerNotes_;
    std::optional<IndexedFallingNoteProjection> projection_;
    std::optional<TempoTimeline> timeline_;
    std::set<int> exercisePitches_;
    std::map<int, NoteHand> handsByPitch_;
    std::map<int, std::string> spellingsByPitch_;
    std::size_t distinctPitches_ = 0;

    StageNoteTable notes_;
    FallingNoteFrameBuffers buffers_;
    mutable FallingNoteFrameBuffers aheadBuffers_;
    double renderedStageTime_ = 0;
    std::size_t unmappedCount_ = 0;
    std::optional<LiveFeedbackSnapshot> shownFeedback_;
    std::optional<PerformanceAssessment> shownAssessment_;
    // Where a stopped stage rests: the seconds of the first note the last take missed, if any.
    std::optional<double> firstMissedSeconds_;
    bool feedbackStale_ = false;
};

namespace FallingPracticeTexts {

inline constexpr const char* compactKnownTitle = "A50 layout: ";
inline constexpr const char* compactChanged = "Changed?";
inline constexpr const char* compactConfirmTitle = "Confirm the A50 layout";
inline constexpr const char* compactConfirm = "Confirm";
inline constexpr const char* compactOfflineTitle = "Offline layout preview";
inline constexpr const char* compactOfflineToggle = "Show default layout";
inline constexpr const char* layoutWarning =
    "Falling-note positions need the A50\u2019s octave and transpose settings. Check its display before "
    "following the notes; the app cannot read these settings.";
inline constexpr const char* confirmDisplayed = "Confirm displayed settings";
inline constexpr const char* illustrateToggle = "Illustrate falling notes at the default layout";
inline constexpr const char* offlineCaption =
    "Offline illustration only. It assumes default A50 settings and gives no playing credit.";
inline constexpr const char* alignedFor = "Aligned for ";
inline constexpr const char* settingsChanged = "A50 settings changed";
inline constexpr const char* unmappedSuffix =
    " visible target notes are outside the A50\u2019s confirmed 37-key range.";
inline constexpr const char* rightHand = "Right hand";
inline constexpr const char* leftHand = "Left hand";
inline constexpr const char* ownPart = "Your part";
inline constexpr const char* nextNotes = "Next notes: ";
inline constexpr const char* nextNotesLabel = "A50 target notes";
inline constexpr const char* currentBeat = "Current beat: ";
inline constexpr const char* targetsHidden = "Target notes are hidden for this attempt.";

} // namespace FallingPracticeTexts

} // namespace tonemoor
