/*
 * Shows the Pieces page as one scrolling column that holds the card grid, the course detail and
 * the curated detail, with one of them visible at a time. The model drives it: its changed signal
 * calls refresh, which picks the visible part, updates that part alone and then sees to the
 * message and the rehearsal sheet. Input goes straight to the model and comes back through the
 * same refresh. The number of grid columns depends on the width, so placeCards runs on a resize as
 * well as after a refresh of the grid. The keyboard focus is carried along when one part replaces
 * another.
 */
#include "app/pieces/PiecesView.h"

#include "app/imports/ImportWidgets.h"
#include "app/pieces/PieceCards.h"
#include "app/pieces/PieceDetailViews.h"
#include "app/pieces/RepertoireRehearsalView.h"
#include "app/ui/KeyboardNavigation.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/Placeholder.h"
#include "app/ui/toolkit/QtText.h"
#include "app/ui/toolkit/RowOrColumn.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tonemoor {

namespace PiecesLayout {

// The bound belongs to the wider layout: a page exactly twoColumnWidth wide already gets two
// columns.
int columns(int pageWidth) {
    return pageWidth >= twoColumnWidth ? 2 : 1;
}
// The inset changes at roomyWidth, as the spacing below does, so margins and gaps grow together.
// This happens independently of the number of columns.
int inset(int pageWidth) {
    return pageWidth < roomyWidth ? 20 : 28;
}
int spacing(int pageWidth) {
    return pageWidth < roomyWidth ? 16 : 24;
}

} // namespace PiecesLayout

namespace {

// A filter: its title before a picker whose options are also its values.
QComboBox* filterPicker(const QString& title, const QString& objectName, QWidget* parent, QWidget*& group) {
    // The caller gets two things: the picker as the result and, through the reference, the
    // container with its caption. The container is what goes into the filter row.
    group = new QWidget(parent);
    auto* row = DesignKit::row(8, group);
    auto* caption = DesignKit::label(title, 13, QFont::Normal, A50Visual::ink(), group);
    caption->setWordWrap(false);
    auto* box = new QComboBox(group);
    box->setObjectName(objectName);
    box->setAccessibleName(title);
    box->setFont(A50Visual::font(13));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The buddy ties the caption to its picker, so the two are known to belong together beyond
    // standing side by side.
    caption->setBuddy(box);
    row->addWidget(caption);
    row->addWidget(box);
    return box;
}

// Brings a picker in line with the model without signalling a change. The list is refilled only if
// it differs: with "A", "B" shown and "A", "C" wanted, the counts agree but the second entry does
// not, so it is cleared and filled again. If the counts differ, the comparing loop does not run at
// all, which keeps its index in range. A current value that is not among the options leaves
// nothing selected, as findText then gives -1.
void showOptions(QComboBox* box, const std::vector<std::string>& options, const std::string& current) {
    const QSignalBlocker block(box);
    bool same = box->count() == static_cast<int>(options.size());
    for (int i = 0; same && i < box->count(); ++i)
        same = box->itemText(i) == qText(options[static_cast<std::size_t>(i)]);
    if (!same) {
        box->clear();
        for (const std::string& option : options)
            box->addItem(qText(option));
    }
    box->setCurrentIndex(box->findText(qText(current)));
}

} // namespace

// The environment is optional; without one the page works, but presentRehearsal opens no sheet.
// Every part is built here once, and refresh afterwards only shows, hides and fills.
PiecesView::PiecesView(PiecesViewModel& model, std::optional<PracticeEnvironment> environment,
                       QWidget* parent)
    : QScrollArea(parent), model_(model), environment_(environment) {
    setObjectName("pieces-page");
    setAccessibleName(PiecesTexts::title);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that is always there keeps the viewport's width from changing with the height
    // of the content. The number of columns is taken from that width, so it does not change merely
    // because a filter shortens the page.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, A50Visual::canvas());
    setPalette(palette);

    // The content column, at most 1150 points wide, centred in the page.
    auto* canvas = new QWidget(this);
    canvas->setObjectName("pieces-canvas");
    canvas->setAutoFillBackground(true);
    canvas->setPalette(palette);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    column_ = new QWidget(canvas);
    column_->setMaximumWidth(PiecesLayout::maximumContentWidth);
    centring->addWidget(column_, 1);
    columnLayout_ = new QVBoxLayout(column_);

    // The grid page.
    grid_ = new QWidget(column_);
    grid_->setObjectName("pieces-grid-page");
    gridLayout_ = DesignKit::column(24, grid_);
    gridLayout_->addWidget(new A50PageHeader(PiecesTexts::title, PiecesTexts::subtitle, grid_));
    gridLayout_->addWidget(
        DesignKit::label(PiecesTexts::introduction, 16, QFont::Normal, A50Visual::secondaryInk(), grid_));
    search_ = new QLineEdit(grid_);
    search_->setObjectName("pieces-search");
    search_->setAccessibleName(PiecesTexts::searchPlaceholder);
    search_->setPlaceholderText(PiecesTexts::searchPlaceholder);
    search_->setFont(A50Visual::font(14));
    search_->setClearButtonEnabled(true);
    search_->setMinimumHeight(34);
    gridLayout_->addWidget(search_);
    // textEdited reports the learner's edits and not setText, so the text that refreshGrid writes
    // into the field is not sent back to the model.
    connect(search_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setSearch(text.toStdString()); });

    auto* filters = new QWidget(grid_);
    filters->setObjectName("pieces-filters");
    auto* filterLayout = new RowOrColumnLayout(filters, 16, 8);
    // Each call to filterPicker sets this to a new container, so it has to be added to the row
    // before the next call.
    QWidget* group = nullptr;
    level_ = filterPicker(PiecesTexts::levelTitle, "pieces-level", filters, group);
    filterLayout->addWidget(group);
    style_ = filterPicker(PiecesTexts::styleTitle, "pieces-style", filters, group);
    filterLayout->addWidget(group);
    collection_ = filterPicker(PiecesTexts::collectionTitle, "pieces-collection", filters, group);
    filterLayout->addWidget(group);
    gridLayout_->addWidget(filters);
    // activated is sent when the learner chooses an entry, not when code sets the index. The
    // visible text is passed on as it is, because the options are also the values the model
    // expects.
    connect(level_, &QComboBox::activated, this,
            [this] { model_.setLevel(level_->currentText().toStdString()); });
    connect(style_, &QComboBox::activated, this,
            [this] { model_.setStyle(style_->currentText().toStdString()); });
    connect(collection_, &QComboBox::activated, this,
            [this] { model_.setCollection(collection_->currentText().toStdString()); });

    banner_ = new A50StatusBanner(PiecesTexts::recoveryTitle, {}, true, grid_);
    banner_->setObjectName("pieces-catalogue-issue");
    gridLayout_->addWidget(banner_);
    count_ = DesignKit::label({}, 12, QFont::Normal, A50Visual::secondaryInk(), grid_);
    count_->setObjectName("pieces-count");
    gridLayout_->addWidget(count_);
    cardArea_ = new QWidget(grid_);
    cardArea_->setObjectName("pieces-cards");
    cardGrid_ = new QGridLayout(cardArea_);
    cardGrid_->setContentsMargins(0, 0, 0, 0);
    cardGrid_->setHorizontalSpacing(22);
    cardGrid_->setVerticalSpacing(24);
    gridLayout_->addWidget(cardArea_);

    empty_ = new QWidget(grid_);
    empty_->setObjectName("pieces-empty");
    auto* emptyColumn = DesignKit::column(12, empty_);
    emptyColumn->addWidget(new Placeholder(PiecesTexts::emptySymbol, PiecesTexts::emptyTitle,
                                           PiecesTexts::emptyDescription, empty_));
    auto* clear = ImportWidgets::borderedButton(PiecesTexts::clearFilters, "pieces-clear-filters", empty_);
    clear->setAccessibleName(PiecesTexts::clearFilters);
    emptyColumn->addWidget(clear, 0, Qt::AlignHCenter);
    gridLayout_->addWidget(empty_);
    connect(clear, &QPushButton::clicked, this, [this] { model_.clearSearchAndFilters(); });
    columnLayout_->addWidget(grid_);

    // Both details exist from the start and share the column with the grid. refresh makes sure
    // that one of the three is shown.
    courseDetail_ = new CourseDetailView(model_, column_);
    columnLayout_->addWidget(courseDetail_);
    curatedDetail_ = new CuratedLibraryDetail(model_, column_);
    columnLayout_->addWidget(curatedDetail_);
    message_ = DesignKit::label({}, 14, QFont::Normal, A50Visual::warning(), column_);
    message_->setObjectName("pieces-message");
    columnLayout_->addWidget(message_);
    columnLayout_->addStretch(1);

    // The first refresh comes last because it touches all the widgets made above. It also gives
    // the page its content without waiting for the model's next change.
    setWidget(canvas);
    connect(&model_, &ViewModel::changed, this, &PiecesView::refresh);
    refresh();
}

// The sheet was given the window, not this page, so it is closed here explicitly when the page
// goes.
PiecesView::~PiecesView() {
    if (rehearsal_)
        rehearsal_->closeQuietly();
}

// Null while no rehearsal is presented.
RepertoireRehearsalView* PiecesView::rehearsalSheet() const {
    return rehearsal_;
}

// Curated cards come before course cards. placeCards fills the grid from this list, so this is
// also the order on screen.
std::vector<QWidget*> PiecesView::cards() const {
    std::vector<QWidget*> shown;
    for (auto* card : curatedCards_)
        shown.push_back(card);
    for (auto* card : courseCards_)
        shown.push_back(card);
    return shown;
}

// Index 0 is the page header, so the action lands directly below it. A second action added later
// would stand above the first.
void PiecesView::addGridAction(QWidget* action) {
    action->setParent(grid_);
    gridLayout_->insertWidget(1, action, 0, Qt::AlignLeft);
}

void PiecesView::refresh() {
    const auto display = model_.display();
    QWidget* shownPart = display == PiecesViewModel::Display::grid ? grid_
                         : display == PiecesViewModel::Display::courseDetail
                             ? static_cast<QWidget*>(courseDetail_)
                             : curatedDetail_;
    // A detail or the grid that opens in place of what has the focus takes it: the detail on its
    // first control ("All pieces"), the grid back on the card the learner opened. It takes it
    // before the other parts hide, so the focus never passes through the window on the way.
    QWidget* focused = nullptr;
    if (!shownPart->isVisibleTo(this)) {
        // Whether the page holds the focus is asked before anything is shown or hidden, since
        // hiding a part can move the focus. The control that opened a detail is remembered for the
        // way back; if it is gone or not visible by then, the first control of the grid is used.
        const bool pageFocused = KeyboardNavigation::holdsFocus(*this);
        if (pageFocused && display != PiecesViewModel::Display::grid)
            openedFrom_ = QApplication::focusWidget();
        shownPart->setVisible(true);
        QWidget* first = display == PiecesViewModel::Display::grid && openedFrom_ && openedFrom_->isVisible()
                             ? openedFrom_.data()
                             : KeyboardNavigation::firstControl(*shownPart);
        if (pageFocused && first) {
            first->setFocus(Qt::OtherFocusReason);
            focused = first;
        }
    }
    for (QWidget* part : {grid_, static_cast<QWidget*>(courseDetail_), static_cast<QWidget*>(curatedDetail_)})
        if (part != shownPart)
            part->setVisible(false);
    // Only the visible part is updated. A hidden one may fall behind, and is brought up to date
    // here when it is shown again.
    if (display == PiecesViewModel::Display::grid) {
        refreshGrid();
    } else if (display == PiecesViewModel::Display::courseDetail) {
        if (const auto detail = model_.courseDetail())
            courseDetail_->showDetail(*detail);
    } else if (const auto detail = model_.curatedDetail()) {
        // The colour and artwork are read from the selected piece, because the detail does not
        // carry them.
        const CuratedMusicPiece* piece = model_.selectedCuratedPiece();
        curatedDetail_->showDetail(*detail, piece->colour, piece->artwork);
    }
    ImportWidgets::showText(message_, model_.message());
    presentRehearsal();
    // Comes after the part has been filled, since its texts and cards decide where the focused
    // control ends up.
    if (focused)
        revealFocus(*focused);
}

void PiecesView::revealFocus(QWidget& control) {
    // The part shown in place of another is laid out now rather than on the next turn, at the
    // page's scroll of the part it replaces: the control given the focus is brought into view, so
    // that the learner sees where the keyboard is.
    columnLayout_->activate();
    // Sending the request directly makes the scroll area fit its content and scroll range now.
    // Without it, ensureWidgetVisible would work with the range of the part that was shown before.
    QEvent fit(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &fit);
    ensureWidgetVisible(&control);
}

void PiecesView::refreshGrid() {
    const QString search = qText(model_.search());
    // The text is written only if it differs. setText moves the cursor to the end, which would
    // disturb someone typing in the middle of the field.
    if (search_->text() != search)
        search_->setText(search);
    showOptions(level_, PiecesViewModel::levelOptions(), model_.level());
    showOptions(style_, model_.styleOptions(), model_.style());
    showOptions(collection_, PiecesViewModel::collectionOptions(), model_.collection());
    const auto& issue = model_.inputs().catalogueIssue;
    banner_->setVisible(issue.has_value());
    if (issue)
        banner_->setContent(PiecesTexts::recoveryTitle, qText(*issue), true);
    count_->setText(qText(model_.countText()));

    const auto curated = model_.curatedCards();
    const auto course = model_.courseCards();
    // Taken before cards are added or removed, and for each kind separately: going from 3 curated
    // and 5 course cards to 2 and 6 leaves the total at 8 but still needs a new layout.
    bool placed = curated.size() == curatedCards_.size() && course.size() == courseCards_.size();
    // Cards are kept and only their texts change; the grid is laid again when the count does.
    while (curatedCards_.size() < curated.size()) {
        auto* card = new CuratedLibraryCard(cardArea_);
        connect(card, &QAbstractButton::clicked, this, [this, card] {
            // A curated card's ID is the library prefix followed by the piece's own ID, and the
            // model is given the part after the prefix. The card is asked at the press, so a card
            // reused for another piece opens the one it shows now.
            model_.selectCurated(card->card().id.substr(std::string(PiecesTexts::libraryPrefix).size()));
        });
        curatedCards_.push_back(card);
    }
    while (curatedCards_.size() > curated.size()) {
        // Surplus cards are taken from the end, so the others keep their place in the list and
        // their connections.
        delete curatedCards_.back();
        curatedCards_.pop_back();
    }
    while (courseCards_.size() < course.size()) {
        auto* card = new CourseCardButton(cardArea_);
        connect(card, &QAbstractButton::clicked, this,
                [this, card] { model_.selectCourse(card->card().id); });
        courseCards_.push_back(card);
    }
    while (courseCards_.size() > course.size()) {
        delete courseCards_.back();
        courseCards_.pop_back();
    }
    for (std::size_t i = 0; i < curated.size(); ++i)
        curatedCards_[i]->setCard(curated[i]);
    for (std::size_t i = 0; i < course.size(); ++i)
        courseCards_[i]->setCard(course[i]);
    // placeCards works with 1 or 2 columns, so 0 matches neither and gets it past its early
    // return.
    if (!placed)
        columns_ = 0;
    placeCards();
    // The two conditions are opposites: either the cards are shown or the empty notice with its
    // "clear" button.
    cardArea_->setVisible(!curated.empty() || !course.empty());
    empty_->setVisible(curated.empty() && course.empty());
}

void PiecesView::placeCards() {
    const int width = viewport()->width();
    const int columns = PiecesLayout::columns(width);
    // Margins and spacing are set before the early return, because they can change at a width
    // where the number of columns stays the same.
    columnLayout_->setContentsMargins(PiecesLayout::inset(width), PiecesLayout::inset(width),
                                      PiecesLayout::inset(width), PiecesLayout::inset(width));
    columnLayout_->setSpacing(PiecesLayout::spacing(width));
    gridLayout_->setSpacing(PiecesLayout::spacing(width));
    if (columns == columns_)
        return;
    columns_ = columns;
    // This deletes the layout items only. The cards themselves belong to cardArea_ and are placed
    // again below.
    while (cardGrid_->count() > 0)
        delete cardGrid_->takeAt(0);
    const auto shown = cards();
    // Fills row by row: with two columns, index 3 goes to row 1, column 1; with one column it goes
    // to row 3, column 0.
    for (std::size_t i = 0; i < shown.size(); ++i)
        cardGrid_->addWidget(shown[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns,
                             Qt::AlignTop);
    // Both columns are set each time, so that going from two columns to one takes the stretch from
    // the second. Otherwise the empty column would go on claiming half the width.
    for (int c = 0; c < 2; ++c)
        cardGrid_->setColumnStretch(c, c < columns ? 1 : 0);
}

void PiecesView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeCards();
}

void PiecesView::presentRehearsal() {
    // Compares what the model wants with what is open and acts only on a difference, so it can run
    // on every refresh. When the sheet goes, the member is cleared before closeQuietly is called,
    // so a refresh during that call finds no sheet to close a second time.
    const bool wanted = model_.showsRehearsal() && environment_;
    if (wanted && !rehearsal_) {
        rehearsal_ = new RepertoireRehearsalView(model_.controller(), *environment_, window());
        rehearsal_->open();
    } else if (!wanted && rehearsal_) {
        // The coordinator closed the rehearsal: the sheet goes without closing it again.
        std::exchange(rehearsal_, nullptr)->closeQuietly();
    }
}

} // namespace tonemoor
