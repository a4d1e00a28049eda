// Every widget of the screens' toolkit and design kit, enabled on the left and disabled on the
// right, in one window, for looking at them together (and, in the tests, for screenshots).
// The popover of the enabled side is open. Reduced motion and increased contrast follow the
// desktop or TONEMOOR_REDUCED_MOTION and TONEMOOR_INCREASED_CONTRAST. The window closes itself
// after the milliseconds given as the first argument, if any.

#include "app/ui/design/Appearance.h"
#include "app/platform/GuiClock.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/AccessibleLook.h"
#include "app/ui/toolkit/AdaptiveGrid.h"
#include "app/ui/toolkit/Announcer.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/FrameClock.h"
#include "app/ui/toolkit/Placeholder.h"
#include "app/ui/toolkit/Popover.h"
#include "app/ui/toolkit/RowOrColumn.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>

using namespace tonemoor;

namespace {

// The label has no parent yet; the layout it is added to hands it to that layout's widget.
QLabel* caption(const QString& text) {
    return DesignKit::label(text, 12, QFont::DemiBold, A50Visual::secondaryInk());
}

// The options a practice popover holds: a switch, a menu and a slider.
QWidget* popoverContent() {
    // The controls are created without a parent; the layout gives them to this widget, which then
    // deletes them with itself.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(DesignKit::label("Options", 15, QFont::DemiBold, A50Visual::ink()));
    auto* labels = new QCheckBox("Note names");
    labels->setObjectName("gallery-popover-labels");
    labels->setChecked(true);
    layout->addWidget(labels);
    auto* mode = new QComboBox;
    mode->setObjectName("gallery-popover-label-mode");
    mode->setAccessibleName("Keyboard labels");
    mode->addItems({"All notes", "Notes in this exercise", "C anchors", "Off"});
    layout->addWidget(mode);
    layout->addWidget(caption("Guide volume"));
    auto* volume = new QSlider(Qt::Horizontal);
    volume->setObjectName("gallery-popover-volume");
    // The caption above is a separate label that is not tied to the slider, so the slider needs
    // its own name for a screen reader.
    volume->setAccessibleName("Guide volume");
    volume->setRange(0, 20);
    // 14 of 20 puts the handle at 70 percent.
    volume->setValue(14);
    volume->setMinimumWidth(220);
    layout->addWidget(volume);
    return content;
}

// The kit's buttons in a row that turns into a column when it does not fit.
QWidget* actionRow(int width) {
    auto* holder = new QWidget;
    // 0 leaves the width to the surrounding layout; a positive number fixes it, which is how the
    // narrow 200 pixel example is made.
    if (width > 0)
        holder->setFixedWidth(width);
    auto* row = new RowOrColumnLayout(holder);
    auto* start = new A50PrimaryButton("Start");
    // Each side calls actionRow twice, so this name occurs four times in the window. A lookup by
    // name has to start from the right holder to reach a particular button.
    start->setObjectName("gallery-primary");
    row->addWidget(start);
    auto* replay = new A50BorderedButton("Replay", "arrow.clockwise.circle");
    replay->setObjectName("gallery-bordered");
    replay->setAccessibleName("Replay");
    row->addWidget(replay);
    auto* loop = new QCheckBox("Loop selection");
    loop->setObjectName("gallery-loop");
    row->addWidget(loop);
    return holder;
}

QWidget* tileGrid() {
    auto* holder = new QWidget;
    auto* grid = new AdaptiveGridLayout(110, 200, 10, holder);
    // Five tiles leave a partly filled row at two, three or four columns.
    for (const char* title : {"World 1", "World 2", "World 3", "World 4", "World 5"}) {
        auto* tile = new A50Surface;
        auto* layout = new QVBoxLayout(tile);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(DesignKit::label(title, 13, QFont::DemiBold, A50Visual::ink()));
        grid->addWidget(tile);
    }
    return holder;
}

// One side of the gallery, in two columns; `popover` receives the side's popover.
QWidget* side(const QString& title, Popover*& popover, const AccessibilityPreferences& preferences,
              const FrameClock& frames) {
    // The caller's pointer is filled in further down. The preferences and the frame clock are kept
    // by reference in a slot, so both must outlive the widget returned here.
    auto* holder = new QWidget;
    // The name hangs on the exact title: any text other than "Enabled" gives the disabled name.
    holder->setObjectName(title == "Enabled" ? "gallery-enabled" : "gallery-disabled");
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(14);
    outer->addWidget(DesignKit::label(title, 21, QFont::Bold, A50Visual::ink()));
    auto* columns = new QHBoxLayout;
    columns->setSpacing(24);
    outer->addLayout(columns, 1);
    auto* first = new QVBoxLayout;
    first->setSpacing(12);
    auto* second = new QVBoxLayout;
    second->setSpacing(12);
    columns->addLayout(first, 1);
    columns->addLayout(second, 1);

    first->addWidget(caption("Row or column: the row fits, then a narrow one does not"));
    first->addWidget(actionRow(0));
    first->addWidget(actionRow(200));

    first->addWidget(caption("Disclosure, expanded and collapsed"));
    auto* details = new Disclosure("Details");
    details->setContent(DesignKit::label("Notes matched: 75%. Personal practice does not clear curriculum skills.",
                                         13, QFont::Normal, A50Visual::secondaryInk()));
    details->setExpanded(true);
    first->addWidget(details);
    auto* timings = new Disclosure("All note timings");
    timings->setContent(DesignKit::label("C4 at beat 1 for 1 beats", 13, QFont::Normal, A50Visual::secondaryInk()));
    first->addWidget(timings);

    first->addWidget(caption("Popover"));
    auto* anchor = new A50BorderedButton("Practice tools", "slider.horizontal.3");
    anchor->setObjectName("gallery-popover-anchor");
    anchor->setAccessibleName("Practice tools");
    // Assigned through the reference parameter, so that main can open this popover itself.
    popover = new Popover(*anchor);
    popover->setContent(popoverContent());
    // On the disabled side the anchor is disabled with its holder and a mouse click on it emits
    // nothing, so that popover stays shut.
    QObject::connect(anchor, &QPushButton::clicked, popover, &Popover::open);
    first->addWidget(anchor, 0, Qt::AlignLeft);

    // The stretch takes the spare height, which keeps the widgets above it together at the top.
    first->addStretch(1);

    second->addWidget(caption("Adaptive grid"));
    second->addWidget(tileGrid());

    second->addWidget(caption("Placeholder"));
    auto* empty = new A50Surface;
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addWidget(new Placeholder("music.note", "No pieces yet", "Import a MIDI file to practise it here."));
    second->addWidget(empty);

    second->addWidget(caption("Status and motion"));
    auto* status = new QHBoxLayout;
    status->setSpacing(12);
    status->addWidget(new A50ConnectionBadge(true, {}));
    status->addWidget(new BusyIndicator(22));
    status->addStretch(1);
    second->addLayout(status);
    auto* motion = DesignKit::label({}, 13, QFont::Normal, A50Visual::ink());
    motion->setObjectName("gallery-motion");
    // The label pointer is copied, while the preferences and the clock are held by reference; a
    // local of this function captured by reference would be gone when the signal comes.
    const auto showMotion = [motion, &preferences, &frames] {
        // The interval is in nanoseconds and must not be 0. Rounding matters: 16,666,667 gives
        // 59.9999988, which shows as 60 where cutting off the fraction would show 59.
        const auto perSecond = std::lround(1e9 / static_cast<double>(frames.interval().count()));
        motion->setText(QStringLiteral("%1 motion, %2 frames a second; %3 contrast")
                            .arg(preferences.reducedMotion() ? "Reduced" : "Full")
                            .arg(perSecond)
                            .arg(preferences.increasedContrast() ? "increased" : "standard"));
    };
    // The label starts empty and the signal reports only later changes, so the first text is
    // written by hand.
    showMotion();
    // With the label as context object, the connection ends when the label is destroyed.
    QObject::connect(&preferences, &AccessibilityPreferences::changed, motion, showMotion);
    second->addWidget(motion);
    second->addWidget(new A50StatusBanner("Saved data needs attention",
                                          "Practice results are waiting to be saved.", true));
    second->addStretch(1);
    return holder;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Tonemoor");
    Appearance::applyLight(application);
    BusyIndicator::setAnimationsEnabled(false); // two captures in a row must agree

    // These three are declared before the window and so are destroyed after it, which keeps the
    // references held by its widgets valid. The clock likewise comes before the FrameClock built
    // on it.
    AccessibilityPreferences preferences;
    GuiClock clock;
    FrameClock frames(clock);
    const auto followMotion = [&] {
        frames.setInterval(preferences.reducedMotion() ? FrameClock::reducedMotionInterval
                                                       : FrameClock::motionInterval);
    };
    // This connection is made before those in side(). Qt calls slots in the order they were
    // connected, so the interval is already the new one when the motion label reads it.
    QObject::connect(&preferences, &AccessibilityPreferences::changed, followMotion);
    preferences.followDesktop();
    // Sets the interval once directly, so it is right even when following the desktop signals no
    // change.
    followMotion();
    AccessibleLook::follow(preferences);

    QWidget window;
    window.setWindowTitle("Tonemoor toolkit gallery");
    window.setObjectName("toolkit-gallery");
    // Changes one role in a copy of the window's palette, so the other colours stay as they were.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, A50Visual::canvas());
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(28, 24, 28, 24);
    row->setSpacing(40);
    Popover* enabledPopover = nullptr;
    // Needed only because side() takes a reference to fill; this popover is never opened from
    // here.
    Popover* disabledPopover = nullptr;
    // Equal stretch shares the width: 1600 less margins of 56 and a gap of 40 leaves 752 pixels a
    // side, if the contents' minimum widths allow it.
    row->addWidget(side("Enabled", enabledPopover, preferences, frames), 1);
    QWidget* disabled = side("Disabled", disabledPopover, preferences, frames);
    // Disabling the holder disables all the child widgets inside it, so none has to be disabled by
    // itself.
    disabled->setEnabled(false);
    row->addWidget(disabled, 1);
    // Declared after the window, so it is destroyed before the window it refers to.
    LiveStatusAnnouncer announcer(window);

    window.resize(1600, 900);
    window.show();
    // The division drops the fraction, so 16,666,667 nanoseconds prints as 16 ms. std::endl
    // flushes, so a program reading the output through a pipe gets the line right away.
    std::cout << "reduced motion " << (preferences.reducedMotion() ? "on" : "off") << ", increased contrast "
              << (preferences.increasedContrast() ? "on" : "off") << ", frame interval "
              << frames.interval().count() / 1'000'000 << " ms" << std::endl;
    // The popover opens once the window is on the screen, as a learner would open it.
    QTimer::singleShot(200, enabledPopover, [enabledPopover] {
        // The title is set before the popover opens. The popover is also the timer's context
        // object, so this does not run if the popover is already gone.
        enabledPopover->setWindowTitle("Tonemoor toolkit gallery popover");
        enabledPopover->open();
    });
    // 5000 closes the gallery after five seconds. Text that is not a number becomes 0, which quits
    // as soon as the event loop runs, and a value below 200 quits before the popover is due to
    // open.
    if (argc > 1)
        QTimer::singleShot(QString(argv[1]).toInt(), &application, &QApplication::quit);
    return application.exec();
}
