#include "app/ui/toolkit/PressGate.h"

#include "app/platform/KeyTimes.h"
#include "app/platform/WindowKeys.h"
#include "core/base/Clock.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tonemoor {

namespace {

// Event times are the window system's milliseconds, a 32-bit count that wraps: differences are
// taken in that width. 0 is an event without a time (one a program made up).
std::int32_t since(std::uint64_t earlier, std::uint64_t later) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(later) - static_cast<std::uint32_t>(earlier));
}

// A local X server and a Wayland compositor stamp input with the machine's monotonic clock, the
// input clock, so an event's time can be set against the paint. It is, only where the event reads as made at
// most this long before it is handled and not after: the clock of a remote display leaves the
// comparison out instead of holding presses back, and so does a wait longer than this.
constexpr std::int32_t longestWait = 5000;
constexpr std::int32_t clockSlack = 50;

// Whether an event made at `at` reads as stamped with this machine's monotonic clock.
bool onThisClock(std::uint64_t at) {
    if (at == 0)
        return false;
    const std::int32_t age = since(at, KeyTimes::milliseconds());
    return age >= -clockSlack && age <= longestWait;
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
    // Made, by the window system's clock, the double-click interval or longer after the learner's
    // last stroke: a press of its own, whatever the program has painted since.
    bool deliberate = false;
};

// The learner's gesture, followed for the whole application. The next stroke may continue it on
// another control: the one under the pointer, or with the focus, may be the next lesson's by then.
class Gesture final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit Gesture(QCoreApplication* parent) : QObject(parent) {
        setObjectName("press-gesture");
        parent->installEventFilter(this);
        parent->installNativeEventFilter(this);
    }
    ~Gesture() override {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    // A key the window system sends to a window that a sheet or dialog blocks goes to that sheet
    // when it was struck after the sheet had been shown: the window system gives a new window the
    // keyboard only once the window manager has made it active, and a learner who knows the way
    // may strike the sheet's first key before that, which the toolkit would drop. One struck
    // before the sheet was shown is no press on it.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int kind = event->response_type & 0x7f;
        // Sent again by this program, it goes as it is.
        if ((kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) || (event->response_type & 0x80))
            return false;
        // A release has the layout of a press.
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        QWindow* modal = QGuiApplication::modalWindow();
        if (!modal || !modal->isVisible() || !onThisClock(key->time))
            return false;
        QWindow* struckIn = nullptr;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->handle() && window->winId() == key->event)
                struckIn = window;
        if (!struckIn || !blockedBy(*struckIn, *modal))
            return false;
        const QWidget* sheet = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == modal)
                sheet = top;
        return sheet && windowShownBefore(*sheet, key->time) && WindowKeys::handTo(*modal, key);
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

    void hold() {
        if (holds_++ != 0)
            return;
        // Ahead of every filter of the application's that acts on a key (Return on a button).
        QCoreApplication::instance()->installEventFilter(this);
        // At most this long, whatever the work still under way.
        KeyTimes::clock().callAfter(
            std::chrono::seconds(2), [gesture = QPointer<Gesture>(this), generation = ++holdGeneration_] {
                if (gesture && gesture->holdGeneration_ == generation && gesture->holds_ != 0) {
                    gesture->holds_ = 0;
                    gesture->handOnHeld();
                }
            });
    }

    void release() {
        if (holds_ != 0 && --holds_ == 0)
            handOnHeld();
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

    // Whether `control`'s window had been shown to the learner (painted since it last showed)
    // before `at`, a time on this machine's clock.
    bool windowShownBefore(const QWidget& control, std::uint64_t at) const {
        const QWidget* window = control.window();
        for (const ShownWindow& shown : shownWindows_)
            if (shown.window == window)
                return since(shown.at, at) >= 0;
        return false;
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
        bool deliberate = false;
        if (at != 0) {
            const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
            if (lastPress_) {
                const std::int32_t gap = since(*lastPress_, at);
                quick = quick || (gap >= 0 && gap < interval);
                deliberate = !quick && gap >= interval && onThisClock(at);
            }
            lastPress_ = at;
        }
        const QPoint position =
            key ? QPoint() : static_cast<const QMouseEvent&>(event).globalPosition().toPoint();
        // The rest of a double click lands where the first click was; keys go on with the focus.
        // A quick stroke of another kind, elsewhere or after Tab begins a gesture of its own.
        Stroke stroke;
        stroke.deliberate = deliberate;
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
            if (heldBack(*watched, *static_cast<QKeyEvent*>(event)))
                return true;
            const auto* release = static_cast<const QKeyEvent*>(event);
            lastRelease = Release{release->key(), release->timestamp()};
            break;
        }
        case QEvent::KeyPress: {
            if (heldBack(*watched, *static_cast<QKeyEvent*>(event)))
                return true;
            const auto* press = static_cast<const QKeyEvent*>(event);
            note(*press);
            if (escapeKey(*press)) {
                if (watched->isWidgetType() && escapesElsewhere(*static_cast<QWidget*>(watched), *press))
                    return true;
            } else if (!press->isAutoRepeat()) {
                escape_.reset();
            }
            // Decided where the key is first delivered, before the control or its window acts.
            if (!PressGate::pressKey(*press)) {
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
        case QEvent::ShortcutOverride: {
            // Escape may close a window through a shortcut, which the key's press never reaches:
            // the rest of a gesture is held back here first, and its press then refused too.
            const auto* press = static_cast<const QKeyEvent*>(event);
            if (escapeKey(*press) && watched->isWidgetType() &&
                escapesElsewhere(*static_cast<QWidget*>(watched), *press)) {
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::Paint:
            if (watched->isWidgetType()) {
                QWidget* window = static_cast<QWidget*>(watched)->window();
                windowShown(*window);
                if (awaiting_ != 0)
                    windowPainted(*window);
            }
            break;
        case QEvent::Show:
        case QEvent::Hide:
            // Shown anew from its next paint on.
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
                std::erase_if(shownWindows_,
                              [watched](const ShownWindow& shown) { return shown.window == watched; });
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* press = static_cast<const QMouseEvent*>(event);
            note(*press);
            escape_.reset();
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
    // Whether `modal` blocks `window`: it is not the modal window nor one shown over it.
    static bool blockedBy(const QWindow& window, const QWindow& modal) {
        for (const QWindow* over = &window; over; over = over->transientParent())
            if (over == &modal)
                return false;
        if (modal.modality() == Qt::ApplicationModal)
            return true;
        for (const QWindow* under = modal.transientParent(); under; under = under->transientParent())
            if (under == &window)
                return true;
        return false;
    }

    // Whether `key`, delivered to `receiver`, is held back: while keys are held, one that comes to
    // the control it goes to first is kept, with its window, to go on once they are let go.
    bool heldBack(QObject& receiver, const QKeyEvent& key) {
        if (holds_ == 0 || !receiver.isWidgetType() || !firstDelivery(static_cast<QWidget&>(receiver)))
            return false;
        QWindow* window = static_cast<QWidget&>(receiver).window()->windowHandle();
        if (!window)
            return false;
        held_.push_back({window, std::unique_ptr<QKeyEvent>(key.clone())});
        return true;
    }

    // The keys held go on to their windows, in the order they came, behind what the program has
    // queued so far; once the focus is somewhere again, as what the hold waited for may give it
    // to its control a few turns later.
    void handOnHeld(int turns = 0) {
        if (holds_ != 0 || held_.empty())
            return;
        constexpr int mostTurns = 20;
        if (!QApplication::focusWidget() && turns < mostTurns) {
            QMetaObject::invokeMethod(
                this,
                [gesture = QPointer<Gesture>(this), turns] {
                    if (gesture)
                        gesture->handOnHeld(turns + 1);
                },
                Qt::QueuedConnection);
            return;
        }
        for (HeldKey& key : std::exchange(held_, {}))
            if (key.window)
                QCoreApplication::postEvent(key.window, key.event.release());
    }

    // Escape, no modifier held.
    static bool escapeKey(const QKeyEvent& key) {
        return key.key() == Qt::Key_Escape && !(key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                                   Qt::AltModifier | Qt::MetaModifier));
    }

    // Whether `press`, an Escape first delivered in `receiver`'s window, goes on with an Escape
    // gesture (struck again within the double-click interval, or held) that began in another
    // window: the first stroke closed that layer, and one gesture closes one layer.
    bool escapesElsewhere(const QWidget& receiver, const QKeyEvent& press) {
        const std::uint64_t at = press.timestamp();
        if (at == 0)
            return false;
        // Met again as the key goes on to the parents of its receiver.
        if (escape_ && escape_->lastAt == at)
            return escape_->refused;
        const QWidget* window = receiver.window();
        const std::int32_t gap = escape_ ? since(escape_->lastAt, at) : 0;
        if (escape_ && (press.isAutoRepeat() ||
                        (gap >= 0 && gap < QGuiApplication::styleHints()->mouseDoubleClickInterval()))) {
            escape_->lastAt = at;
            escape_->refused = escape_->window != window;
        } else {
            escape_ = EscapeGesture{at, window, false};
        }
        return escape_->refused;
    }

    // Something of `window` is being painted: shown to the learner, if it had not been since it
    // last showed.
    void windowShown(QWidget& window) {
        std::erase_if(shownWindows_, [](const ShownWindow& shown) { return !shown.window; });
        for (const ShownWindow& shown : shownWindows_)
            if (shown.window == &window)
                return;
        shownWindows_.push_back({&window, KeyTimes::milliseconds()});
    }

    // Something of `window` is being painted: the gates there that await a paint have one.
    void windowPainted(const QWidget& window) {
        const std::uint32_t now = KeyTimes::milliseconds();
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
    // The windows shown, each with the time of its first paint since it last showed.
    struct ShownWindow {
        QPointer<QWidget> window;
        std::uint32_t at = 0;
    };
    std::vector<ShownWindow> shownWindows_;
    // Keys held back, with the windows they were struck in, while `holds_` is not 0.
    struct HeldKey {
        QPointer<QWindow> window;
        std::unique_ptr<QKeyEvent> event;
    };
    std::vector<HeldKey> held_;
    int holds_ = 0;
    // Counts the holds begun; a limit awaited on an earlier one is void.
    std::uint64_t holdGeneration_ = 0;
    // The Escapes of the learner's last quick gesture of them: the last one's time, the window
    // the first went to, and whether the last was refused.
    struct EscapeGesture {
        std::uint64_t lastAt = 0;
        QPointer<const QWidget> window;
        bool refused = false;
    };
    std::optional<EscapeGesture> escape_;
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
    delete shown.findChild<PressGate*>(gateName, Qt::FindDirectChildrenOnly);
    setObjectName(gateName);
    shown_.installEventFilter(this);
    // Watching the keys from now on.
    Gesture::instance().appeared(*this);
}

bool PressGate::pressKey(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Space || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

void PressGate::holdKeys() {
    Gesture::instance().hold();
}

void PressGate::releaseKeys() {
    Gesture::instance().release();
}

void PressGate::lift(QWidget& control) {
    delete control.findChild<PressGate*>(gateName, Qt::FindDirectChildrenOnly);
}

bool PressGate::titleChangedUnseen() const {
    const auto* button = qobject_cast<const QAbstractButton*>(&shown_);
    return button && seen_ && button->text() != paintedTitle_;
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
    // A button given a new title since its last paint holds what the learner has not seen yet.
    if (titleChangedUnseen())
        changed();
    if (event.type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(event);
        if (key.isAutoRepeat() || Gesture::instance().repeats(key))
            return false;
    }
    const std::uint64_t at = event.timestamp();
    Gesture& gesture = Gesture::instance();
    const Stroke stroke = gesture.strike(shown_, event);
    if (stroke.continues)
        return false;
    // Content the learner has been shown and acted after is no longer new, painted or not: a
    // control scrolled out of view, then brought into view by Tab.
    if (gesture.stood(*this, event))
        return true;
    // A deliberate stroke in a window the learner had been shown before making it is a press on
    // what the focus holds, painted yet or not: the learner knows the way, and a busy program
    // that paints late loses no press.
    if (stroke.deliberate && gesture.windowShownBefore(shown_, at))
        return true;
    if (!seen_)
        return false;
    // Handled after the paint, yet made before it, in a quick gesture of another kind: the
    // application was busy in between.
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
        // nothing the learner acts on, unless they show a button's new title.
        if (titleChangedUnseen()) {
            seen_ = false;
            Gesture::instance().appeared(*this);
        }
        if (!seen_) {
            seen_ = true;
            paintedAt_ = KeyTimes::milliseconds();
            if (const auto* button = qobject_cast<const QAbstractButton*>(&shown_))
                paintedTitle_ = button->text();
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
