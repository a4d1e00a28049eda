#pragma once

// Whether a click or a key is a press on what the learner has seen. A control whose press puts
// something new in its own place (a lesson's primary button moves on to the next step, or to the
// next lesson) acts only on what was on screen when the learner pressed:
// - the presses of one quick gesture are one press: a double or a triple click, a key struck
//   again within the double-click interval, a held key's repeats;
// - a press made before the control's new content was painted is not a press on it.

#include <QObject>

#include <cstdint>

class QInputEvent;
class QWidget;

namespace tonemoor {

class PressGate final : public QObject {
    Q_OBJECT

public:
    // Watches the paints of `shown`, the control, which owns the gate. Until its first paint
    // nothing of it has been seen.
    explicit PressGate(QWidget& shown);

    QWidget& shown() const { return shown_; }

    // What a press would act on has changed: it has been seen once `shown` is painted again.
    void changed();

    // Whether `event` (a mouse press or double click, or a key press) is a new press on what has
    // been seen. Every press the learner makes counts towards the gesture, taken or not.
    bool takes(const QInputEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& shown_;
    bool seen_ = false;
    // The machine's monotonic clock in milliseconds at the first paint after the last change,
    // cut to 32 bits as the window system's event times are.
    std::uint32_t paintedAt_ = 0;
};

} // namespace tonemoor
