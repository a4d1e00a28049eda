/*
 * Checks a collapsible group alone and inside a view refreshed by a model. A new value in
 * ResultModel leads to its changed signal, on which ResultView rewrites its one label and leaves
 * the group alone, so the expanded state and the keyboard focus can survive. The tests deliver
 * posted events after each change before they read the label.
 */
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/ViewModel.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

// A result model whose details text changes with every take.
class ResultModel final : public ViewModel {
public:
    // arg() replaces only the %1, and the last percent sign stays: 75 gives "Notes matched: 75%".
    void setMatched(int percent) { assign(details_, QStringLiteral("Notes matched: %1%").arg(percent)); }
    const QString& details() const { return details_; }

private:
    QString details_;
};

// Its widget: a "Details" disclosure whose text is refreshed in place.
class ResultView final : public QWidget {
public:
    explicit ResultView(ResultModel& model) : model_(model), details_(new Disclosure("Details", this)) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(details_);
        details_->setContent(text_ = new QLabel);
        // With this view as the context object the connection ends when the view is destroyed. The
        // label stays empty until the first change, as nothing copies the model's text at
        // construction.
        connect(&model_, &ViewModel::changed, this, [this] { text_->setText(model_.details()); });
    }
    Disclosure* details_group() const { return details_; }
    QLabel* text() const { return text_; }

private:
    ResultModel& model_;
    Disclosure* details_;
    QLabel* text_ = nullptr;
};

TEST(Disclosure, StartsCollapsedAndItsTitleButtonTogglesIt) {
    Disclosure group("All note timings");
    auto* content = new QLabel("C4 at beat 1 for 1 beats");
    group.setContent(content);
    group.show();
    // Seen before it is pressed: a press on what was never painted is none.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&group));
    group.repaint();
    QSignalSpy toggled(&group, &Disclosure::expandedChanged);
    EXPECT_FALSE(group.isExpanded());
    EXPECT_FALSE(content->isVisible());
    EXPECT_EQ(group.toggle()->accessibleName(), "All note timings");

    QTest::mouseClick(group.toggle(), Qt::LeftButton);
    EXPECT_TRUE(group.isExpanded());
    EXPECT_TRUE(content->isVisible());
    group.toggle()->setFocus();
    QTest::keyClick(group.toggle(), Qt::Key_Space);
    EXPECT_FALSE(group.isExpanded());
    EXPECT_FALSE(content->isVisible());
    group.setExpanded(false); // as it is: no news
    // One signal from the mouse and one from the space bar; setting the state it already has adds
    // none.
    EXPECT_EQ(toggled.count(), 2);
    EXPECT_EQ(toggled.at(0).front().toBool(), true);
}

TEST(Disclosure, KeepsItsStateAndFocusAcrossModelUpdates) {
    ResultModel model;
    ResultView view(model);
    view.show();
    view.activateWindow();
    QApplication::processEvents();
    model.setMatched(75);
    QCoreApplication::sendPostedEvents();
    QTest::mouseClick(view.details_group()->toggle(), Qt::LeftButton);
    view.details_group()->toggle()->setFocus();
    ASSERT_TRUE(view.details_group()->isExpanded());
    // Kept to compare by address in the loop, as a rebuilt label with the right text would
    // otherwise pass.
    QLabel* shown = view.text();

    for (int percent : {80, 85, 100}) {
        model.setMatched(percent);
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(view.details_group()->isExpanded()) << percent;
        EXPECT_EQ(view.text(), shown) << "the same label, refreshed";
        EXPECT_EQ(shown->text(), QStringLiteral("Notes matched: %1%").arg(percent));
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), view.details_group()->toggle());
    }
}

TEST(Disclosure, ADisabledGroupCannotBeToggled) {
    Disclosure group("Details");
    group.setContent(new QLabel("Personal practice does not clear curriculum skills."));
    group.show();
    // The group is disabled, not its button: Qt passes the state down to child widgets, and a
    // disabled button ignores clicks.
    group.setEnabled(false);
    QTest::mouseClick(group.toggle(), Qt::LeftButton);
    EXPECT_FALSE(group.isExpanded());
}

} // namespace
} // namespace tonemoor
