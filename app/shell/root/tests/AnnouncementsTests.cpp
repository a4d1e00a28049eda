// What a screen reader is told while a learner takes the first lessons in the main window, over
// the program's own accessibility bus: each new step's instruction once, each verdict once, a
// name or description only when it changes, and, while a lesson is open, the focus only ever on
// a named element (it stays on the primary button while a result is saved).

#include "app/shell/root/tests/CourseWalker.h"
#include "app/testing/AccessibilityBus.h"
#include "app/testing/AccessibilityEvents.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/ui/toolkit/Announcer.h"
#include "app/ui/toolkit/ProgramAccessibility.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QTest>

#include <map>
#include <set>

namespace tonemoor {
namespace {

using testing::AccessibilityBus;
using testing::CourseWalker;
using testing::Program;

constexpr int lessonsTaken = 5;

// "QLabel "name" in its-parent", for a report.
std::string describe(const QObject* object) {
    if (!object)
        return "(gone)";
    std::string text =
        std::string(object->metaObject()->className()) + " \"" + object->objectName().toStdString() + "\"";
    for (const QObject* up = object->parent(); up; up = up->parent())
        if (!up->objectName().isEmpty())
            return text + " in " + up->objectName().toStdString();
    return text;
}

QString withoutSaving(QString text) {
    const QString saving = QString::fromUtf8(" Saving result.");
    if (text.endsWith(saving))
        text.chop(saving.size());
    return text;
}

TEST(Announcements, EachNewInstructionAndVerdictOnceNamesOnlyWhenChangedAndTheFocusAlwaysOnANamedControl) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    // Made first: what it sees is what the program lets through to the bridge.
    testing::ToldChanges told;
    ProgramAccessibility::install();
    AccessibilityBus bus;
    ASSERT_TRUE(bus.ready());
    bus.listen();

    for (const QSize size : {QSize(1280, 860), QSize(760, 520)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        testing::TemporaryFolder data;
        ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
        InMemoryPreferenceStore defaults;
        Program p(data.path(), clock, defaults);
        p.window().resize(size);
        p.window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window()));
        std::vector<QString> said;
        std::size_t announced = 0;
        {
            LiveStatusAnnouncer::of(p.window(), [&](QAccessibleEvent& event) {
                if (event.type() == QAccessible::NameChanged) {
                    said.push_back(event.accessibleInterface()->text(QAccessible::Name));
                    ++announced;
                }
                QAccessible::updateAccessibility(&event);
            });
        }
        CourseWalker walker(p, clock);
        told.repeated.clear();

        // Watched at each settling of the program while a lesson is open.
        std::map<std::string, std::string> instructions; // by step, as the screen shows them
        std::set<std::string> openingSteps;              // shown as the lesson opened
        std::vector<std::string> unnamedFocus;
        std::size_t statusEvents = 0;
        // Each announcement as a screen reader hears it: the notification's name read when the
        // reader comes to the event, after the program's turn is done, not as it was posted.
        std::vector<QString> heard;
        bool opening = false;
        p.afterSettle = [&] {
            if (p.player())
                for (const StepRowContent& row : p.model().player().teaching.stepRows)
                    if (!row.instructions.empty() &&
                        instructions.emplace(row.stepID, row.instructions).second && opening)
                        openingSteps.insert(row.stepID);
            opening = false;
            for (const testing::BusEvent& event : bus.events()) {
                QAccessibleInterface* element =
                    QAccessible::accessibleInterface(event.source.path.section('/', -1).toUInt());
                if (event.kind == "object:property-change:accessible-name" && element &&
                    element->role() == QAccessible::Notification) {
                    ++statusEvents;
                    heard.push_back(element->text(QAccessible::Name));
                }
                if (p.player() && event.kind == "object:state-changed:focused" && event.detail1 == 1 &&
                    (!element || element->text(QAccessible::Name).trimmed().isEmpty()))
                    unnamedFocus.push_back(describe(element ? element->object() : nullptr));
            }
            bus.forgetEvents();
        };

        const auto course = testing::courseOf(p.root().state());
        ASSERT_FALSE(course.empty());
        ASSERT_GE(course.front().keys.size(), static_cast<std::size_t>(lessonsTaken));
        for (int lesson = 0; lesson < lessonsTaken; ++lesson) {
            const std::string key = course.front().keys[static_cast<std::size_t>(lesson)];
            SCOPED_TRACE(key);
            instructions.clear();
            openingSteps.clear();
            said.clear();
            heard.clear();
            opening = true;
            ASSERT_NO_FATAL_FAILURE(walker.openByItsButton(key));
            ASSERT_NO_FATAL_FAILURE(walker.finishLesson());

            // Every step's instruction is said once; those the lesson opened on at most once (the
            // learner reads them with the lesson). As posted and as heard.
            ASSERT_GT(instructions.size(), openingSteps.size()) << "no step came after the first";
            for (const auto& [how, announcements] :
                 {std::pair{"posted", &said}, std::pair{"heard", &heard}}) {
                SCOPED_TRACE(how);
                std::set<QString> instructionAnnouncements;
                for (const auto& [step, text] : instructions) {
                    std::vector<QString> saying;
                    for (const QString& announcement : *announcements)
                        if (announcement.contains(QString::fromStdString(text)))
                            saying.push_back(announcement);
                    instructionAnnouncements.insert(saying.begin(), saying.end());
                    if (openingSteps.contains(step))
                        EXPECT_LE(saying.size(), 1u) << step;
                    else
                        EXPECT_EQ(saying.size(), 1u) << step << ": " << text;
                }
                // Each verdict once: a save starting or ending alone says nothing again. A new
                // step makes its action news again, though it has the last step's name.
                QString lastVerdict;
                for (const QString& announcement : *announcements) {
                    if (instructionAnnouncements.contains(announcement)) {
                        lastVerdict.clear();
                        continue;
                    }
                    EXPECT_NE(withoutSaving(announcement), lastVerdict)
                        << "said again: " << announcement.toStdString();
                    lastVerdict = withoutSaving(announcement);
                }
            }
            p.click(p.player()->findChild<QAbstractButton*>("workspace-close"));
        }
        // Over the real bus, each announcement as a change of a notification's name.
        EXPECT_GT(announced, 0u);
        EXPECT_EQ(statusEvents, announced);
        // The announcer's notifications say the same words again when they are news again.
        for (const std::string& repeat : told.repeated)
            if (repeat.find("\"accessibility-announcer\"") == std::string::npos)
                ADD_FAILURE() << "told again unchanged: " << repeat;
        for (const std::string& focus : unnamedFocus)
            ADD_FAILURE() << "the focus went to an unnamed element in a lesson: " << focus;
        p.afterSettle = nullptr;
    }
}

} // namespace
} // namespace tonemoor
