#pragma once

// The measurements of the full-window practice frame and its keyboard rules, as plain values
// so that the frame's widget only applies them.

#include <limits>

namespace tonemoor {

struct WorkspaceLayout {
    static constexpr double compactBelowHeight = 650;
    static constexpr double wideFromWidth = 1100;
    static constexpr double minimumStageHeight = 120;
    // A lesson's falling notes in a compact frame: the least that still shows the notes coming
    // (the lookahead is a span of time, so a shorter stage shows as much music, drawn smaller).
    // Below the full minimum so that the step's text keeps four lines at the smallest window.
    static constexpr double compactMinimumStageHeight = 48;
    static constexpr double maximumStageHeight = 620;
    static constexpr double teachingColumnWidth = 300;
    // Stacked arrangement: the teaching area never gives the stage more than leaves it this high,
    // room for a line of the last take's verdict.
    static constexpr double minimumTeachingHeight = 40;
    // Compact stacked arrangement: four lines of a step's text (20 points each) with a paragraph's
    // break among them, under the strip's padding: the least that reads as text rather than a
    // line at a time.
    static constexpr double readableTeachingHeight = 116;

    bool compact = false;
    bool wide = false;
    double stageHeight = minimumStageHeight;
    double headerHeight = 70;
    double titleSize = 23;
    // Stacked arrangement only: the teaching area's height above the stage; in a compact frame
    // the least it is given, where the stage can spare it.
    double teachingHeight = 176;
    double actionMinimumHeight = 84;
    double actionVerticalPadding = 12;

    bool operator==(const WorkspaceLayout&) const = default;

    // The frame's arrangement for the space offered to it. Sizes that are not finite count as
    // nothing, so a frame that has not been laid out yet gets the smallest stage.
    static WorkspaceLayout measure(double width, double height);

    // Stacked arrangement: the teaching area's height in a main area `mainHeight` high, under
    // which the stage needs `stageMinimum`. The teaching area scrolls and the stage does not, so
    // in a short window the teaching area gives up rows to the stage, down to its own minimum.
    // A compact one also grows to show its content whole (`teachingContent` high) as far as the
    // stage leaves room beyond what it asks for (`stagePreferred`); either not finite: not known.
    double stackedTeachingHeight(double mainHeight, double stageMinimum,
                                 double stagePreferred = std::numeric_limits<double>::infinity(),
                                 double teachingContent = std::numeric_limits<double>::infinity()) const;
};

// What a key press in the practice frame does.
struct WorkspaceShortcuts {
    enum class Key { returnKey, space, escape, other };
    // clickFocused: Return works the focused button, as Space does.
    enum class Effect { none, runPrimary, runPause, closeOptions, clickFocused };

    struct State {
        bool workspaceFocused = false;
        bool showingOptions = false;
        bool shortcutsBlocked = false;
        // A control has the focus (a button, a picker, a text field): Return and Space are its
        // own, and the primary action only takes them when nothing else claims them.
        bool focusOnControl = false;
        bool hasPrimaryAction = false;
        bool hasPauseAction = false;
        bool focusOnButton = false;
    };

    struct Decision {
        bool handled = false; // consumed; otherwise left to the rest of the window
        Effect effect = Effect::none;

        bool operator==(const Decision&) const = default;
    };

    static Decision decide(Key key, const State& state);
};

} // namespace tonemoor
