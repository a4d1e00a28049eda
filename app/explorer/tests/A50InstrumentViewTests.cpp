#include "app/explorer/A50InstrumentView.h"
#include "app/ui/a50/A50PanelGeometry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace tonemoor {
namespace {

using Topic = A50ExplorerTopic;

// A press and a release at a point between pixels, as a pointer gives them.
void click(QWidget* widget, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      {});
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        {});
    QApplication::sendEvent(widget, &release);
}

// The picture alone in a window of its own.
struct Picture {
    QWidget window;
    A50InstrumentView* view = new A50InstrumentView(nullptr, &window);
    QLineEdit* after = new QLineEdit(&window); // somewhere else for the focus to go

    explicit Picture(int width) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        layout->addWidget(after);
        window.resize(width, 900);
        window.show();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }
};

TEST(A50InstrumentView, EveryPrintedLabelOpensItsOwnTopicAtItsCentreAndCornersAtEverySize) {
    // The smallest picture the canvas allows, one narrower than where the old round areas
    // began to overlap, and the widest column of the page.
    for (const int width : {250, 640, 1264}) {
        Picture picture(width);
        A50PictureCanvas* canvas = picture.view->canvas();
        const QRectF frame = canvas->pictureRect();
        const double s = canvas->scale();
        ASSERT_NEAR(frame.width(), width, 3);
        std::optional<Topic> opened;
        QObject::connect(picture.view, &A50InstrumentView::topicChosen, [&](Topic topic) { opened = topic; });
        int printed = 0;
        for (const auto& region : A50PanelGeometry::topicRegions()) {
            if (region.rect.isEmpty())
                continue; // a ring's centre, not something printed
            ++printed;
            const QRectF& r = region.rect;
            for (const QPointF point :
                 {r.center(), r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
                opened.reset();
                click(canvas, frame.topLeft() + point * s);
                EXPECT_EQ(opened, region.topic)
                    << "\"" << region.text.toStdString() << "\" " << toRaw(region.topic) << " at ("
                    << point.x() << ", " << point.y() << ") " << width << " points wide";
            }
        }
        EXPECT_GT(printed, 50);
    }
}

TEST(A50InstrumentView, TabVisitsChipsLabelsAndKeysInScreenOrder) {
    Picture picture(1000);
    A50InstrumentView& view = *picture.view;
    view.chip(Topic::power)->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> expected;
    for (const Topic topic : A50ExplorerTopics::upperRow())
        expected.push_back(view.chip(topic));
    // Row by row, by where each topic's ring sits at this size: a ring beside another across
    // half its height reads in that row, from the left (Octave beside Voices, a little lower).
    for (const Topic topic :
         {Topic::power, Topic::motion, Topic::sustain, Topic::display, Topic::volume, Topic::octave,
          Topic::voice, Topic::phrase, Topic::speaker, Topic::shift, Topic::arpeggio, Topic::tempo})
        expected.push_back(view.canvas()->labelArea(topic));
    for (int key = 0; key < 37; ++key)
        expected.push_back(view.canvas()->keyArea(key));
    for (const Topic topic : A50ExplorerTopics::lowerRow())
        expected.push_back(view.chip(topic));
    expected.push_back(picture.after);

    std::vector<QWidget*> visited{QApplication::focusWidget()};
    for (std::size_t i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(visited[i], expected[i])
            << "stop " << i << ": " << (visited[i] ? visited[i]->objectName().toStdString() : "none")
            << " instead of " << expected[i]->objectName().toStdString();
    // Backwards the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), view.chip(Topic::speaker));
}

TEST(A50InstrumentView, DeletingAVisiblePictureWhileOneOfItsPartsHasTheFocusLeavesTheWindowWhole) {
    const std::vector<std::pair<const char*, std::function<QWidget*(A50InstrumentView&)>>> parts{
        {"a label area", [](A50InstrumentView& v) { return v.canvas()->labelArea(Topic::voice); }},
        {"a chip above", [](A50InstrumentView& v) { return v.chip(Topic::power); }},
        {"a chip below", [](A50InstrumentView& v) { return v.chip(Topic::speaker); }},
        {"a key", [](A50InstrumentView& v) { return v.canvas()->keyArea(36); }},
    };
    for (const auto& [what, part] : parts) {
        SCOPED_TRACE(what);
        Picture picture(800);
        QPointer<A50InstrumentView> view(picture.view);
        QWidget* focused = part(*view);
        focused->setFocus(Qt::TabFocusReason);
        // The pointer rests on it too.
        QTest::mouseMove(focused, focused->rect().center());
        QApplication::processEvents();
        ASSERT_TRUE(view->isAncestorOf(QApplication::focusWidget()));
        delete view.data();
        QApplication::processEvents();
        EXPECT_TRUE(view.isNull());
        // The focus is somewhere that still exists, and the window goes on working.
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == nullptr || picture.window.isAncestorOf(focus) || focus == &picture.window);
        picture.after->setFocus();
        QTest::keyClicks(picture.after, "ok");
        EXPECT_EQ(picture.after->text(), "ok");
    }
}

} // namespace
} // namespace tonemoor
