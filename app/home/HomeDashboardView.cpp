#include "app/home/HomeDashboardView.h"

#include "app/home/HomeArtwork.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/Symbols.h"

#include <QAbstractButton>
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

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QLabel* label(const std::string& value, int size, QFont::Weight weight, const QColor& colour) {
    return DesignKit::label(text(value), size, weight, colour);
}

// A plain-style button whose face is a rounded card of its own, holding child widgets laid out
// by the caller. The children let clicks through to it.
class CardButton final : public QAbstractButton {
public:
    explicit CardButton(qreal radius, QWidget* parent = nullptr) : QAbstractButton(parent), radius_(radius) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

    void finish() {
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool lit = underMouse() || isDown() || hasFocus();
        painter.setPen(QPen(lit ? A50Visual::accentSoft() : A50Visual::hairline(), 1));
        painter.setBrush(isDown() ? A50Visual::neutralSoft() : A50Visual::surface());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }

private:
    qreal radius_;
};

// The hero's background: a wash from the top-leading to the bottom-trailing corner.
class HeroCard final : public QWidget {
public:
    explicit HeroCard(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, A50Visual::accentWash());
        gradient.setColorAt(1, A50Visual::accentWashDeep());
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

// A secondary button with a symbol: bordered (the default style) or borderless like a link.
QPushButton* secondaryButton(const std::string& title, const std::string& symbol, bool bordered,
                             bool symbolAfter) {
    auto* button = new QPushButton(text(title));
    button->setFont(A50Visual::font(13, QFont::Medium));
    button->setIcon(Symbols::icon(symbol, A50Visual::accent(), 16));
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(text(title));
    if (symbolAfter)
        button->setLayoutDirection(Qt::RightToLeft);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QString ink = A50Visual::ink().name();
    const QString accent = A50Visual::accent().name();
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
    return button;
}

QHBoxLayout* row(int spacing, QWidget* owner = nullptr) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QVBoxLayout* column(int spacing, QWidget* owner = nullptr) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* holder(QLayout* layout) {
    auto* widget = new QWidget;
    widget->setLayout(layout);
    return widget;
}

QWidget* pieceTile(const Model::PieceTile& tile, const std::function<void(const std::string&)>& openPiece) {
    auto* button = new CardButton(14);
    button->setObjectName(text("home-piece-" + tile.pieceID));
    button->setAccessibleName(text(tile.title));
    button->setMinimumWidth(190);
    auto* layout = column(8, button);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(new PieceArtwork(tile.colour));
    auto* title = label(tile.title, 15, QFont::DemiBold, A50Visual::ink());
    title->setWordWrap(false);
    layout->addWidget(title);
    auto* caption = label(tile.caption, 12, QFont::Normal, A50Visual::secondaryInk());
    caption->setWordWrap(false);
    layout->addWidget(caption);
    layout->addStretch(1);
    button->finish();
    QObject::connect(button, &QAbstractButton::clicked, button, [openPiece, id = tile.pieceID] {
        if (openPiece)
            openPiece(id);
    });
    return button;
}

QWidget* dayMark(const Model::DayMark& mark) {
    auto* widget = new QWidget;
    widget->setAccessibleName(text(mark.accessibleName));
    widget->setToolTip(text(mark.accessibleName));
    auto* layout = column(5, widget);
    auto* weekday = label(mark.weekday, 12, QFont::Medium, A50Visual::secondaryInk());
    weekday->setAlignment(Qt::AlignCenter);
    layout->addWidget(weekday, 0, Qt::AlignHCenter);
    auto* symbol = new SymbolView(mark.practised ? "checkmark.circle.fill" : "circle", 20,
                                  mark.practised ? A50Visual::success() : A50Visual::secondaryInk());
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    return widget;
}

} // namespace

HomeDashboardView::HomeDashboardView(HomeDashboardActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), scroll_(new QScrollArea(this)) {
    setObjectName("home-dashboard");
    auto* layout = column(0, this);
    layout->addWidget(scroll_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = scroll_->palette();
    palette.setColor(QPalette::Window, A50Visual::canvas());
    scroll_->setPalette(palette);
    scroll_->viewport()->setAutoFillBackground(true);
    scroll_->viewport()->setPalette(palette);
    layout_ = HomeDashboardLayout::forWidth(width());
    columns_ = pieceColumns();
    rebuild();
}

void HomeDashboardView::setContent(HomeDashboardModel model, bool connected) {
    if (model == model_ && connected == connected_ && column_)
        return;
    model_ = std::move(model);
    connected_ = connected;
    rebuild();
}

void HomeDashboardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const auto layout = HomeDashboardLayout::forWidth(width());
    const int columns = pieceColumns();
    if (layout == layout_ && columns == columns_)
        return;
    layout_ = layout;
    columns_ = columns;
    rebuild();
}

int HomeDashboardView::pieceColumns() const {
    const auto layout = HomeDashboardLayout::forWidth(width());
    const int content = std::min(width(), HomeDashboardLayout::maximumContentWidth) - 2 * layout.padding -
                        scroll_->verticalScrollBar()->sizeHint().width();
    return std::max(1, (content + 14) / (190 + 14));
}

void HomeDashboardView::call(HomeAction action) const {
    const auto run = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    switch (action) {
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

void HomeDashboardView::rebuild() {
    const int scrolled = scroll_->verticalScrollBar()->value();
    auto* page = new QWidget;
    page->setObjectName("home-page");
    auto* centring = row(0, page);
    column_ = new QWidget;
    column_->setMaximumWidth(HomeDashboardLayout::maximumContentWidth);
    auto* stack = column(24, column_);
    stack->setContentsMargins(layout_.padding, layout_.padding, layout_.padding, layout_.padding);
    // The column takes every point up to its limit; only beyond it do the margins grow.
    centring->addStretch(0);
    centring->addWidget(column_, 1);
    centring->addStretch(0);

    stack->addWidget(header());
    for (const auto& issue : model_.issues)
        stack->addWidget(new A50StatusBanner(Model::issueTitle, text(issue), true));
    if (model_.currentWorld)
        stack->addWidget(currentWorld(*model_.currentWorld));
    stack->addWidget(hero());
    if (!model_.pieceTiles.empty())
        stack->addWidget(piecesSection());
    stack->addWidget(label(model_.learningRecord, 14, QFont::Normal, A50Visual::secondaryInk()));
    stack->addWidget(featureCards());
    auto* practice = secondaryButton(Model::practiceButton, "metronome", true, false);
    practice->setObjectName("home-practice");
    connect(practice, &QPushButton::clicked, this, [this] { call(HomeAction::practice); });
    stack->addWidget(practice, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    stack->addWidget(journeyRow());
    if (model_.worldsPlaceholder)
        stack->addWidget(label(*model_.worldsPlaceholder, 15, QFont::Normal, A50Visual::secondaryInk()));
    for (const auto& world : model_.worlds)
        stack->addWidget(worldRow(world));
    stack->addWidget(activityCard());
    stack->addStretch(1);

    scroll_->setWidget(page); // deletes the previous page
    scroll_->verticalScrollBar()->setValue(scrolled);
}

QWidget* HomeDashboardView::header() {
    auto* layout = row(12);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(new A50PageHeader(Model::title, text(model_.subtitle)), 1, Qt::AlignTop);
    auto* badge = new A50ConnectionBadge(connected_, [this] { call(HomeAction::a50); });
    layout->addWidget(badge, 0, Qt::AlignTop);

    auto* menuButton = new QToolButton;
    menuButton->setObjectName("home-library-menu");
    menuButton->setAccessibleName(Model::menuAccessibleName);
    menuButton->setToolTip(Model::menuAccessibleName);
    menuButton->setIcon(Symbols::icon("ellipsis.circle", A50Visual::secondaryInk(), 20));
    menuButton->setIconSize(QSize(20, 20));
    menuButton->setAutoRaise(true);
    menuButton->setFixedWidth(32);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setStyleSheet("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }");
    auto* menu = new QMenu(menuButton);
    connect(menu->addAction(Model::libraryMenuEntry), &QAction::triggered, this,
            [this] { call(HomeAction::library); });
    connect(menu->addAction(Model::backupMenuEntry), &QAction::triggered, this,
            [this] { call(HomeAction::backup); });
    menuButton->setMenu(menu);
    layout->addWidget(menuButton, 0, Qt::AlignTop);
    return holder(layout);
}

QWidget* HomeDashboardView::currentWorld(const HomeDashboardModel::CurrentWorld& world) {
    auto* layout = column(7);
    layout->addWidget(label(world.caption, 13, QFont::Normal, A50Visual::secondaryInk()));
    layout->addWidget(
        new ProgressLine(static_cast<double>(world.cleared) / static_cast<double>(world.total)));
    auto* widget = holder(layout);
    widget->setObjectName("home-current-world");
    return widget;
}

QWidget* HomeDashboardView::hero() {
    auto* card = new HeroCard;
    card->setObjectName("home-hero");
    auto* layout = row(24, card);
    layout->setContentsMargins(28, 28, 28, 28);

    auto* texts = column(14);
    if (!layout_.heroPictureBeside) {
        auto* drawing = new A50PanelSketch;
        drawing->setObjectName("home-a50-drawing");
        drawing->setFixedSize(280, 112);
        texts->addWidget(drawing, 0, Qt::AlignHCenter);
        texts->addSpacing(8);
    }
    const Model::Hero& hero = model_.hero;
    texts->addWidget(label(hero.eyebrow, 12, QFont::DemiBold, A50Visual::accent()));
    texts->addWidget(label(hero.title, 30, QFont::Bold, A50Visual::ink()));
    texts->addWidget(label(hero.body, 16, QFont::Normal, A50Visual::secondaryInk()));
    if (hero.minutes)
        texts->addWidget(label(*hero.minutes, 13, QFont::Normal, A50Visual::secondaryInk()));
    auto* button = new A50PrimaryButton(text(hero.button));
    button->setObjectName("home-hero-action");
    connect(button, &QPushButton::clicked, this, [this, action = hero.action] { call(action); });
    texts->addWidget(button, 0, Qt::AlignLeft);
    layout->addLayout(texts, 1);

    if (layout_.heroPictureBeside) {
        auto* picture = column(12);
        picture->setContentsMargins(0, 18, 0, 18);
        // Room for the turned drawing and its shadow.
        auto* drawing = new A50PanelSketch(-5);
        drawing->setObjectName("home-a50-drawing");
        drawing->setFixedSize(330, 160);
        auto* shadow = new QGraphicsDropShadowEffect(drawing);
        shadow->setColor(QColor(0, 0, 0, qRound(0.16 * 255)));
        shadow->setBlurRadius(24);
        shadow->setOffset(0, 12);
        drawing->setGraphicsEffect(shadow);
        picture->addWidget(drawing, 0, Qt::AlignHCenter);
        auto* caption = label(Model::heroCaption, 13, QFont::Normal, A50Visual::secondaryInk());
        caption->setAlignment(Qt::AlignHCenter);
        picture->addWidget(caption);
        layout->addLayout(picture, 0);
    }
    return card;
}

QWidget* HomeDashboardView::piecesSection() {
    auto* layout = column(14);
    auto* heading = row(12);
    heading->addWidget(label(Model::piecesHeading, 21, QFont::DemiBold, A50Visual::ink()), 1);
    auto* all = secondaryButton(Model::allPieces, "arrow.right", false, true);
    all->setObjectName("home-all-pieces");
    connect(all, &QPushButton::clicked, this, [this] { call(HomeAction::pieces); });
    heading->addWidget(all);
    layout->addLayout(heading);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    for (int i = 0; i < static_cast<int>(model_.pieceTiles.size()); ++i)
        grid->addWidget(pieceTile(model_.pieceTiles[static_cast<std::size_t>(i)], actions_.openPiece),
                        i / columns_, i % columns_);
    for (int c = 0; c < columns_; ++c)
        grid->setColumnStretch(c, 1);
    layout->addLayout(grid);
    auto* widget = holder(layout);
    widget->setObjectName("home-pieces");
    return widget;
}

QWidget* HomeDashboardView::featureCards() {
    QBoxLayout* layout = layout_.featureCardsSideBySide ? static_cast<QBoxLayout*>(row(20)) : column(16);
    for (const auto& feature : model_.featureCards) {
        auto* card = new A50Surface;
        card->setMinimumWidth(220);
        card->setObjectName(feature.action == HomeAction::pieces ? "home-feature-pieces"
                                                                 : "home-feature-a50");
        auto* content = column(12, card); // the card's own margins are its padding
        content->addWidget(new SymbolView(feature.symbol, 26, A50Visual::accent()));
        content->addWidget(label(feature.title, 21, QFont::DemiBold, A50Visual::ink()));
        content->addWidget(label(feature.subtitle, 14, QFont::Normal, A50Visual::secondaryInk()));
        content->addStretch(1);
        auto* open = secondaryButton(Model::featureButton, "arrow.right", false, true);
        open->setAccessibleName(text(feature.buttonAccessibleName));
        open->setObjectName(feature.action == HomeAction::pieces ? "home-feature-pieces-open"
                                                                 : "home-feature-a50-open");
        connect(open, &QPushButton::clicked, this, [this, action = feature.action] { call(action); });
        content->addWidget(open, 0, Qt::AlignLeft | Qt::AlignAbsolute);
        // Side by side, both cards take the taller one's height so their buttons line up.
        layout->addWidget(card, 1);
    }
    return holder(layout);
}

QWidget* HomeDashboardView::journeyRow() {
    auto* layout = row(12);
    layout->addWidget(label(Model::journeyHeading, 21, QFont::DemiBold, A50Visual::ink()), 1);
    auto* learn = secondaryButton(Model::journeyButton, "arrow.right", true, true);
    learn->setObjectName("home-journey");
    connect(learn, &QPushButton::clicked, this, [this] { call(HomeAction::learn); });
    layout->addWidget(learn);
    return holder(layout);
}

QWidget* HomeDashboardView::worldRow(const HomeDashboardModel::WorldRow& world) {
    auto* button = new CardButton(10);
    button->setObjectName(text("home-world-" + world.id));
    button->setAccessibleName(text(world.title));
    auto* layout = row(12, button);
    layout->setContentsMargins(16, 16, 16, 16);
    const bool cleared = world.symbol == "checkmark.circle.fill";
    layout->addWidget(
        new SymbolView(world.symbol, 20, cleared ? A50Visual::success() : A50Visual::secondaryInk()));
    auto* title = label(world.title, 16, QFont::DemiBold, A50Visual::ink());
    title->setWordWrap(false);
    layout->addWidget(title, 1);
    auto* count = label(world.count, 13, QFont::Normal, A50Visual::secondaryInk());
    count->setWordWrap(false);
    layout->addWidget(count);
    button->finish();
    connect(button, &QAbstractButton::clicked, this, [this] { call(HomeAction::learn); });
    return button;
}

QWidget* HomeDashboardView::activityCard() {
    auto* card = new A50Surface;
    card->setObjectName("home-activity");
    auto* layout = row(14, card); // the card's own margins are its padding
    auto* heading = label(Model::activityHeading, 15, QFont::DemiBold, A50Visual::ink());
    heading->setWordWrap(false);
    layout->addWidget(heading);
    layout->addStretch(1);
    for (const auto& mark : model_.days)
        layout->addWidget(dayMark(mark));
    return card;
}

} // namespace tonemoor
