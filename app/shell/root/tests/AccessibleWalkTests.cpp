// Every screen walked with the keyboard as a screen reader user walks it, over the real
// accessibility bus: every control the focus reaches has a name and a role a screen reader can
// say, a control with a value reads what the screen shows, and a change made from the keyboard
// is told once, without the control's name told again.

#include "app/shell/root/tests/ProgramScreens.h"
#include "app/testing/AccessibilityBus.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/EventLoop.h"
#include "app/testing/FocusWalk.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/toolkit/ProgramAccessibility.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QPointer>
#include <QStyleHints>
#include <QTest>

#include <algorithm>
#include <set>

namespace tonemoor {
namespace {

using testing::AccessibilityBus;
using testing::BusElement;
using testing::Program;
namespace KeySym = testing::KeySym;

// Roles that tell a screen reader user nothing of what a control does.
const std::set<QString> unsayableRoles = {"", "unknown", "invalid", "filler", "panel", "redundant object"};

// How a control with a value shows it to assistive technology, and the keys that change it and
// change it back.
struct ValueKind {
    // A key that changes the value and the event that tells it; then the same to change it back.
    // None for a picker with one choice, which has no other value to take.
    std::vector<std::pair<std::uint32_t, QString>> keys;
};

// The keys go first towards the end of the range the control does not stand at, so that each of
// them changes the value.
ValueKind awayFromTheEnd(std::uint32_t towardsMaximum, std::uint32_t towardsMinimum, const QString& event,
                         bool atMaximum) {
    if (atMaximum)
        std::swap(towardsMaximum, towardsMinimum);
    return ValueKind{{{towardsMaximum, event}, {towardsMinimum, event}}};
}

std::optional<ValueKind> valueKind(QWidget& control) {
    const QString choice = "object:text-changed:insert";
    const QString value = "object:property-change:accessible-value";
    const QString checked = "object:state-changed:checked";
    if (auto* box = qobject_cast<QComboBox*>(&control); box && box->count() < 2)
        return ValueKind{};
    if (auto* box = qobject_cast<QComboBox*>(&control))
        return awayFromTheEnd(KeySym::down, KeySym::up, choice, box->currentIndex() == box->count() - 1);
    if (auto* slider = qobject_cast<QAbstractSlider*>(&control))
        return awayFromTheEnd(KeySym::right, KeySym::left, value, slider->value() == slider->maximum());
    // A spin box steps on Up and Down; Left and Right only move its text cursor.
    if (auto* spin = qobject_cast<QSpinBox*>(&control))
        return awayFromTheEnd(KeySym::up, KeySym::down, value, spin->value() == spin->maximum());
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(&control))
        return awayFromTheEnd(KeySym::up, KeySym::down, value, spin->value() == spin->maximum());
    if (qobject_cast<QAbstractSpinBox*>(&control))
        return ValueKind{{{KeySym::up, value}, {KeySym::down, value}}};
    if (qobject_cast<QLineEdit*>(&control))
        return ValueKind{{{KeySym::letter('a'), choice}, {0xff08 /* BackSpace */, "object:text-changed:delete"}}};
    if (qobject_cast<QCheckBox*>(&control))
        return ValueKind{{{KeySym::space, checked}, {KeySym::space, checked}}};
    return std::nullopt;
}

// What the screen shows of the control's value, as text.
QString shownValue(QWidget& control) {
    if (auto* box = qobject_cast<QComboBox*>(&control))
        return box->currentText();
    if (auto* field = qobject_cast<QLineEdit*>(&control))
        return field->text();
    if (auto* spin = qobject_cast<QSpinBox*>(&control))
        return QString::number(spin->value());
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(&control))
        return QString::number(spin->value());
    if (auto* check = qobject_cast<QAbstractButton*>(&control))
        return check->isChecked() ? "checked" : "unchecked";
    // A slider with a figure beside it shows that figure's number, else where its handle stands.
    if (const auto* figure = control.window()->findChild<QLabel*>(control.objectName() + "-value")) {
        const QRegularExpressionMatch number = QRegularExpression(R"(-?\d+(\.\d+)?)").match(figure->text());
        return number.hasMatch() ? QString::number(number.captured().toDouble()) : figure->text();
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(&control))
        return "handle at " + QString::number(slider->value());
    return {};
}

class AccessibleWalk : public ::testing::TestWithParam<testing::Screen> {
protected:
    void SetUp() override {
        if (!testing::onVirtualDisplayWithAccessibilityBus()) {
            ran_ = false;
            return;
        }
        // As the program installs them.
        ProgramAccessibility::install();
        Appearance::applyLight(*qApp);
        input = std::make_unique<testing::DesktopInput>();
        bus = std::make_unique<AccessibilityBus>();
        ASSERT_TRUE(bus->ready());
        bus->listen();
        program = std::make_unique<Program>(data.path(), clock, defaults);
        program->window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&program->window()));
    }

    // Every key the desktop has sent reached its widget, and what it started is done.
    void settle() {
        bus->waitForKeys();
        program->settle();
    }

    // A deliberate stroke, as a person makes it: after the double-click interval, so that it is
    // no part of the gesture of the stroke before it.
    void strike(QWidget& at, std::uint32_t key) {
        input->key(key, 0, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        input->deliver(*at.window()->windowHandle());
        settle();
    }

    std::size_t sent(const BusElement& element, const QString& kind) {
        const auto& events = bus->events();
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const testing::BusEvent& e) {
            return e.source == element && e.kind == kind;
        }));
    }

    // What a screen reader reads of the control's value, in the terms of shownValue.
    QString readValue(QWidget& control, const BusElement& element) {
        if (qobject_cast<QComboBox*>(&control) || qobject_cast<QLineEdit*>(&control))
            return bus->text(element).value_or("(no text)");
        if (qobject_cast<QAbstractSpinBox*>(&control) || qobject_cast<QAbstractSlider*>(&control)) {
            const std::optional<testing::BusValue> value = bus->value(element);
            if (!value)
                return "(no value)";
            // Where the handle of a slider without a figure stands reads in the slider's own terms.
            return shownValue(control).startsWith("handle at ") ? shownValue(control)
                                                                : QString::number(value->current);
        }
        if (qobject_cast<QAbstractButton*>(&control))
            return bus->has(element, 4 /* checked */) ? "checked" : "unchecked";
        return shownValue(control);
    }

    bool ran_ = true;
    testing::TemporaryFolder data;
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
    std::unique_ptr<testing::DesktopInput> input;
    std::unique_ptr<AccessibilityBus> bus;
    std::unique_ptr<Program> program;
};

TEST_P(AccessibleWalk, EveryStopHasANameAndARoleReadsItsValueAndTellsAChangeOnce) {
    if (!ran_)
        return;
    const testing::Screen& screen = GetParam();
    Program& p = *program;
    QWidget* window = screen.show(p, data.path());
    ASSERT_NE(window, nullptr) << "the screen is there";
    window->activateWindow();
    ASSERT_TRUE(window->windowType() == Qt::Popup || QTest::qWaitForWindowActive(window));
    settle();
    const std::vector<testing::FocusStop> stops = testing::walkFocusChain(*window, *input, [this] { settle(); });
    ASSERT_FALSE(stops.empty());

    for (const testing::FocusStop& stop : stops) {
        if (!stop.control)
            continue;
        const BusElement element = AccessibilityBus::elementOf(*stop.control);
        EXPECT_FALSE(bus->name(element).trimmed().isEmpty()) << stop.what << " has no name";
        const QString role = bus->roleName(element);
        EXPECT_EQ(unsayableRoles.count(role), 0u) << stop.what << " reads as \"" << role.toStdString() << "\"";
        if (valueKind(*stop.control)) {
            EXPECT_EQ(readValue(*stop.control, element), shownValue(*stop.control))
                << stop.what << " reads another value than it shows";
        }
    }

    // Each value changed from the keyboard and back, from the last, as a change may take away
    // the controls after it (a part's role, its hand).
    for (auto stop = stops.rbegin(); stop != stops.rend(); ++stop) {
        QPointer<QWidget> control = stop->control;
        const std::optional<ValueKind> kind = control ? valueKind(*control) : std::nullopt;
        if (!kind || kind->keys.empty() || !control->isVisible() || !control->isEnabled())
            continue;
        SCOPED_TRACE(stop->what);
        const BusElement element = AccessibilityBus::elementOf(*control);
        control->setFocus(Qt::TabFocusReason);
        settle();
        if (!control || !control->hasFocus())
            continue;
        const QString original = shownValue(*control);
        for (const auto& [key, event] : kind->keys) {
            const QString before = shownValue(*control);
            bus->forgetEvents();
            strike(*control, key);
            // Under load the bridge may hand the key on after its registry's answer timed out, once
            // the keys it held seem delivered: the change is waited for. Only a key that does
            // nothing waits out the hang's limit.
            testing::runEventsUntil([&] { return !control || shownValue(*control) != before; });
            if (!control)
                break;
            if (shownValue(*control) == before) {
                ADD_FAILURE() << "key " << key << " does nothing: it shows " << before.toStdString();
                break;
            }
            // The bridge may tell the change after the key has been handled.
            testing::runEventsUntil([&] { return sent(element, event) > 0; });
            EXPECT_EQ(sent(element, event), 1u) << event.toStdString() << " after " << key;
            EXPECT_EQ(sent(element, "object:property-change:accessible-name"), 0u) << "its name told again";
            EXPECT_EQ(readValue(*control, element), shownValue(*control));
        }
        if (control) {
            EXPECT_EQ(shownValue(*control), original) << "the keys do not bring back the value";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, AccessibleWalk, ::testing::ValuesIn(testing::programScreens()),
                         [](const ::testing::TestParamInfo<testing::Screen>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace tonemoor
