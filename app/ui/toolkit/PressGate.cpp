#include "app/ui/toolkit/PressGate.h"

#include "core/base/SystemClock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include <optional>
#include <unordered_map>

namespace tonemoor {

namespace {

// Event times are the window system's milliseconds, a 32-bit count that wraps: differences are
// taken in that width. 0 is an event without a time (one a program made up).
std::int32_t since(std::uint64_t earlier, std::uint64_t later) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(later) - static_cast<std::uint32_t>(earlier));
}

std::uint32_t monotonicMilliseconds() {
    return static_cast<std::uint32_t>(SystemClock::currentHostTime() / 1'000'000);
}

// A local X server and a Wayland compositor stamp input with the machine's monotonic clock, so
// an event's time can be set against the paint. It is, only where the event reads as made at
// most this long before it is handled and not after: the clock of a remote display leaves the
// comparison out instead of holding presses back, and so does a wait longer than this.
constexpr std::int32_t longestWait = 5000;
constexpr std::int32_t clockSlack = 50;

// Whether an event made at `at` reads as stamped with this machine's monotonic clock.
bool onThisClock(std::uint64_t at) {
    if (at == 0)
        return false;
    const std::int32_t age = since(at, monotonicMilliseconds());
    return age >= -clockSlack && age <= longestWait;
}

// The keys that press a focused control.
bool pressKey(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Space || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool leftPress(const QEvent& event) {
    return (event.type() == QEvent::MouseButtonPress || event.type() == QEvent::MouseButtonDblClick) &&
           static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton;
}

// A key goes first to the focus of the window it was typed into, which need not be the
// application's focus yet: a sheet that has just opened is not active until the window system
// says so.
bool firstDelivery(QWidget& receiver) {
    return &receiver == QApplication::focusWidget() || &receiver == receiver.window()->focusWidget();
}

// The widget of `window` that a click at `global` goes to.
QWidget* widgetAt(const QWindow& window, QPoint global) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == &window) {
            QWidget* child = top->childAt(top->mapFromGlobal(global));
            return child ? child : top;
        }
    }
    return nullptr;
}

// What one stroke (a press of the left button, or of a key that presses a control) is to the
// learner's gesture.
struct Stroke {
    // Goes on with the gesture: made within the double-click interval of its last stroke, of the
    // same kind, with no other key and no move of the focus for Tab between and, for the pointer,
    // at the same place; or a held key's repeat.
    bool continues = false;
    // Continues a double click, or keys struck again, that began on another control: what the
    // first stroke put in its place (a picker, a sheet's first button, a detail's field).
    bool elsewhere = false;
};

// The learner's gesture, followed for the whole application. The next stroke may continue it on
// another control: the one under the pointer, or with the focus, may be the next lesson's by then.
class Gesture final : public QObject {
public:
    explicit Gesture(QObject* parent) : QObject(parent) {
        setObjectName("press-gesture");
        parent->installEventFilter(this);
    }

    static Gesture& instance() {
        QCoreApplication* application = QCoreApplication::instance();
        auto* gesture = application->findChild<Gesture*>("press-gesture", Qt::FindDirectChildrenOnly);
        // Owned by the application, so it goes with it.
        return gesture ? *gesture : *new Gesture(application);
    }

    // A held key repeats as a release and a press with one and the same time. The toolkit tells
    // such a pair from a new stroke only when the press has already arrived with the release; one
    // that comes in a later read is passed on as a release and a new press.
    bool repeats(const QKeyEvent& press) const {
        return press.timestamp() != 0 && lastRelease && lastRelease->key == press.key() &&
               lastRelease->at == press.timestamp();
    }

    // Counts `event`, a key or a press of the pointer, among the learner's inputs, once however
    // many times it is met (passed on to the parents of its receiver, asked about again).
    void note(const QInputEvent& event) {
        const bool key = event.type() == QEvent::KeyPress;
        if (key && static_cast<const QKeyEvent&>(event).isAutoRepeat())
            return;
        // The second click of a double click comes as a press and again as a double click.
        const Input input{key ? QEvent::KeyPress : QEvent::MouseButtonPress,
                          key ? static_cast<const QKeyEvent&>(event).key() : 0, event.timestamp(), &event};
        if (lastInput_ && lastInput_->type == input.type && lastInput_->key == input.key &&
            (input.at != 0 ? lastInput_->at == input.at : lastInput_->event == input.event))
            return;
        previousInputAt_ = lastInput_ ? lastInput_->at : 0;
        lastInput_ = input;
        ++inputs_;
    }

    // `gate`'s control has shown or changed: the first paint of its window from now on is
    // followed.
    void appeared(const PressGate& gate) {
        auto [entry, made] = appearances_.try_emplace(&gate);
        if (made)
            connect(&gate, &QObject::destroyed, this, [this, key = &gate] {
                if (const auto found = appearances_.find(key); found != appearances_.end()) {
                    if (!found->second)
                        --awaiting_;
                    appearances_.erase(found);
                }
            });
        else if (!entry->second)
            return;
        entry->second.reset();
        ++awaiting_;
    }

    // Whether the content of `gate`'s control has stood before the learner since it appeared, so
    // that `press` is no press on new content: its window was painted, and the learner made
    // another input (handled after that paint and made after it) before this one.
    bool stood(const PressGate& gate, const QInputEvent& press) const {
        const auto found = appearances_.find(&gate);
        if (found == appearances_.end() || !found->second || inputs_ - found->second->inputs < 2)
            return false;
        // Times compared where they are the machine's: an input made before the paint and handled
        // after it, as when the program was busy, did not see it.
        return previousInputAt_ == 0 || !onThisClock(press.timestamp()) ||
               since(found->second->at, previousInputAt_) >= 0;
    }

    // `event`, a stroke on `target`, counted once however many times it is asked about: the first
    // to ask (where the event is first delivered, or a control's gate) decides.
    Stroke strike(QWidget& target, const QInputEvent& event) {
        note(event);
        const bool key = event.type() == QEvent::KeyPress;
        const auto* press = key ? static_cast<const QKeyEvent*>(&event) : nullptr;
        if (press && (press->isAutoRepeat() || repeats(*press)))
            return {true, origin_ && origin_->target != &target};
        const std::uint64_t at = event.timestamp();
        const int code = press ? press->key() : 0;
        if (at != 0 && decided_.type == event.type() && decided_.key == code && decided_.at == at)
            return decided_.stroke;

        bool quick = event.type() == QEvent::MouseButtonDblClick;
        if (at != 0) {
            if (lastPress_) {
                const std::int32_t gap = since(*lastPress_, at);
                quick =
                    quick || (gap >= 0 && gap < QGuiApplication::styleHints()->mouseDoubleClickInterval());
            }
            lastPress_ = at;
        }
        const QPoint position =
            key ? QPoint() : static_cast<const QMouseEvent&>(event).globalPosition().toPoint();
        // The rest of a double click lands where the first click was; keys go on with the focus.
        // A quick stroke of another kind, elsewhere or after Tab begins a gesture of its own.
        Stroke stroke;
        stroke.continues = quick && origin_ && origin_->key == key &&
                           (key || (position - origin_->position).manhattanLength() <=
                                       QGuiApplication::styleHints()->mouseDoubleClickDistance());
        if (stroke.continues) {
            stroke.elsewhere = origin_->target != &target;
            origin_->position = position;
        } else {
            origin_ = Origin{&target, key, position};
        }
        if (at != 0)
            decided_ = Decided{event.type(), code, at, stroke};
        return stroke;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyRelease: {
            const auto* release = static_cast<const QKeyEvent*>(event);
            lastRelease = Release{release->key(), release->timestamp()};
            break;
        }
        case QEvent::KeyPress: {
            const auto* press = static_cast<const QKeyEvent*>(event);
            note(*press);
            // Decided where the key is first delivered, before the control or its window acts.
            if (!pressKey(*press)) {
                // Another key between two strokes (Tab among them) makes the second a stroke of
                // its own. The key, not the focus: the toolkit hands the focus of a control that
                // hides on as if for Tab, and that is no move of the learner's.
                if (!press->isAutoRepeat())
                    origin_.reset();
            } else if (watched->isWidgetType() && firstDelivery(*static_cast<QWidget*>(watched))) {
                const Stroke stroke = strike(*static_cast<QWidget*>(watched), *press);
                if (stroke.continues && stroke.elsewhere)
                    return true;
            }
            break;
        }
        case QEvent::Paint:
            if (awaiting_ != 0 && watched->isWidgetType())
                windowPainted(*static_cast<QWidget*>(watched)->window());
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* press = static_cast<const QMouseEvent*>(event);
            note(*press);
            // Decided as the window gets the click, before the toolkit gives the focus to what
            // is under the pointer: the rest of a gesture moves the focus no more than it presses.
            QWidget* target = nullptr;
            if (watched->isWidgetType())
                target = static_cast<QWidget*>(watched);
            else if (watched->isWindowType() && press->timestamp() != 0)
                target = widgetAt(*static_cast<QWindow*>(watched), press->globalPosition().toPoint());
            if (!target)
                break;
            if (!leftPress(*event)) {
                origin_.reset();
            } else {
                const Stroke stroke = strike(*target, *press);
                if (stroke.continues && stroke.elsewhere)
                    return true;
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    // Something of `window` is being painted: the gates there that await a paint have one.
    void windowPainted(const QWidget& window) {
        const std::uint32_t now = monotonicMilliseconds();
        for (auto& [gate, painted] : appearances_)
            if (!painted && gate->shown().window() == &window) {
                painted = WindowPaint{now, inputs_};
                --awaiting_;
            }
    }

    struct Release {
        int key = 0;
        std::uint64_t at = 0;
    };
    std::optional<Release> lastRelease;
    // The time of the learner's last stroke, taken or not.
    std::optional<std::uint64_t> lastPress_;
    // The learner's last input, by its kind, key and time (or, without a time, the event), and
    // how many there have been.
    struct Input {
        QEvent::Type type = QEvent::None;
        int key = 0;
        std::uint64_t at = 0;
        const QInputEvent* event = nullptr;
    };
    std::optional<Input> lastInput_;
    std::uint64_t inputs_ = 0;
    // The time of the input before the last; 0 when it had none.
    std::uint64_t previousInputAt_ = 0;
    // For each gate, its window's first paint since its control appeared (when there has been
    // one): when, and how many inputs the learner had made by then; and how many gates await one.
    struct WindowPaint {
        std::uint32_t at = 0;
        std::uint64_t inputs = 0;
    };
    std::unordered_map<const PressGate*, std::optional<WindowPaint>> appearances_;
    std::size_t awaiting_ = 0;
    // Where the gesture began, and the pointer's last stroke in it.
    struct Origin {
        QPointer<QWidget> target;
        bool key = false;
        QPoint position;
    };
    std::optional<Origin> origin_;
    // The last stroke decided, by its kind, key and time.
    struct Decided {
        int type = 0;
        int key = 0;
        std::uint64_t at = 0;
        Stroke stroke;
    };
    Decided decided_;
};

constexpr const char* gateName = "press-gate";

} // namespace

PressGate::PressGate(QWidget& shown) : QObject(&shown), shown_(shown) {
    setObjectName(gateName);
    shown_.installEventFilter(this);
    // Watching the keys from now on.
    Gesture::instance().appeared(*this);
}

bool PressGate::admits(QWidget& control, const QInputEvent& event) {
    auto* gate = control.findChild<PressGate*>(gateName, Qt::FindDirectChildrenOnly);
    if (!gate) {
        const Stroke stroke = Gesture::instance().strike(control, event);
        return !(stroke.continues && stroke.elsewhere);
    }
    // The same event may be asked about where it is first delivered and again at the control.
    const int key = event.type() == QEvent::KeyPress ? static_cast<const QKeyEvent&>(event).key() : 0;
    const bool repeat =
        event.type() == QEvent::KeyPress && static_cast<const QKeyEvent&>(event).isAutoRepeat();
    const Decided& last = gate->decided_;
    if (event.timestamp() != 0 && !repeat && last.type == event.type() && last.key == key &&
        last.at == event.timestamp())
        return last.taken;
    const bool taken = gate->takes(event);
    gate->decided_ = Decided{event.type(), key, event.timestamp(), taken};
    return taken;
}

void PressGate::changed() {
    seen_ = false;
    Gesture::instance().appeared(*this);
    shown_.update();
}

bool PressGate::takes(const QInputEvent& event) {
    if (event.type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(event);
        if (key.isAutoRepeat() || Gesture::instance().repeats(key))
            return false;
    }
    const std::uint64_t at = event.timestamp();
    Gesture& gesture = Gesture::instance();
    const bool continued = gesture.strike(shown_, event).continues;
    if (continued)
        return false;
    // Content the learner has been shown and acted after is no longer new, painted or not: a
    // control scrolled out of view, then brought into view by Tab.
    if (gesture.stood(*this, event))
        return true;
    if (!seen_)
        return false;
    // Handled after the paint, yet made before it: the application was busy in between.
    return !(onThisClock(at) && since(at, paintedAt_) > 0);
}

// A press the gate refuses (the rest of a double or triple click, landing on whatever the first
// press put in this place; a press made before that was painted) does not put the control down,
// so its release clicks nothing.
bool PressGate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &shown_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        // The first paint after a change shows it; later ones (a focus ring, a hover) change
        // nothing the learner acts on.
        if (!seen_) {
            seen_ = true;
            paintedAt_ = monotonicMilliseconds();
        }
        break;
    case QEvent::Show:
        // Shown again, in place of what was there.
        seen_ = false;
        Gesture::instance().appeared(*this);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            !admits(shown_, *static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::KeyPress:
        if (pressKey(*static_cast<QKeyEvent*>(event)) && !admits(shown_, *static_cast<QKeyEvent*>(event)))
            return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tonemoor
