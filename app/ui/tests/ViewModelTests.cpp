/*
 * Checks what a view model promises about changed(): however many fields change, listeners hear it
 * once, when the event loop next turns. A small model drives the base class, a spy or a lambda
 * counts what is heard, and nextTurn() stands in for the loop, so each test decides exactly when a
 * queued delivery may arrive.
 */
#include "app/ui/toolkit/ViewModel.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tonemoor {
namespace {

// A model of two fields, as a screen's model would hold them.
class CounterModel final : public ViewModel {
public:
    void setTitle(QString title) { assign(title_, std::move(title)); }
    void setCount(int count) { assign(count_, count); }
    void touch() { markChanged(); }

private:
    QString title_;
    int count_ = 0;
};

// Runs what the event loop has queued, as one turn of it would.
void nextTurn() {
    // No test here starts a loop, so a queued delivery arrives only through this call.
    QCoreApplication::sendPostedEvents();
}

TEST(ViewModel, EachBurstOfChangesGivesExactlyOneChangedOnTheNextTurn) {
    CounterModel model;
    QSignalSpy spy(&model, &ViewModel::changed);
    struct Case {
        const char* what;
        std::function<void(CounterModel&)> burst;
        int heard;
    };
    const std::vector<Case> cases{
        {"one field", [](CounterModel& m) { m.setCount(1); }, 1},
        {"many changes of two fields", [](CounterModel& m) {
             for (int i = 2; i < 50; ++i)
                 m.setCount(i);
             m.setTitle("Listen");
         }, 1},
        {"values as they already are", [](CounterModel& m) {
             // One model goes through the cases in order: the count is still 49 and the title
             // "Listen" from the case before, so assigning them again is no change.
             m.setCount(49);
             m.setTitle("Listen");
         }, 0},
        {"a change and its undoing", [](CounterModel& m) {
             m.setCount(7);
             // The count is back at what was last told, yet one changed is due: a new value is
             // compared with the current one, not with the last one heard.
             m.setCount(49);
         }, 1},
        {"a change marked by hand", [](CounterModel& m) { m.touch(); }, 1},
    };
    for (const auto& c : cases) {
        spy.clear();
        c.burst(model);
        EXPECT_EQ(spy.count(), 0) << c.what << ": nothing before the loop turns";
        nextTurn();
        // The second turn would bring out a delivery that was wrongly queued twice.
        nextTurn();
        EXPECT_EQ(spy.count(), c.heard) << c.what;
        EXPECT_FALSE(model.changePending()) << c.what;
    }
}

TEST(ViewModel, AChangeMadeWhileDeliveringComesOnTheTurnAfter) {
    CounterModel model;
    int heard = 0;
    QObject::connect(&model, &ViewModel::changed, [&] {
        if (++heard == 1)
            model.setCount(2); // a listener that changes the model in turn
    });
    model.setCount(1);
    nextTurn();
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(model.changePending());
    nextTurn();
    EXPECT_EQ(heard, 2);
}

TEST(ViewModel, DeliveringAtOnceLeavesNothingForTheNextTurn) {
    CounterModel model;
    QSignalSpy spy(&model, &ViewModel::changed);
    model.setCount(1);
    model.deliverPendingChange();
    EXPECT_EQ(spy.count(), 1);
    nextTurn();
    EXPECT_EQ(spy.count(), 1);
    model.deliverPendingChange(); // nothing due: nothing said
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
} // namespace tonemoor
