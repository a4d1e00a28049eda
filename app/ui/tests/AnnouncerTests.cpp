#include "app/testing/ScopedVariable.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/AccessibleLook.h"
#include "app/ui/toolkit/Announcer.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace tonemoor {
namespace {

using Priority = AnnouncementPriority;

// What assistive technology would hear from the application while a test runs.
struct HeardEvent {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
    bool operator==(const HeardEvent&) const = default;
};

// Listens as a screen reader would: each event with what the element says at that moment.
struct Listener {
    std::vector<HeardEvent> events;
    LiveStatusAnnouncer::Post post() {
        return [this](QAccessibleEvent& event) {
            QAccessibleInterface* element = event.accessibleInterface();
            ASSERT_NE(element, nullptr);
            events.push_back({event.type(), element->role(), element->text(QAccessible::Name)});
        };
    }
};

TEST(LiveStatusAnnouncer, EachAnnouncementIsANotificationOfItsOwnThatShowsWithItsWords) {
    QWidget window;
    window.resize(300, 200);
    window.show();
    Listener listening;
    LiveStatusAnnouncer announcer(window, listening.post());
    EXPECT_EQ(announcer.statusElement(), nullptr) << "nothing to say yet";

    // A reader may come to an announcement after the next one is made: each keeps its words.
    std::vector<QWidget*> elements;
    for (const char* text : {"Listen. ", "Listen. ", "", "Saving failed."}) {
        announcer.announce(text, *text == 'S' ? Priority::urgent : Priority::polite);
        if (*text && (elements.empty() || elements.back() != announcer.statusElement()))
            elements.push_back(announcer.statusElement());
    }
    ASSERT_EQ(elements.size(), 3u) << "said again, heard again; nothing to say, nothing said";
    for (QWidget* status : elements) {
        EXPECT_EQ(status->parentWidget(), &window);
        EXPECT_TRUE(status->isVisible()) << "hidden elements are not read";
        EXPECT_TRUE(status->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(status->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(status)->role(), QAccessible::Notification);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(elements[0])->text(QAccessible::Name), "Listen. ");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(elements[2])->text(QAccessible::Name), "Saving failed.");
    // A new element tells that it shows by being shown; the name comes first for a reader that
    // keeps names.
    const auto named = [](const char* text) {
        return HeardEvent{QAccessible::NameChanged, QAccessible::Notification, text};
    };
    EXPECT_EQ(listening.events, (std::vector<HeardEvent>{named("Listen. "), named("Listen. "), named("Saving failed."),
                                                         {QAccessible::Alert, QAccessible::Notification, "Saving failed."}}));

    // Past the few kept, the oldest element is used again and tells that it shows once more.
    for (int i = 0; i < 5; ++i)
        announcer.announce("Try again.");
    listening.events.clear();
    announcer.announce("Lesson complete.");
    EXPECT_EQ(announcer.statusElement(), elements[0]);
    EXPECT_EQ(listening.events,
              (std::vector<HeardEvent>{named("Lesson complete."),
                                       {QAccessible::ObjectShow, QAccessible::Notification, "Lesson complete."}}));
}

// A screen reader speaks an announcement made inside a sheet with the whole sheet before it,
// every label of it: a view in a sheet over the program's window, or in a sheet over that one,
// announces through the program's window, as its other screens do.
TEST(LiveStatusAnnouncer, AViewInASheetAnnouncesThroughTheProgramsWindow) {
    QWidget window;
    auto* sheet = new QWidget(&window, Qt::Dialog);
    auto* prompt = new QWidget(sheet, Qt::Dialog);
    auto* view = new QWidget(prompt);
    Announcer& program = LiveStatusAnnouncer::of(window);
    EXPECT_EQ(&LiveStatusAnnouncer::of(*sheet), &program);
    EXPECT_EQ(&LiveStatusAnnouncer::of(*view), &program);
    LiveStatusAnnouncer::of(*view).announce("All shown notes found.");
    const QWidget* status = static_cast<LiveStatusAnnouncer&>(program).statusElement();
    ASSERT_NE(status, nullptr) << "said elsewhere";
    EXPECT_EQ(status->parentWidget(), &window);
}

TEST(LiveStatusAnnouncer, AnnouncingAfterTheWindowIsGoneDoesNothing) {
    auto window = std::make_unique<QWidget>();
    LiveStatusAnnouncer announcer(*window);
    window.reset();
    EXPECT_EQ(announcer.statusElement(), nullptr);
    announcer.announce("Try. ");
}

TEST(RecordingAnnouncer, KeepsEveryAnnouncementInOrderWithItsPriority) {
    RecordingAnnouncer announcer;
    Announcer& asScreensSeeIt = announcer;
    asScreensSeeIt.announce("Try. ");
    asScreensSeeIt.announce("Listen. ", Priority::urgent);
    EXPECT_EQ(announcer.announcements,
              (std::vector<RecordingAnnouncer::Announcement>{{"Try. ", Priority::polite},
                                                             {"Listen. ", Priority::urgent}}));
}

TEST(AccessibilityPreferences, EachPreferenceSignalsOnceWhenItChangesAndNeverOtherwise) {
    AccessibilityPreferences preferences;
    QSignalSpy spy(&preferences, &AccessibilityPreferences::changed);
    EXPECT_FALSE(preferences.reducedMotion());
    EXPECT_FALSE(preferences.increasedContrast());
    preferences.setReducedMotion(false);
    preferences.setIncreasedContrast(false);
    EXPECT_EQ(spy.count(), 0);
    preferences.setReducedMotion(true);
    preferences.setReducedMotion(true);
    preferences.setIncreasedContrast(true);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(preferences.reducedMotion());
    EXPECT_TRUE(preferences.increasedContrast());
}

TEST(AccessibilityPreferences, TheEnvironmentOverridesTheDesktopForScreenshots) {
    struct Case {
        const char* motion;
        const char* contrast;
        bool reduced;
        bool increased;
    };
    for (const Case& c : std::vector<Case>{{"1", "1", true, true}, {"1", "0", true, false}, {"0", "1", false, true}}) {
        const testing::ScopedVariable motion("TONEMOOR_REDUCED_MOTION", c.motion);
        const testing::ScopedVariable contrast("TONEMOOR_INCREASED_CONTRAST", c.contrast);
        AccessibilityPreferences preferences;
        preferences.setReducedMotion(!c.reduced);
        preferences.followDesktop();
        EXPECT_EQ(preferences.reducedMotion(), c.reduced) << c.motion << c.contrast;
        EXPECT_EQ(preferences.increasedContrast(), c.increased) << c.motion << c.contrast;
    }
}

TEST(AccessibleLook, TheKitsOutlinesFollowIncreasedContrastAsItChanges) {
    AccessibilityPreferences preferences;
    preferences.setIncreasedContrast(true);
    AccessibleLook::follow(preferences);
    EXPECT_EQ(A50Surface::outlineColour(), A50Visual::secondaryInk());
    EXPECT_EQ(A50Surface::outlineWidth(), 1.5);
    preferences.setIncreasedContrast(false);
    EXPECT_EQ(A50Surface::outlineColour(), A50Visual::hairline());
    EXPECT_FALSE(A50Visual::increasedContrast());
}

} // namespace
} // namespace tonemoor
