// Controls behind a sheet, and disabled ones, as a screen reader meets them over the
// accessibility bus on a real display: every kind of control the screens use refuses the
// bus's actions and its text and value changes, and takes them again once within reach.

#include "app/ui/toolkit/CoveredControls.h"

#include "app/testing/AccessibilityBus.h"
#include "app/testing/EventLoop.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/ui/toolkit/ProgramAccessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tonemoor {
namespace {

using testing::AccessibilityBus;
using testing::runEventsUntil;

// A window of the controls the screens build from, each at its first value.
class Controls {
public:
    Controls() {
        ProgramAccessibility::install();
        window.setObjectName("window");
        auto* layout = new QVBoxLayout(&window);
        part = new QComboBox(&window);
        part->setAccessibleName("Part");
        part->addItems({"Ignore", "Main part", "A50 support"});
        search = new QLineEdit(&window);
        search->setAccessibleName("Search");
        split = new QSpinBox(&window);
        split->setAccessibleName("Split point");
        split->setRange(0, 127);
        volume = new QSlider(Qt::Horizontal, &window);
        volume->setAccessibleName("Volume");
        volume->setRange(0, 100);
        loop = new QCheckBox("Loop", &window);
        left = new QRadioButton("Left hand", &window);
        right = new QRadioButton("Right hand", &window);
        left->setChecked(true);
        // A segmented picker: checkable buttons of which one is down.
        journey = segment("Journey");
        practice = segment("Practice");
        journey->setChecked(true);
        press = new QPushButton("Start", &window);
        QObject::connect(press, &QPushButton::clicked, [this] { ++presses; });
        for (QWidget* control : std::initializer_list<QWidget*>{part, search, split, volume, loop, left,
                                                                right, journey, practice, press})
            layout->addWidget(control);
        window.resize(400, 500);
        window.show();
        runEventsUntil([this] { return window.isVisible(); });
    }

    QToolButton* segment(const QString& title) {
        auto* button = new QToolButton(&window);
        button->setText(title);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        return button;
    }

    // A sheet over the window, as the screens present one.
    void cover() {
        sheet = std::make_unique<QDialog>(&window);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->resize(200, 100);
        sheet->open();
        runEventsUntil([this] { return sheet->isVisible(); });
    }

    QWidget window;
    QComboBox* part;
    QLineEdit* search;
    QSpinBox* split;
    QSlider* volume;
    QCheckBox* loop;
    QRadioButton* left;
    QRadioButton* right;
    QToolButton* journey;
    QToolButton* practice;
    QPushButton* press;
    int presses = 0;
    std::unique_ptr<QDialog> sheet;
};

// What a screen reader tries on a control, and whether the control took it.
struct Attempt {
    const char* what;
    std::function<::testing::AssertionResult(AccessibilityBus&, Controls&)> make;
    std::function<bool(Controls&)> taken;
};

// Makes the attempt and lets it land: a press lets its button go a moment later.
::testing::AssertionResult make(const Attempt& attempt, AccessibilityBus& bus, Controls& controls) {
    const ::testing::AssertionResult made = attempt.make(bus, controls);
    runEventsUntil([&] { return !controls.press->isDown(); });
    return made;
}

QAccessibleInterface* listItem(QComboBox& box, int row) {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box.view());
    return list ? list->child(row) : nullptr;
}

const Attempt attempts[] = {
    {"a picker's list opened",
     [](AccessibilityBus& bus, Controls& c) { return bus.act(*c.part, "ShowMenu"); },
     [](Controls& c) { return c.part->view()->isVisible(); }},
    {"a picker's item chosen",
     [](AccessibilityBus& bus, Controls& c) {
         QAccessibleInterface* item = listItem(*c.part, 1);
         if (item == nullptr)
             return ::testing::AssertionFailure() << "the picker's list has no second item";
         return bus.act(*item, "Toggle");
     },
     [](Controls& c) { return c.part->currentIndex() != 0; }},
    {"a field's text replaced",
     [](AccessibilityBus& bus, Controls& c) { return bus.setText(*c.search, "piano"); },
     [](Controls& c) { return !c.search->text().isEmpty(); }},
    {"text typed into a field",
     [](AccessibilityBus& bus, Controls& c) { return bus.insertText(*c.search, 0, "p"); },
     [](Controls& c) { return !c.search->text().isEmpty(); }},
    {"a spin box's value set", [](AccessibilityBus& bus, Controls& c) { return bus.setValue(*c.split, 60); },
     [](Controls& c) { return c.split->value() != 0; }},
    {"a spin box stepped up",
     [](AccessibilityBus& bus, Controls& c) { return bus.act(*c.split, "Increase"); },
     [](Controls& c) { return c.split->value() != 0; }},
    {"a slider's value set", [](AccessibilityBus& bus, Controls& c) { return bus.setValue(*c.volume, 40); },
     [](Controls& c) { return c.volume->value() != 0; }},
    {"a slider stepped up", [](AccessibilityBus& bus, Controls& c) { return bus.act(*c.volume, "Increase"); },
     [](Controls& c) { return c.volume->value() != 0; }},
    {"a check box toggled", [](AccessibilityBus& bus, Controls& c) { return bus.act(*c.loop, "Toggle"); },
     [](Controls& c) { return c.loop->isChecked(); }},
    {"a radio button chosen", [](AccessibilityBus& bus, Controls& c) { return bus.act(*c.right, "Toggle"); },
     [](Controls& c) { return c.right->isChecked(); }},
    {"a segment chosen", [](AccessibilityBus& bus, Controls& c) { return bus.act(*c.practice, "Toggle"); },
     [](Controls& c) { return c.practice->isChecked(); }},
    {"a button pressed", [](AccessibilityBus& bus, Controls& c) { return bus.act(*c.press, "Press"); },
     [](Controls& c) { return c.presses > 0; }},
};

TEST(CoveredControls, ControlsBehindASheetOrDisabledRefuseTheAccessibilityBusAndTakeItWithinReach) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    AccessibilityBus bus;
    ASSERT_TRUE(bus.ready());
    struct Reach {
        const char* what;
        std::function<void(Controls&)> put;
    };
    const Reach outOfReach[] = {
        {"behind a sheet", [](Controls& c) { c.cover(); }},
        {"disabled", [](Controls& c) { c.window.setEnabled(false); }},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.what);
        for (const Reach& reach : outOfReach) {
            SCOPED_TRACE(reach.what);
            Controls controls;
            reach.put(controls);
            // Refused, or not offered at all: either way the control stays as it was.
            (void)make(attempt, bus, controls);
            EXPECT_FALSE(attempt.taken(controls));
        }
        // The same call reaches a control within reach: the refusals above are the control's.
        Controls controls;
        ASSERT_TRUE(make(attempt, bus, controls));
        EXPECT_TRUE(attempt.taken(controls));
    }
}

TEST(CoveredControls, APopupOpenWhenASheetArrivesCloses) {
    if (!testing::onVirtualDisplay())
        return;
    Controls controls;
    // A picker's list, and a popover opened from a button.
    controls.part->showPopup();
    auto* popover = new QFrame(controls.press, Qt::Popup);
    popover->resize(120, 80);
    popover->show();
    runEventsUntil([&] { return controls.part->view()->isVisible() && popover->isVisible(); });
    controls.cover();
    EXPECT_FALSE(controls.part->view()->isVisible());
    EXPECT_FALSE(popover->isVisible());
    EXPECT_TRUE(controls.sheet->isVisible());
}

} // namespace
} // namespace tonemoor
