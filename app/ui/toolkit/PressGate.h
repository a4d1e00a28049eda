#pragma once

// Whether a click or a key is a press on what the learner has seen. A control whose press puts
// something new in its own place (a lesson's primary button moves on to the next step, Confirm
// gives way to "Changed?", a card opens its detail) acts only on what was on screen when the
// learner pressed:
// - the presses of one quick gesture are one press: a double or a triple click, a key struck
//   again within the double-click interval, a held key's repeats; the gesture goes on from one
//   gated control to the next, so the second stroke of a double Return does not press what the
//   first one put in the focus's way;
// - a deliberate stroke (made, by the window system's clock, the double-click interval or longer
//   after the last) is a press on what the control holds once its window had been shown to the
//   learner before the stroke was made, painted yet or not: a program busy painting what the
//   last press put in place loses no press of a learner who knows the way;
// - any other press made before the control's new content was painted is not a press on it.
//   Content is new from when the control shows or changes until its window has been painted and
//   the learner has made another input since: a card that stood on the page, scrolled out of
//   view and never painted, is no new content when Tab brings it into view.
// And for every control, gated or not: the rest of a double or triple click, or of keys struck
// again, that began on another control is no press on it. A picker shown where "Changed?" was,
// or a sheet's first button, does not take the second stroke of the gesture that opened it. In
// the same way, Escape struck again within the double-click interval, or held, after the first
// Escape went to another window (a prompt, a popover, a sheet it closed) closes nothing more:
// one quick gesture closes one layer.
//
// A gate watches its control's own presses (the left button and the keys `pressKey` names). Code
// that works a button itself on a key before the button sees it asks `admits` first. The design
// kit's buttons carry a gate of their own; a button's new title is new content without a word
// from its owner.

#include <QObject>
#include <QString>

#include <cstdint>

class QInputEvent;
class QKeyEvent;
class QWidget;

namespace tonemoor {

class PressGate final : public QObject {
    Q_OBJECT

public:
    // Gates the presses of `shown`, the control, which owns the gate. Until its first paint, and
    // after each time it is shown again, nothing of it has been seen. A control has one gate: one
    // made for a control that has one already (a kit button's own) takes its place.
    explicit PressGate(QWidget& shown);

    // The keys that press a focused control, for every part of the program that works one on a
    // key: Space, Return and Enter (the keypad's too), with Shift or no modifier; with Control,
    // Alt or Meta held they are another key.
    static bool pressKey(const QKeyEvent& key);

    // `control` acts on every press from now on: for a control whose press puts nothing new in
    // its place and may well be pressed again at once.
    static void lift(QWidget& control);

    // Keys the learner strikes from now on wait until `releaseKeys` has been called as often as
    // this, and then go on, in order, to the window they were struck in and its focus as it is
    // then: for a press whose work the program does over a few turns (a lesson that opens in the
    // window's place), so that a deliberate stroke made after it acts on what it puts in place, not
    // on what it leaves, however late the program meets the stroke. They wait two seconds of the
    // input clock at most.
    static void holdKeys();
    static void releaseKeys();

    // Whether `event`, a press on `control`, is one on what has been seen; for a control without
    // a gate, whether it is not the rest of a gesture begun on another control. Asking again
    // about the same event gives the same answer.
    static bool admits(QWidget& control, const QInputEvent& event);

    QWidget& shown() const { return shown_; }

    // What a press would act on has changed: it has been seen once `shown` is painted again.
    void changed();

    // Whether `event` (a mouse press or double click, or a key press) is a new press on what has
    // been seen. Every press the learner makes counts towards the gesture, taken or not.
    bool takes(const QInputEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether `shown` is a button whose title is not the one last painted.
    bool titleChangedUnseen() const;

    QWidget& shown_;
    bool seen_ = false;
    // A button's title as last painted.
    QString paintedTitle_;
    // The input clock's milliseconds at the first paint after the last change, cut to 32 bits as
    // the window system's event times are.
    std::uint32_t paintedAt_ = 0;
    // The last event decided, by its kind, key and time, and the decision.
    struct Decided {
        int type = 0;
        int key = 0;
        std::uint64_t at = 0;
        bool taken = false;
    };
    Decided decided_;
};

} // namespace tonemoor
