#include "app/learn/LearnPageModels.h"

#include "app/learn/tests/LearnFixtures.h"
#include "core/base/ManualClock.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace learn_fixture;
using namespace std::chrono_literals;

const std::string course = "a50.course";

// A fluent skill whose refresh falls due half a minute after the test starts.
struct RefreshFixture {
    RefreshFixture() {
        InstalledContentPack& installed =
            library.add(pack(course, {skill("s1")}, {world("world_01", "First notes", {"l1"}, {"s1"})},
                             {lesson("l1", "Middle C", {"s1"})}));
        installed.pack.skills[0].refreshAfterDays = 1;
        library.clear(course, "s1", "l1", day(90));
    }

    std::function<LearnSources()> sources() {
        return [this] {
            ++builds;
            return library.sources(clock.now());
        };
    }

    Library library;
    ManualClock clock{1'000'000'000, day(91).advanced(-30)};
    int builds = 0;
};

bool refreshSuggested(const PracticePage& page) {
    return !page.sections.empty() && !page.sections[0].suggestions.empty() &&
           page.sections[0].suggestions[0].symbol == "arrow.clockwise.circle";
}

TEST(LearnPageModels, APageIsBuiltWhenShownWhenItsInputsChangeAndOnceAMinuteWhileShown) {
    RefreshFixture fixture;
    PracticePageModel model(
        fixture.sources(), [] { return PracticeInputs{}; }, &fixture.clock);
    QSignalSpy changed(&model, &ViewModel::changed);

    // Hidden, a change of the inputs waits for the page to be shown.
    model.inputsChanged();
    EXPECT_EQ(fixture.builds, 0);
    model.setShown(true);
    EXPECT_EQ(fixture.builds, 1);
    EXPECT_FALSE(refreshSuggested(model.page()));
    EXPECT_EQ(model.page().record, "Learning record · 100 XP · 1 of 1 skills ready");

    // Several rebuilds in one turn of the event loop reach the widget as one change.
    model.inputsChanged();
    EXPECT_EQ(fixture.builds, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);

    // The minute passes the refresh date.
    fixture.clock.advance(LearnPageModel::refreshInterval);
    EXPECT_EQ(fixture.builds, 3);
    EXPECT_TRUE(refreshSuggested(model.page()));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2);

    // A rebuild that changes nothing tells nobody.
    fixture.clock.advance(LearnPageModel::refreshInterval);
    EXPECT_EQ(fixture.builds, 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2);

    // Hidden, neither the minute nor the inputs rebuild it.
    model.setShown(false);
    fixture.clock.advance(10min);
    model.inputsChanged();
    EXPECT_EQ(fixture.builds, 4);
    EXPECT_EQ(fixture.clock.pendingCalls(), 0u);
    model.setShown(true);
    EXPECT_EQ(fixture.builds, 5);
    // One minute call at a time, however often it was rebuilt.
    model.inputsChanged();
    model.inputsChanged();
    EXPECT_EQ(fixture.clock.pendingCalls(), 1u);
}

TEST(LearnPageModels, TheJourneyAsksForOtherVersionsAgainOnlyWhenTheCheckpointsChanged) {
    RefreshFixture fixture;
    int otherAsks = 0;
    LessonCheckpointCache::Probes probes{
        [](const std::string&, const LessonDefinition&, const std::string&) { return LessonCheckpoint{}; },
        [&](const std::string&, const std::string&, const std::string&) -> std::optional<std::string> {
            ++otherAsks;
            return "0.9.0";
        },
    };
    JourneyPageModel model(
        fixture.sources(),
        [] {
            JourneyInputs inputs;
            inputs.selectedWorldKey = "a50.course:world_01";
            return inputs;
        },
        probes, &fixture.clock);
    model.setShown(true);
    model.inputsChanged();
    fixture.clock.advance(LearnPageModel::refreshInterval);
    EXPECT_EQ(fixture.builds, 3);
    EXPECT_EQ(otherAsks, 1);
    ASSERT_TRUE(model.page().sections.at(0).detail->lessons.at(0).previousRun);
    EXPECT_EQ(model.page().sections.at(0).detail->lessons.at(0).previousRun->title,
              "Resume previous version (0.9.0)");
    model.checkpointsChanged();
    EXPECT_EQ(otherAsks, 2);
}

} // namespace
} // namespace tonemoor
