/*
 * Builds and paints the sidebar: a title row, one button for each sidebar destination, two footer
 * buttons and a tagline. A click on a destination only asks the RootController for the new
 * selection; the rows are marked again when RootState reports a change, so the highlight follows
 * the state and not the click. SidebarButton paints itself from its selected flag, padding and
 * keyboard focus. The column's compact setting changes the sizes without rebuilding any widget.
 */
#include "app/shell/SidebarColumn.h"

#include "app/shell/root/RootController.h"
#include "app/ui/KeyboardNavigation.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/FocusRing.h"
#include "app/ui/design/Symbols.h"
#include "app/ui/toolkit/CurrentItem.h"
#include "app/ui/toolkit/PressGate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tonemoor {

SidebarButton::SidebarButton(const QString& title, std::string symbol, int fontSize, QFont::Weight weight,
                             int height, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)) {
    setText(title);
    setAccessibleName(title);
    setFont(A50Visual::font(fontSize, weight));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // A row moves the window on to its page: a quick second stroke is no second press.
    new PressGate(*this);
    // Tab reaches the button but a mouse click does not move the focus to it, so clicking a row
    // leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    (void)KeyboardNavigation::active(); // follows the input from now on
}

// Focus alone is not enough: the ring appears only while the keyboard is what the user is
// navigating with.
bool SidebarButton::showsFocusRing() const {
    return hasFocus() && KeyboardNavigation::active();
}

void SidebarButton::setSelected(bool selected) {
    // Assistive technology hears the row of the page shown as the current one.
    CurrentItem::setCurrent(*this, selected);
    // Comes after the call above, so that a call which changes nothing on screen still states the
    // row's status, as the column does for each new row. Only the repaint is saved.
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

void SidebarButton::setHorizontalPadding(int padding) {
    padding_ = padding;
    // The padding is part of sizeHint, so the layout has to ask for it again as well as the button
    // being repainted.
    updateGeometry();
    update();
}

QSize SidebarButton::sizeHint() const {
    // Padding, symbol, gap, title, padding, in the same measures as paintEvent uses: with a
    // padding of 12 and a title 100 wide, 12 + 20 + 10 + 100 + 12 = 154. Change both together.
    return {padding_ + 20 + 10 + fontMetrics().horizontalAdvance(text()) + padding_, height()};
}

void SidebarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(A50Visual::accentSoft());
        painter.drawRoundedRect(QRectF(rect()), 9, 9);
    }
    if (showsFocusRing())
        FocusRing::paint(painter, QRectF(rect()), 9);
    const QColor& colour = selected_ ? A50Visual::accent() : A50Visual::ink();
    const int symbolSize = 20;
    // Centred vertically: in a row 42 high the symbol starts at (42 - 20) / 2 = 11.
    const QRectF symbolRect(padding_, (height() - symbolSize) / 2.0, symbolSize, symbolSize);
    Symbols::draw(painter, symbolRect, symbol_, colour);
    // The title stays in the ink colour even when selected; only the symbol and the background
    // change. The pen must be set again here because the background was drawn without one.
    painter.setPen(A50Visual::ink());
    painter.setFont(font());
    // With a padding of 12 the symbol ends at 32 and the title starts at 42. In a button 200 wide
    // that leaves 200 - 32 - 10 - 12 = 146, and a longer title is cut with an ellipsis.
    const QRect textRect(static_cast<int>(symbolRect.right()) + 10, 0,
                         width() - static_cast<int>(symbolRect.right()) - 10 - padding_, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

SidebarColumn::SidebarColumn(RootController& root, QWidget* parent)
    : QWidget(parent), root_(root), layout_(new QVBoxLayout(this)),
      titleSymbol_(new SymbolView("pianokeys", 22, A50Visual::ink(), this)),
      title_(new QLabel("Tonemoor", this)),
      tagline_(
          DesignKit::label("Learn · Play · Explore", 12, QFont::Normal, A50Visual::secondaryInk(), this)) {
    setObjectName("sidebar");
    setAccessibleName("Sidebar");
    layout_->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 20, 0, 20);
    titleRow->setSpacing(8);
    titleSymbol_->setObjectName("sidebar-title-symbol");
    titleRow->addWidget(titleSymbol_);
    title_->setObjectName("sidebar-title");
    title_->setAccessibleName("Tonemoor");
    DesignKit::setTextColour(title_, A50Visual::ink());
    titleRow->addWidget(title_, 1);
    layout_->addLayout(titleRow);

    for (const Destination destination : Destinations::sidebarDestinations()) {
        const QString title = QString::fromUtf8(Destinations::title(destination));
        auto* row = new SidebarButton(title, std::string(Destinations::symbol(destination)), 16,
                                      QFont::Medium, 42, this);
        row->setObjectName("sidebar-" + title.toLower());
        row->setSelected(false);
        // The key equivalent is a digit character: '1' - '0' is 1, which gives Qt::Key_1 and so
        // Ctrl+1. Every sidebar destination must have one, as it is dereferenced unchecked. It is
        // set after the constructor's setText, which would clear a shortcut set earlier.
        row->setShortcut(
            QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + (*Destinations::keyEquivalent(destination) - '0'))));
        connect(row, &QAbstractButton::clicked, this,
                [this, destination] { root_.setSelection(destination); });
        // Kept by destination so that showSelection can compare each row with the state; the
        // column owns the button as its parent.
        rows_.emplace(destination, row);
        layout_->addWidget(row);
    }
    // Takes up the spare height, which keeps what follows at the foot of the column.
    layout_->addStretch(1);

    auto* library = new SidebarButton("Content library", "books.vertical", 14, QFont::Medium, 20 + 20, this);
    library->setObjectName("sidebar-content-library");
    connect(library, &QAbstractButton::clicked, this, [this] { root_.showContentLibrary(); });
    layout_->addWidget(library);
    footer_.push_back(library);
    auto* settings = new SidebarButton("Settings", "gearshape", 14, QFont::Medium, 20 + 20, this);
    settings->setObjectName("sidebar-settings");
    connect(settings, &QAbstractButton::clicked, this, [this] { root_.showSettings(); });
    layout_->addWidget(settings);
    footer_.push_back(settings);

    auto* mountains = new SidebarMountains(this);
    layout_->addWidget(mountains);
    tagline_->setObjectName("sidebar-tagline");
    tagline_->setWordWrap(false);
    layout_->addWidget(tagline_);

    connect(&root_.state(), &RootState::changed, this, &SidebarColumn::showSelection);
    // setCompact returns early when nothing changes, so the flag is first set to the opposite to
    // make the regular sizes apply once. This has to follow the footer buttons, whose padding it
    // sets.
    compact_ = true;
    setCompact(false);
    // The signal reports only later changes, so the selection already in the state is shown here.
    showSelection();
}

void SidebarColumn::setCompact(bool compact) {
    if (compact_ == compact)
        return;
    compact_ = compact;
    const auto& metrics = compact ? RootWindowModel::compactSidebar : RootWindowModel::regularSidebar;
    setFixedWidth(metrics.width);
    layout_->setContentsMargins(metrics.horizontalPadding, 0, metrics.horizontalPadding, 20);
    title_->setFont(A50Visual::font(metrics.titleSize, QFont::Bold));
    // The symbol is a square with the title's font size as its side, so the two shrink together.
    titleSymbol_->setFixedSize(metrics.titleSize, metrics.titleSize);
    tagline_->setVisible(metrics.showsTagline);
    // The plain buttons at the foot give up their inset in the narrow column, so their titles fit.
    for (SidebarButton* button : footer_)
        button->setHorizontalPadding(compact ? 2 : 12);
}

void SidebarColumn::showSelection() {
    // Every row is visited, so the previous one is unmarked in the same pass. A selection that has
    // no row here leaves them all unmarked.
    for (const auto& [destination, row] : rows_)
        row->setSelected(root_.state().selection == destination);
}

void SidebarColumn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), A50Visual::sidebar());
}

} // namespace tonemoor
