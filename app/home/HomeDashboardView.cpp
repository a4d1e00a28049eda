/*
 * Builds the home page's widgets in the constructor, then refills, hides or rearranges them as
 * content and size change. Content comes in through setContent, which stores the model and has
 * showModel copy it into the widgets; size comes in through resizeEvent, which picks a
 * HomeDashboardLayout and has showArrangement apply it. Clicks read the stored state at click time
 * and leave through call, or straight through a closure of actions_ when a recovery lesson or a
 * piece's identifier must go along. The list items are created empty and filled by their display
 * method, so creating a widget and showing data in it stay separate steps.
 */
#include "app/home/HomeDashboardView.h"

#include "app/home/HomeArtwork.h"
#include "app/ui/a50/A50InstrumentDrawing.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/CardButton.h"
#include "app/ui/design/FocusRing.h"
#include "app/ui/design/Symbols.h"
#include "app/ui/toolkit/AccessibleText.h"
#include "app/ui/toolkit/AdaptiveGrid.h"
#include "app/ui/toolkit/KeyboardMenu.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/QtText.h"
#include "app/ui/toolkit/WidgetList.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tonemoor {
namespace {

using Model = HomeDashboardModel;

// Lets the page pass the model's std::string texts directly. Callers that need a single line
// switch word wrapping off afterwards.
QLabel* label(const std::string& value, int size, QFont::Weight weight, const QColor& colour) {
    return DesignKit::label(qText(value), size, weight, colour);
}

// The hero's background: a wash from the top-leading to the bottom-trailing corner.
class HeroCard final : public QWidget {
public:
    explicit HeroCard(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Made from the current rectangle at each paint, so the wash runs corner to corner
        // whatever size the card has.
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, A50Visual::accentWash());
        gradient.setColorAt(1, A50Visual::accentWashDeep());
        // QPainter's default pen would draw a dark outline round the card.
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

// A secondary button with a symbol: bordered (the default style) or borderless like a link.
QPushButton* secondaryButton(const std::string& title, const std::string& symbol, bool bordered,
                             bool symbolAfter) {
    // Made without a parent; the layout it is added to gives it one.
    auto* button = new QPushButton(qText(title));
    button->setFont(A50Visual::font(13, QFont::Medium));
    button->setIcon(Symbols::icon(symbol, A50Visual::accent(), 16));
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(qText(title));
    // A button puts its icon before the text in layout direction, so right to left places it after
    // the text. Code that aligns such a button must allow for the changed direction.
    if (symbolAfter)
        button->setLayoutDirection(Qt::RightToLeft);
    // Keeps the button at its size hint; a column would otherwise stretch it across the page.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QString ink = A50Visual::ink().name();
    const QString accent = A50Visual::accent().name();
    // The style sheet takes over from the native drawing, so the hover and pressed looks have to
    // be spelled out too. The arguments fill the places by number: for the bordered style %1 is
    // the surface and %5 the pressed background.
    button->setStyleSheet(
        bordered ? QStringLiteral(
                       "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 6px 14px; }"
                       "QPushButton:hover { border-color: %4; }"
                       "QPushButton:pressed { background: %5; }")
                       .arg(A50Visual::surface().name(), ink, A50Visual::hairline().name(),
                            A50Visual::accentSoft().name(), A50Visual::neutralSoft().name())
                 : QStringLiteral(
                       "QPushButton { background: transparent; color: %1; border: none; padding: 4px 0; }"
                       "QPushButton:pressed { color: %2; }")
                       .arg(accent, A50Visual::pressedAccent().name()));
    // The caller connects the click and adds the button to a layout; nothing here keeps hold of
    // it.
    return button;
}

using DesignKit::column;
using DesignKit::row;

// Gives a layout a widget of its own, so a whole group can be hidden or added as one. The widget
// takes ownership of the layout, which must not already belong to another widget or layout.
QWidget* holder(QLayout* layout) {
    auto* widget = new QWidget;
    widget->setLayout(layout);
    return widget;
}

// A piece's tile: its cover, title and caption; clicking opens the piece it shows.
class PieceTileButton final : public CardButton {
public:
    // Starts with no piece: the texts, artwork colour and identifier stay empty until display
    // fills them.
    explicit PieceTileButton(std::function<void(const std::string&)> openPiece)
        : CardButton(14), openPiece_(std::move(openPiece)),
          title_(label({}, 15, QFont::DemiBold, A50Visual::ink())),
          caption_(label({}, 12, QFont::Normal, A50Visual::secondaryInk())) {
        // The grid that holds the tiles is created with the same 190, so change the two together.
        setMinimumWidth(190);
        auto* layout = column(8, this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(artwork_ = new PieceArtwork({}));
        // Title and caption keep to one line each, so a long title cannot make its tile taller
        // than its neighbours.
        title_->setWordWrap(false);
        layout->addWidget(title_);
        caption_->setWordWrap(false);
        layout->addWidget(caption_);
        layout->addStretch(1);
        finish();
        // Reads pieceID_ at the click instead of capturing a value, so this one connection stays
        // right after display puts another piece in the tile.
        connect(this, &QAbstractButton::clicked, this, [this] {
            // Calling an empty std::function throws, so a host that supplies no closure gets a
            // click that does nothing.
            if (openPiece_)
                openPiece_(pieceID_);
        });
    }

    // Replaces everything that depends on the piece, including the identifier the click hands on,
    // so what is shown and what is opened cannot drift apart.
    void display(const Model::PieceTile& tile) {
        pieceID_ = tile.pieceID;
        setObjectName(qText("home-piece-" + tile.pieceID));
        setAccessibleName(qText(tile.title));
        artwork_->setColourName(tile.colour);
        title_->setText(qText(tile.title));
        caption_->setText(qText(tile.caption));
    }

private:
    std::function<void(const std::string&)> openPiece_;
    // Empty until the first display; the click handler passes on whatever it holds.
    std::string pieceID_;
    PieceArtwork* artwork_;
    QLabel* title_;
    QLabel* caption_;
};

// A world of the journey: its state symbol, title and count of skills.
class WorldRowButton final : public CardButton {
public:
    // The closure takes no argument, so a row cannot tell its receiver which world was clicked.
    explicit WorldRowButton(std::function<void()> open)
        : CardButton(10), symbol_(new SymbolView({}, 20, A50Visual::secondaryInk())),
          title_(label({}, 16, QFont::DemiBold, A50Visual::ink())),
          count_(label({}, 13, QFont::Normal, A50Visual::secondaryInk())) {
        auto* layout = row(12, this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(symbol_);
        title_->setWordWrap(false);
        // The stretch gives the title the spare width and pushes the count to the far edge, which
        // lines the counts up from row to row.
        layout->addWidget(title_, 1);
        count_->setWordWrap(false);
        layout->addWidget(count_);
        finish();
        // Connected without a check for an empty closure, so the caller must pass one that can be
        // called; showModel passes a lambda.
        connect(this, &QAbstractButton::clicked, this, std::move(open));
    }

    void display(const Model::WorldRow& world) {
        setObjectName(qText("home-world-" + world.id));
        // The name is just the title; the state and count go into the description, because the
        // symbol and its colour say nothing to a screen reader.
        AccessibleText::setName(*this, qText(world.title));
        AccessibleText::setDescription(*this, qText(world.accessibleDescription));
        // Must match the model's symbol name exactly. A "circle" or "lock" takes the secondary
        // colour, so an open and a locked world differ by shape and not by colour.
        const bool cleared = world.symbol == "checkmark.circle.fill";
        symbol_->setSymbol(world.symbol);
        symbol_->setColour(cleared ? A50Visual::success() : A50Visual::secondaryInk());
        title_->setText(qText(world.title));
        count_->setText(qText(world.count));
    }

private:
    SymbolView* symbol_;
    QLabel* title_;
    QLabel* count_;
};

// One day of the week's practice: the weekday over a filled or empty circle.
class DayMarkView final : public QWidget {
public:
    // Shows nothing until display is called; weekday and symbol are both centred so they line up
    // over one another.
    DayMarkView()
        : weekday_(label({}, 12, QFont::Medium, A50Visual::secondaryInk())),
          symbol_(new SymbolView({}, 20, A50Visual::secondaryInk())) {
        auto* layout = column(5, this);
        weekday_->setAlignment(Qt::AlignCenter);
        layout->addWidget(weekday_, 0, Qt::AlignHCenter);
        layout->addWidget(symbol_, 0, Qt::AlignHCenter);
    }

    void display(const Model::DayMark& mark) {
        setAccessibleName(qText(mark.accessibleName));
        // The visible weekday is a narrow symbol, so in English a "T" could be Tuesday or
        // Thursday; the tooltip gives the full date and whether there was practice.
        setToolTip(qText(mark.accessibleName));
        weekday_->setText(qText(mark.weekday));
        // The model carries a flag here, not a symbol name, so the symbol is chosen in the view.
        // It is the same filled or empty circle the world rows use.
        symbol_->setSymbol(mark.practised ? "checkmark.circle.fill" : "circle");
        symbol_->setColour(mark.practised ? A50Visual::success() : A50Visual::secondaryInk());
    }

private:
    QLabel* weekday_;
    SymbolView* symbol_;
};

// A card that leads to a destination: symbol, title, subtitle and an open button.
class FeatureCardView final : public A50Surface {
public:
    // The closure receives the card's action and must not be empty, as the click calls it
    // unchecked.
    explicit FeatureCardView(std::function<void(HomeAction)> call)
        : symbol_(new SymbolView({}, 26, A50Visual::accent())),
          title_(label({}, 21, QFont::DemiBold, A50Visual::ink())),
          subtitle_(label({}, 14, QFont::Normal, A50Visual::secondaryInk())),
          open_(secondaryButton(Model::featureButton, "arrow.right", false, true)) {
        setMinimumWidth(220);
        auto* content = column(12, this); // the card's own margins are its padding
        content->addWidget(symbol_);
        content->addWidget(title_);
        content->addWidget(subtitle_);
        // Takes up the spare height, so the button sits at the bottom when the card is made taller
        // than its content.
        content->addStretch(1);
        // Qt mirrors AlignLeft by the widget's own layout direction, and this button runs right to
        // left to put its arrow last. AlignAbsolute keeps it at the left edge; without it the
        // button would land on the right.
        content->addWidget(open_, 0, Qt::AlignLeft | Qt::AlignAbsolute);
        // Reads action_ at the click, so display can change the destination without connecting
        // again.
        connect(open_, &QPushButton::clicked, this, [this, call = std::move(call)] { call(action_); });
    }

    void display(const Model::FeatureCard& feature) {
        action_ = feature.action;
        // Any action other than pieces gets the a50 object names, so a third kind of card would
        // need names of its own here.
        const bool pieces = feature.action == HomeAction::pieces;
        setObjectName(pieces ? "home-feature-pieces" : "home-feature-a50");
        symbol_->setSymbol(feature.symbol);
        title_->setText(qText(feature.title));
        subtitle_->setText(qText(feature.subtitle));
        open_->setAccessibleName(qText(feature.buttonAccessibleName));
        open_->setObjectName(pieces ? "home-feature-pieces-open" : "home-feature-a50-open");
    }

private:
    HomeAction action_ = HomeAction::pieces;
    SymbolView* symbol_;
    QLabel* title_;
    QLabel* subtitle_;
    QPushButton* open_;
};

// A holder that is shown only while it has something to hold, so an empty list takes no
// spacing in the column.
QWidget* listHolder(QLayout* layout, const char* name = nullptr) {
    // Nothing is hidden here: showModel sets the visibility from the model. A box layout gives a
    // hidden widget neither height nor spacing.
    auto* widget = holder(layout);
    if (name)
        widget->setObjectName(name);
    return widget;
}

} // namespace

// Every widget of the page, made once.
struct HomeDashboardView::Page {
    // The raw pointers here are borrowed: the widgets belong to their Qt parents and the layouts
    // to their widgets. The WidgetLists are owned by this struct, but work on layouts the page's
    // widgets own.
    QScrollArea* scroll = nullptr;
    QVBoxLayout* stack = nullptr;

    A50PageHeader* header = nullptr;
    A50ConnectionBadge* badge = nullptr;

    QWidget* issues = nullptr;
    std::unique_ptr<WidgetList<A50StatusBanner>> issueBanners;
    QPushButton* recovery = nullptr;

    QWidget* currentWorld = nullptr;
    QLabel* worldCaption = nullptr;
    ProgressLine* worldProgress = nullptr;

    QHBoxLayout* heroRow = nullptr;
    QWidget* drawingAbove = nullptr; // the small drawing's place above the hero text
    QWidget* picture = nullptr;      // the turned drawing and its caption beside the text
    // Belongs to whichever of drawingAbove and picture holds it at the moment.
    A50InstrumentDrawingView* drawing = nullptr;
    QLabel* eyebrow = nullptr;
    QLabel* heroTitle = nullptr;
    QLabel* heroBody = nullptr;
    QLabel* minutes = nullptr;
    A50PrimaryButton* heroButton = nullptr;

    QWidget* pieces = nullptr;
    std::unique_ptr<WidgetList<PieceTileButton>> tiles;

    QLabel* learningRecord = nullptr;
    // Held as a QBoxLayout because its direction changes with the width of the page.
    QBoxLayout* featureLayout = nullptr;
    std::unique_ptr<WidgetList<FeatureCardView>> featureCards;

    QLabel* worldsPlaceholder = nullptr;
    QWidget* worlds = nullptr;
    std::unique_ptr<WidgetList<WorldRowButton>> worldRows;

    std::unique_ptr<WidgetList<DayMarkView>> days;
};

// Adds the sections in the order they appear from top to bottom, then applies an arrangement and
// the still empty model. Click handlers capture this and look at model_ when clicked, so they can
// be connected before there is content.
HomeDashboardView::HomeDashboardView(HomeDashboardActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), page_(std::make_unique<Page>()) {
    setObjectName("home-dashboard");
    Page& p = *page_;
    auto* outer = column(0, this);
    p.scroll = new QScrollArea(this);
    outer->addWidget(p.scroll);
    p.scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width, so texts wrap to fit; with the horizontal bar
    // switched off, anything wider would be out of reach.
    p.scroll->setWidgetResizable(true);
    p.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the width left for the page, and with it the wrapping
    // and the height that decide whether the bar is needed.
    p.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = p.scroll->palette();
    palette.setColor(QPalette::Window, A50Visual::canvas());
    p.scroll->setPalette(palette);
    p.scroll->viewport()->setAutoFillBackground(true);
    p.scroll->viewport()->setPalette(palette);

    auto* page = new QWidget;
    page->setObjectName("home-page");
    auto* centring = row(0, page);
    auto* columnWidget = new QWidget;
    // On a page 1400 wide, 240 are left beyond the limit of 1160, which makes 120 on either side.
    columnWidget->setMaximumWidth(HomeDashboardLayout::maximumContentWidth);
    p.stack = column(24, columnWidget);
    // The column takes every point up to its limit; only beyond it do the margins grow.
    centring->addStretch(0);
    centring->addWidget(columnWidget, 1);
    centring->addStretch(0);

    // The header: title and subtitle, the connection badge and the library menu.
    {
        auto* layout = row(12);
        layout->setAlignment(Qt::AlignTop);
        // The subtitle is part of the model, so showModel sets it; likewise the badge starts as
        // not connected until then.
        p.header = new A50PageHeader(Model::title, {});
        layout->addWidget(p.header, 1, Qt::AlignTop);
        p.badge = new A50ConnectionBadge(false, [this] { call(HomeAction::a50); });
        layout->addWidget(p.badge, 0, Qt::AlignTop);
        auto* menuButton = new QToolButton;
        menuButton->setObjectName("home-library-menu");
        menuButton->setAccessibleName(Model::menuAccessibleName);
        menuButton->setToolTip(Model::menuAccessibleName);
        menuButton->setIcon(Symbols::icon("ellipsis.circle", A50Visual::secondaryInk(), 20));
        menuButton->setIconSize(QSize(20, 20));
        menuButton->setAutoRaise(true);
        menuButton->setFixedWidth(32);
        // Opens the menu on a plain press, since the button has no action of its own.
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setStyleSheet(
            "QToolButton { border: none; } QToolButton::menu-indicator { image: none; }");
        // The style sheet draws no focus.
        FocusRing::overlay(*menuButton, 8);
        // setMenu does not take ownership, so the button is made the parent and deletes the menu
        // with itself.
        auto* menu = new QMenu(menuButton);
        connect(menu->addAction(Model::libraryMenuEntry), &QAction::triggered, this,
                [this] { call(HomeAction::library); });
        connect(menu->addAction(Model::backupMenuEntry), &QAction::triggered, this,
                [this] { call(HomeAction::backup); });
        menuButton->setMenu(menu);
        KeyboardMenu::prepare(*menu, Model::menuAccessibleName);
        layout->addWidget(menuButton, 0, Qt::AlignTop);
        p.stack->addWidget(holder(layout));
    }

    // The same spacing as the page's column, so several banners stand as far apart as separate
    // sections.
    auto* issueLayout = column(24);
    p.issues = listHolder(issueLayout);
    p.issueBanners = std::make_unique<WidgetList<A50StatusBanner>>(*issueLayout);
    p.stack->addWidget(p.issues);
    // A saved run that needs recovery is opened from here, however locked its world still is.
    p.recovery = secondaryButton(Model::recoveryButton, "arrow.right", true, true);
    p.recovery->setObjectName("home-recovery-action");
    // Hands on the recovery's own lesson key, which is why it does not go through call: that would
    // send the hero's key, which may name another lesson. Both checks are made at the click, as
    // the recovery can disappear and the closure may be empty.
    connect(p.recovery, &QPushButton::clicked, this, [this] {
        if (model_.recovery && actions_.continueLesson)
            actions_.continueLesson(model_.recovery->lessonKey);
    });
    // This button also runs right to left, so AlignAbsolute is needed to hold it at the left, as
    // in FeatureCardView.
    p.stack->addWidget(p.recovery, 0, Qt::AlignLeft | Qt::AlignAbsolute);

    {
        auto* layout = column(7);
        p.worldCaption = label({}, 13, QFont::Normal, A50Visual::secondaryInk());
        layout->addWidget(p.worldCaption);
        p.worldProgress = new ProgressLine(0);
        layout->addWidget(p.worldProgress);
        // Caption and progress line share one holder, so a single setVisible shows or hides both.
        p.currentWorld = listHolder(layout, "home-current-world");
        p.stack->addWidget(p.currentWorld);
    }

    // The hero: what to do next, with the A50 drawn beside the text or, narrower, above it.
    {
        auto* card = new HeroCard;
        card->setObjectName("home-hero");
        p.heroRow = row(24, card);
        p.heroRow->setContentsMargins(28, 28, 28, 28);
        auto* texts = column(14);
        auto* aboveLayout = column(0);
        // The extra 8 below the drawing lie inside its holder, so they vanish with it when it is
        // hidden.
        aboveLayout->setContentsMargins(0, 0, 0, 8);
        p.drawingAbove = holder(aboveLayout);
        texts->addWidget(p.drawingAbove);
        p.eyebrow = label({}, 12, QFont::DemiBold, A50Visual::accent());
        p.heroTitle = label({}, 30, QFont::Bold, A50Visual::ink());
        p.heroBody = label({}, 16, QFont::Normal, A50Visual::secondaryInk());
        p.minutes = label({}, 13, QFont::Normal, A50Visual::secondaryInk());
        for (QLabel* line : {p.eyebrow, p.heroTitle, p.heroBody, p.minutes})
            texts->addWidget(line);
        p.heroButton = new A50PrimaryButton({});
        p.heroButton->setObjectName("home-hero-action");
        // It opens a lesson, or a page, in the home page's place.
        new PressGate(*p.heroButton);
        // The action is looked up at the click, so one button can continue a lesson, open the
        // library or do whatever the current hero asks.
        connect(p.heroButton, &QPushButton::clicked, this, [this] { call(model_.hero.action); });
        texts->addWidget(p.heroButton, 0, Qt::AlignLeft);
        p.heroRow->addLayout(texts, 1);

        auto* pictureLayout = column(12);
        pictureLayout->setContentsMargins(0, 18, 0, 18);
        auto* caption = label(Model::heroCaption, 13, QFont::Normal, A50Visual::secondaryInk());
        caption->setAlignment(Qt::AlignHCenter);
        // The caption is the sole item for now; showArrangement inserts the drawing above it at
        // index 0.
        pictureLayout->addWidget(caption);
        p.picture = holder(pictureLayout);
        p.heroRow->addWidget(p.picture, 0);

        // Has no parent yet. The showArrangement call at the end of the constructor puts it into
        // one of its two places, and that gives it an owner.
        p.drawing = new A50InstrumentDrawingView;
        p.drawing->setObjectName("home-a50-drawing");
        p.stack->addWidget(card);
    }

    {
        auto* layout = column(14);
        auto* heading = row(12);
        heading->addWidget(label(Model::piecesHeading, 21, QFont::DemiBold, A50Visual::ink()), 1);
        auto* all = secondaryButton(Model::allPieces, "arrow.right", false, true);
        all->setObjectName("home-all-pieces");
        connect(all, &QPushButton::clicked, this, [this] { call(HomeAction::pieces); });
        heading->addWidget(all);
        layout->addLayout(heading);
        auto* grid = new AdaptiveGridLayout(190, QWIDGETSIZE_MAX, 14);
        layout->addLayout(grid);
        p.tiles = std::make_unique<WidgetList<PieceTileButton>>(*grid);
        // Heading, "All pieces" button and grid are in one holder, so without tiles the whole
        // section goes, not just the grid.
        p.pieces = listHolder(layout, "home-pieces");
        p.stack->addWidget(p.pieces);
    }

    p.learningRecord = label({}, 14, QFont::Normal, A50Visual::secondaryInk());
    p.stack->addWidget(p.learningRecord);

    p.featureLayout = row(20);
    p.featureCards = std::make_unique<WidgetList<FeatureCardView>>(*p.featureLayout, 1);
    p.stack->addWidget(holder(p.featureLayout));

    // Its text never depends on the model, so no pointer to it is kept in Page. The same goes for
    // the "All pieces" and "Learn" buttons.
    auto* practice = secondaryButton(Model::practiceButton, "metronome", true, false);
    practice->setObjectName("home-practice");
    connect(practice, &QPushButton::clicked, this, [this] { call(HomeAction::practice); });
    p.stack->addWidget(practice, 0, Qt::AlignLeft | Qt::AlignAbsolute);

    {
        auto* layout = row(12);
        layout->addWidget(label(Model::journeyHeading, 21, QFont::DemiBold, A50Visual::ink()), 1);
        auto* learn = secondaryButton(Model::journeyButton, "arrow.right", true, true);
        learn->setObjectName("home-journey");
        // Leads to the same place as a click on a world row.
        connect(learn, &QPushButton::clicked, this, [this] { call(HomeAction::learn); });
        layout->addWidget(learn);
        p.stack->addWidget(holder(layout));
    }

    p.worldsPlaceholder = label({}, 15, QFont::Normal, A50Visual::secondaryInk());
    p.stack->addWidget(p.worldsPlaceholder);
    auto* worldLayout = column(24);
    p.worlds = listHolder(worldLayout);
    p.worldRows = std::make_unique<WidgetList<WorldRowButton>>(*worldLayout);
    p.stack->addWidget(p.worlds);

    {
        auto* card = new A50Surface;
        card->setObjectName("home-activity");
        auto* layout = row(14, card); // the card's own margins are its padding
        auto* heading = label(Model::activityHeading, 15, QFont::DemiBold, A50Visual::ink());
        // Kept on one line, or the day marks could squeeze it into several.
        heading->setWordWrap(false);
        layout->addWidget(heading);
        layout->addStretch(1);
        auto* marks = row(14);
        layout->addLayout(marks);
        p.days = std::make_unique<WidgetList<DayMarkView>>(*marks);
        p.stack->addWidget(card);
    }
    // Takes the height left over in a tall window, so the sections stay together at the top
    // instead of spreading out.
    p.stack->addStretch(1);

    // resizeEvent applies an arrangement only when it differs from layout_, so the first one must
    // be applied here. Otherwise a first resize that gives the same layout would leave the drawing
    // without a place and the margins unset.
    layout_ = HomeDashboardLayout::forWidth(width());
    showArrangement();
    // Shows the default model now, because setContent returns early for an equal one and would
    // then leave the optional sections visible and empty.
    showModel();
    // Given to the scroll area complete, so it is sized for its content from the first show.
    p.scroll->setWidget(page);
}

// Defined here because Page is a complete type only in this file. Members are destroyed before the
// QWidget base deletes the child widgets, so the WidgetLists go while their layouts still exist.
HomeDashboardView::~HomeDashboardView() = default;

// Comparing first makes repeated updates with unchanged content cheap: no texts are set and no new
// layout is asked for. The connection is compared separately because it is not part of the model.
void HomeDashboardView::setContent(HomeDashboardModel model, bool connected) {
    if (model == model_ && connected == connected_)
        return;
    model_ = std::move(model);
    connected_ = connected;
    showModel();
}

// Goes straight to the badge and is not stored here, so showModel and the comparison in setContent
// know nothing of it.
void HomeDashboardView::setMIDISystemOff(bool off) {
    page_->badge->setMIDISystemOff(off);
}

void HomeDashboardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Needed at any change of width, not just when the arrangement changes: a slightly narrower
    // page can already wrap a text onto another line.
    fitPage();
    const auto layout = HomeDashboardLayout::forWidth(width());
    // The same arrangement can still come with a new height, and the height decides whether the
    // drawing above the text has room. In the other case showArrangement makes that check itself.
    if (layout == layout_) {
        showDrawingAbove();
        return;
    }
    layout_ = layout;
    showArrangement();
}

// Shows the small drawing's place only if the page is in the narrower arrangement and at least
// drawingAboveFromHeight high. With the picture beside the text this place is empty and stays
// hidden.
void HomeDashboardView::showDrawingAbove() {
    // Above the text, the drawing would push the hero's button below a short window's edge;
    // the button is what the learner needs first.
    page_->drawingAbove->setVisible(!layout_.heroPictureBeside && height() >= drawingAboveFromHeight);
}

void HomeDashboardView::fitPage() {
    // Wrapped texts know their heights only once the page has been laid out at its new width
    // or with its new texts; the scroll area sizes the page again after that.
    QCoreApplication::postEvent(page_->scroll, new QEvent(QEvent::LayoutRequest));
}

// The common way out for buttons whose action needs nothing but the stored model. A closure the
// host left empty makes the action do nothing.
void HomeDashboardView::call(HomeAction action) const {
    const auto run = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    switch (action) {
    // Passes the hero's lesson key as it is now, so the model must be the one on screen;
    // setContent stores and shows it in one go.
    case HomeAction::continueLesson:
        if (actions_.continueLesson)
            actions_.continueLesson(model_.hero.lessonKey);
        break;
    case HomeAction::learn:
        run(actions_.learn);
        break;
    case HomeAction::practice:
        run(actions_.practice);
        break;
    case HomeAction::pieces:
        run(actions_.pieces);
        break;
    case HomeAction::a50:
        run(actions_.a50);
        break;
    case HomeAction::library:
        run(actions_.library);
        break;
    case HomeAction::backup:
        run(actions_.backup);
        break;
    case HomeAction::openPiece:
        break; // tiles call openPiece with their own identifier
    }
}

// Writes the whole model into the widgets without looking at what changed, so it can be called at
// any time. Optional parts are hidden when absent, never removed.
void HomeDashboardView::showModel() {
    Page& p = *page_;
    p.header->setTexts(Model::title, qText(model_.subtitle));
    p.badge->setConnected(connected_);

    // showItems gets the list, a closure that makes a widget and one that fills it. What depends
    // on an item belongs in the second; the first does not see the item.
    p.issueBanners->showItems(
        model_.issues, [] { return new A50StatusBanner(Model::issueTitle, {}, true); },
        [](A50StatusBanner& banner, const std::string& issue) {
            banner.setContent(Model::issueTitle, qText(issue), true);
        });
    p.issues->setVisible(!model_.issues.empty());
    p.recovery->setVisible(model_.recovery.has_value());
    if (model_.recovery)
        p.recovery->setAccessibleName(qText(model_.recovery->accessibleName));

    p.currentWorld->setVisible(model_.currentWorld.has_value());
    if (const auto& world = model_.currentWorld) {
        p.worldCaption->setText(qText(world->caption));
        // The casts come before the division, as whole numbers would give 0 for 3 of 5 instead of
        // 0.6. A total of 0 shows an empty line and is not divided by.
        p.worldProgress->setFraction(
            world->total > 0 ? static_cast<double>(world->cleared) / static_cast<double>(world->total) : 0.0);
    }

    const Model::Hero& hero = model_.hero;
    p.eyebrow->setText(qText(hero.eyebrow));
    p.heroTitle->setText(qText(hero.title));
    p.heroBody->setText(qText(hero.body));
    // Without an estimate the text is cleared as well as hidden, so an earlier lesson's minutes do
    // not linger in the label.
    p.minutes->setText(qText(hero.minutes.value_or(std::string())));
    p.minutes->setVisible(hero.minutes.has_value());
    p.heroButton->setText(qText(hero.button));
    p.heroButton->setAccessibleName(qText(hero.button));
    AccessibleText::setDescription(*p.heroButton, qText(hero.buttonDescription));
    // A new text changes the button's size hint; this makes the layout ask for it again.
    p.heroButton->updateGeometry();

    // Tiles get openPiece itself, since call has no way to pass a piece's identifier.
    p.tiles->showItems(
        model_.pieceTiles, [this] { return new PieceTileButton(actions_.openPiece); },
        [](PieceTileButton& tile, const Model::PieceTile& piece) { tile.display(piece); });
    p.pieces->setVisible(!model_.pieceTiles.empty());

    p.learningRecord->setText(qText(model_.learningRecord));
    // The cards go through call, so an empty closure of the host is caught there and not in the
    // card.
    p.featureCards->showItems(
        model_.featureCards,
        [this] { return new FeatureCardView([this](HomeAction action) { call(action); }); },
        [](FeatureCardView& card, const Model::FeatureCard& feature) { card.display(feature); });

    p.worldsPlaceholder->setText(qText(model_.worldsPlaceholder.value_or(std::string())));
    p.worldsPlaceholder->setVisible(model_.worldsPlaceholder.has_value());
    p.worldRows->showItems(
        model_.worlds, [this] { return new WorldRowButton([this] { call(HomeAction::learn); }); },
        [](WorldRowButton& button, const Model::WorldRow& world) { button.display(world); });
    p.worlds->setVisible(!model_.worlds.empty());

    p.days->showItems(
        model_.days, [] { return new DayMarkView; },
        [](DayMarkView& mark, const Model::DayMark& day) { mark.display(day); });
    // Comes last, once the new texts are in place, because they may wrap to other heights.
    fitPage();
}

// Applies layout_ to the margins, the feature cards and the hero. The caller sets layout_ first;
// the content is left alone, so no showModel is needed afterwards.
void HomeDashboardView::showArrangement() {
    Page& p = *page_;
    p.stack->setContentsMargins(layout_.padding, layout_.padding, layout_.padding, layout_.padding);
    // Side by side, both cards take the taller one's height so their buttons line up.
    p.featureLayout->setDirection(layout_.featureCardsSideBySide ? QBoxLayout::LeftToRight
                                                                 : QBoxLayout::TopToBottom);
    p.featureLayout->setSpacing(layout_.featureCardsSideBySide ? 20 : 16);

    // One drawing, moved between its two places: turned, larger and shadowed beside the text.
    if (layout_.heroPictureBeside) {
        p.drawing->setTurn(-5);
        p.drawing->setFixedSize(330, 160); // room for the turned drawing and its shadow
        auto* shadow = new QGraphicsDropShadowEffect(p.drawing);
        // 0.16 of 255 is 40.8, rounded to an alpha of 41: a faint black.
        shadow->setColor(QColor(0, 0, 0, qRound(0.16 * 255)));
        shadow->setBlurRadius(24);
        shadow->setOffset(0, 12);
        // The drawing takes ownership of the effect and deletes the one it had, so a new shadow
        // for each change does not pile up.
        p.drawing->setGraphicsEffect(shadow);
        // Inserting takes the drawing out of its former layout and gives it a new parent. The cast
        // holds because the place's layout was made by column, and index 0 puts the drawing over
        // the caption.
        static_cast<QBoxLayout*>(p.picture->layout())->insertWidget(0, p.drawing, 0, Qt::AlignHCenter);
    } else {
        p.drawing->setTurn(0);
        p.drawing->setFixedSize(280, 112);
        // Removes and deletes the shadow left from the wider arrangement.
        p.drawing->setGraphicsEffect(nullptr);
        static_cast<QBoxLayout*>(p.drawingAbove->layout())->addWidget(p.drawing, 0, Qt::AlignHCenter);
    }
    p.picture->setVisible(layout_.heroPictureBeside);
    showDrawingAbove();
    // Qt hides a widget when its parent changes, so the drawing has to be shown again after the
    // move. If its place is hidden it stays out of sight until the place appears.
    p.drawing->show();
    fitPage();
}

} // namespace tonemoor
