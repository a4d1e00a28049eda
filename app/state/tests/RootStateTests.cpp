#include "app/state/RootState.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace tonemoor {
namespace {

// Runs what the event loop has queued, as one turn of it would.
void nextTurn() {
    QCoreApplication::sendPostedEvents();
}

TEST(RootState, ThePublishesOfOneTurnAreHeardOnceOnTheNext) {
    RootState state;
    QSignalSpy spy(&state, &RootState::changed);
    state.selection = Destination::pieces;
    state.publish();
    state.showingProgramme = true;
    state.publish();
    EXPECT_EQ(spy.count(), 0) << "nothing before the loop turns";
    EXPECT_TRUE(state.changePending());
    nextTurn();
    nextTurn();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(state.changePending());

    // A listener that publishes in turn is heard on the turn after, not within its own call.
    int heard = 0;
    QObject::connect(&state, &RootState::changed, [&] {
        if (++heard == 1)
            state.publish();
    });
    state.publish();
    nextTurn();
    EXPECT_EQ(heard, 1);
    nextTurn();
    EXPECT_EQ(heard, 2);
}

TEST(RootState, DeliveringAtOnceLeavesNothingForTheNextTurnAndAStateGoneFirstIsNotCalled) {
    RootState state;
    QSignalSpy spy(&state, &RootState::changed);
    state.publish();
    state.deliverPendingChange();
    EXPECT_EQ(spy.count(), 1);
    nextTurn();
    state.deliverPendingChange(); // nothing due: nothing said
    EXPECT_EQ(spy.count(), 1);

    auto gone = std::make_unique<RootState>();
    gone->publish();
    gone.reset();
    nextTurn(); // the queued delivery went with the state
}

} // namespace
} // namespace tonemoor
