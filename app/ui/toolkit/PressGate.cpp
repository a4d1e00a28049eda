#include "app/ui/toolkit/PressGate.h"

#include "core/base/SystemClock.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

#include <optional>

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

// The learner's last press on any gated control. The next press may continue it on another
// control: the one under the pointer, or with the focus, may be the next lesson's by then.
class Gesture final : public QObject {
public:
    explicit Gesture(QObject* parent) : QObject(parent) {
        setObjectName("press-gesture");
        parent->installEventFilter(this);
    }
    std::optional<std::uint64_t> lastPress;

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

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            const auto* release = static_cast<const QKeyEvent*>(event);
            lastRelease = Release{release->key(), release->timestamp()};
        }
        return false;
    }

private:
    struct Release {
        int key = 0;
        std::uint64_t at = 0;
    };
    std::optional<Release> lastRelease;
};

// The keys that press a focused button.
bool pressKey(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Space || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

constexpr const char* gateName = "press-gate";

} // namespace

PressGate::PressGate(QWidget& shown) : QObject(&shown), shown_(shown) {
    setObjectName(gateName);
    shown_.installEventFilter(this);
    // Watching the keys from now on.
    Gesture::instance();
}

bool PressGate::admits(QWidget& control, const QInputEvent& event) {
    auto* gate = control.findChild<PressGate*>(gateName, Qt::FindDirectChildrenOnly);
    if (!gate)
        return true;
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
    shown_.update();
}

bool PressGate::takes(const QInputEvent& event) {
    if (event.type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(event);
        if (key.isAutoRepeat() || Gesture::instance().repeats(key))
            return false;
    }
    const std::uint64_t at = event.timestamp();
    bool continued = event.type() == QEvent::MouseButtonDblClick;
    if (at != 0) {
        std::optional<std::uint64_t>& last = Gesture::instance().lastPress;
        if (last) {
            const std::int32_t gap = since(*last, at);
            continued =
                continued || (gap >= 0 && gap < QGuiApplication::styleHints()->mouseDoubleClickInterval());
        }
        last = at;
    }
    if (continued || !seen_)
        return false;
    // Handled after the paint, yet made before it: the application was busy in between.
    if (at != 0) {
        const std::int32_t age = since(at, monotonicMilliseconds());
        if (age >= -clockSlack && age <= longestWait && since(at, paintedAt_) > 0)
            return false;
    }
    return true;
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
