#pragma once

// What the lesson screen shows, as plain values: the model computes them, the widgets only
// draw them. Every optional part is absent when the screen does not show it.

#include "core/engine/a50/A50PanelMapping.h"
#include "core/model/LessonDefinition.h"
#include "core/model/PracticePart.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tonemoor {

// ---------------------------------------------------------------------------------------------
// The lesson card

struct LessonCardButton {
    std::string title;
    std::string identifier; // the accessibility identifier, also the widget's object name
    bool enabled = true;

    bool operator==(const LessonCardButton&) const = default;
};

struct LessonCardContent {
    std::string title;
    std::string lengthLine; // "5 steps · about 8 min"
    std::string status;
    std::string statusSymbol;
    bool statusAccented = false; // the accent colour when the lesson is cleared
    bool showsCleared = false;
    bool showsUnlockHint = false;
    std::optional<std::string> stepLine;
    std::optional<LessonCardButton> previousRun;
    LessonCardButton main;
    bool mainResumes = false;                    // "Resume lesson" moves focus only
    std::optional<LessonCardButton> secondReplay; // "Play again" beside "Resume lesson"
    std::optional<std::string> savingStatus;
    bool showsRecovery = false;
    bool showsRetrySaving = false;

    bool operator==(const LessonCardContent&) const = default;
};

// ---------------------------------------------------------------------------------------------
// The player: action bar

struct UtilityButton {
    bool shown = false;
    bool enabled = false;

    bool operator==(const UtilityButton&) const = default;
};

struct ActionBarContent {
    std::string title;
    std::optional<std::string> helper;
    bool enabled = false;
    // Disabled only while a result is saved: it waits with the focus, so that the learner's place
    // (and a screen reader's) stays on it.
    bool waits = false;
    // Why the button is disabled, for assistive technology; the helper line says it too.
    std::optional<std::string> disabledReason;
    // The state's action revision when this content was built: a press carries it.
    std::int64_t revision = 0;
    UtilityButton playAgain;   // only at the end of the lesson
    UtilityButton hearExample; // needs a demonstration with a track
    UtilityButton restart;
    bool showsPracticeTools = false;

    bool operator==(const ActionBarContent&) const = default;
};

// ---------------------------------------------------------------------------------------------
// The player: teaching panel

struct ResultPanelContent {
    std::string title;
    std::string summary;
    bool passed = false;
    std::optional<std::string> savingStatus;

    bool operator==(const ResultPanelContent&) const = default;
};

struct StepRowContent {
    std::string stepID;
    std::string instructions;
    std::optional<TeachingVisual> visual;

    bool operator==(const StepRowContent&) const = default;
};

struct ControlGuideContent {
    std::string title; // "A50 control: " and the guide's label
    std::string action;

    bool operator==(const ControlGuideContent&) const = default;
};

struct TeachingPanelContent {
    enum class Result { optionalPractice, endOfRun, stepResult, steps };
    Result result = Result::steps;
    std::optional<ResultPanelContent> resultPanel; // endOfRun and stepResult
    std::vector<StepRowContent> stepRows;          // under a passed result, or alone
    bool rowsAfterResult = false;
    std::optional<std::string> stepsSavingStatus; // under the rows shown alone
    std::optional<std::string> keyboardProblem;   // under the rows that ask for keys

    bool showsSuppliedMusic = false;
    std::optional<std::string> workflowIssue;
    bool showsAudioProblem = false;
    std::string audioProblem;
    std::optional<std::string> waitFeedback;
    // Counts up with each key judged, so that a key told in the same words as the last is told.
    std::int64_t keyFeedbackCount = 0;
    std::optional<std::string> hintPrompt; // with the "Show a hint" button
    std::optional<ControlGuideContent> controlGuide;
    std::optional<std::string> panelConfirmation; // with the "I checked the A50" button
    std::vector<std::string> details;

    bool operator==(const TeachingPanelContent&) const = default;
};

// ---------------------------------------------------------------------------------------------
// The player: practice tools popover

struct PickerRow {
    std::string label;
    bool operator==(const PickerRow&) const = default;
};

struct PracticeToolsContent {
    struct Offer {
        std::string title;
        bool enabled = false;
        bool operator==(const Offer&) const = default;
    };
    enum class Note { none, passage, optionalPractice };

    std::optional<Offer> optionalPractice;
    // "Whole piece" first, then one row per section; `passageSections` holds their IDs.
    std::optional<std::vector<PickerRow>> passageRows;
    std::vector<std::string> passageSections;
    std::size_t passageSelection = 0;
    bool passageEnabled = false;
    std::optional<std::vector<PracticePart>> hands;
    PracticePart selectedPart = PracticePart::both;
    std::vector<double> speeds;
    std::vector<PickerRow> speedRows;
    std::optional<std::size_t> speedSelection; // none when the state's speed is not offered
    bool speedEnabled = false;
    bool showTargets = true;
    Note note = Note::none;
    bool countsIn = false; // a timed take, which starts from a count-in; wait mode has none

    bool operator==(const PracticeToolsContent&) const = default;
};

// ---------------------------------------------------------------------------------------------
// The player: stage

struct StageContent {
    enum class Kind { panelDrawing, teachingVisual, keyboard, falling };
    Kind kind = Kind::keyboard;
    std::optional<TeachingVisual> visual;
    // The panel drawing: the control a hardware step asks for, ringed as its guide rings it.
    std::optional<std::string> panelControlID;
    // The keyboard: the confirmed panel layout, or the default one as an illustration.
    A50PanelMapping mapping;
    bool mappingConfirmed = false;
    // The falling notes.
    std::optional<TrackDefinition> track;
    bool showTargets = true;
    bool suppressNoteNames = false;
    bool waitsForKeys = false;
    std::optional<double> previewBeat;
    std::set<std::int64_t> expectedPitches;

    bool operator==(const StageContent&) const = default;
};

// Everything the player shows at once.
struct LessonPlayerContent {
    std::string title;
    std::string phase; // capitalised
    ActionBarContent actionBar;
    TeachingPanelContent teaching;
    PracticeToolsContent tools;
    StageContent stage;
    // At the lesson's end, once its result is saved and until the lesson's standing in the course
    // is read again with it: the primary's title still follows the standing from before
    // ("Continue lesson" where "Next lesson" is due), so it is no news yet.
    bool awaitsStanding = false;

    bool operator==(const LessonPlayerContent&) const = default;
};

} // namespace tonemoor
