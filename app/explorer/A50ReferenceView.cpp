/*
 * Shows the reference rows in a window-modal sheet with category buttons, a search field and a
 * scrolling list, and provides the button that opens it. A click or an edit goes to setCategory()
 * or setSearch(), which changes the model first and then calls refresh() to bring buttons, hint
 * and list into line with it. The list adapter copies no rows; it reads the model's current ones
 * on request, so each filter change must be followed by its reset. The launcher keeps at most one
 * sheet open and creates a fresh one after the last has gone.
 */
#include "app/explorer/A50ReferenceView.h"

#include "app/explorer/CardRowDelegate.h"
#include "app/explorer/ExplorerTexts.h"
#include "app/explorer/ExplorerWidgets.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"

#include <QAbstractListModel>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace tonemoor {

using ExplorerWidgets::qText;

namespace {

constexpr int rowPadding = 10;
constexpr int rowGap = 12;
constexpr int titleSize = 13;
constexpr int captionSize = 10;
// Starts above the roles Qt reserves. The delegate is given this number and the row list answers
// it, so both must use the same one.
enum Role { captionRole = Qt::UserRole + 1 };

// A row card: the title over the caption on the accent wash, 12 points above the next.
CardRowDelegate* rowCardDelegate(QObject* parent) {
    return new CardRowDelegate(
        {rowPadding, rowGap, titleSize, QFont::Bold, captionSize, captionRole, 8, false}, parent);
}

} // namespace

// The rows the model keeps, as a list the view asks for only as far as it shows.
class A50ReferenceRowList final : public QAbstractListModel {
public:
    // Only a reference is kept, so the model must outlive this list.
    explicit A50ReferenceRowList(const A50ReferenceModel& model) : model_(model) {}

    // Makes the view drop its old row count and indexes and ask again. refresh() calls it once the
    // model has filtered.
    void reset() {
        beginResetModel();
        endResetModel();
    }
    // A valid parent is a row, and rows have no children, so the list stays flat.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(model_.rows().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // An index made before a filter can point past the end of a shorter result; it gets an
        // empty value instead of reading outside the vector.
        if (!index.isValid() || index.row() >= static_cast<int>(model_.rows().size()))
            return {};
        const A50ReferenceRows::Row& row = *model_.rows()[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole)
            return qText(row.title);
        if (role == captionRole)
            return qText(row.caption);
        if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return qText(row.title + ", " + row.caption);
        return {};
    }

private:
    const A50ReferenceModel& model_;
};

// The row list binds to model_, which is declared earlier in the class and therefore built first
// and destroyed last. Reordering those members would break this.
A50ReferenceView::A50ReferenceView(const A50ReferenceCatalogue& catalogue, QWidget* parent)
    : QDialog(parent), model_(catalogue), search_(new QLineEdit(this)), hint_(new QLabel(this)),
      list_(new QListView(this)), rows_(std::make_unique<A50ReferenceRowList>(model_)) {
    setObjectName("preset-reference-sheet");
    setWindowTitle(ExplorerTexts::referenceTitle);
    setAccessibleName(ExplorerTexts::referenceTitle);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(650, 450);
    // Opens at 720 by 640, and the user can shrink it to 650 by 450.
    resize(sizeHint());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* title = DesignKit::label(ExplorerTexts::referenceTitle, 17, QFont::Bold, A50Visual::ink(), this);
    title->setObjectName("preset-reference-title");
    header->addWidget(title, 1);
    auto* done = ExplorerWidgets::pushButton(ExplorerTexts::done, "preset-reference-done", this);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    column->addLayout(header);
    column->addWidget(
        DesignKit::label(qText(ExplorerTexts::referenceClaim()), 14, QFont::Normal, A50Visual::ink(), this));

    auto* picker = new QWidget(this);
    picker->setObjectName("preset-reference-categories");
    picker->setAccessibleName(ExplorerTexts::referencePickerLabel);
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* group = new QButtonGroup(this);
    // Buttons are stored in the same order as categories(), which categoryButton() relies on. The
    // object name is the lower-case category with hyphens, so "Motion Effect" ends in
    // "motion-effect".
    for (const char* category : A50ReferenceRows::categories()) {
        auto* segment = ExplorerWidgets::segment(
            category,
            QStringLiteral("preset-reference-category-%1").arg(QString(category).toLower().replace(' ', '-')),
            picker);
        group->addButton(segment);
        connect(segment, &QToolButton::clicked, this, [this, category] { setCategory(category); });
        segments->addWidget(segment);
        categories_.push_back(segment);
    }
    column->addWidget(picker);

    search_->setObjectName("preset-reference-search");
    search_->setAccessibleName(ExplorerTexts::referenceSearch);
    search_->setPlaceholderText(ExplorerTexts::referenceSearch);
    search_->setFont(A50Visual::font(13));
    search_->setClearButtonEnabled(true);
    // textEdited reports the user's edits but not setText(), so setSearch() can fill the field
    // without being called again from here.
    connect(search_, &QLineEdit::textEdited, this,
            [this](const QString& text) { setSearch(text.toStdString()); });
    column->addWidget(search_);

    hint_->setObjectName("preset-reference-hint");
    hint_->setFont(A50Visual::font(14));
    hint_->setWordWrap(true);
    column->addWidget(hint_);

    list_->setObjectName("preset-reference-rows");
    list_->setAccessibleName("Reference rows");
    // The view does not take ownership of its model or its delegate: the row list belongs to
    // rows_, and the delegate is freed as a child of the list.
    list_->setModel(rows_.get());
    list_->setItemDelegate(rowCardDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    // A permanent scroll bar keeps the row width the same however few rows a search leaves.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setResizeMode(QListView::Adjust);
    // Lets the view measure one row and use that size for all, so it need not lay out a whole
    // category. It holds only while every row has the same height.
    list_->setUniformItemSizes(true);
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base, A50Visual::surface());
    list_->setPalette(palette);
    column->addWidget(list_, 1);
    // Comes last because it needs the buttons, the hint and the attached row list; it gives them
    // their first content.
    refresh();
}

// Members are destroyed before the base class deletes child widgets, so rows_ would go while list_
// still exists. Detaching first keeps that order harmless.
A50ReferenceView::~A50ReferenceView() {
    // The list view reads the row list until it goes.
    list_->setModel(nullptr);
}

// Finds the button by its position in categories(). An unknown name gives null, so callers must
// check.
QToolButton* A50ReferenceView::categoryButton(const std::string& category) const {
    const auto& all = A50ReferenceRows::categories();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (category == all[i])
            return categories_[i];
    return nullptr;
}

// The model changes before refresh(), which reads the category back from it. The search text stays
// in force for the new category.
void A50ReferenceView::setCategory(const std::string& category) {
    model_.setCategory(category);
    list_->scrollToTop();
    refresh();
}

void A50ReferenceView::setSearch(const std::string& search) {
    // While the user types, the field already holds this text, and setting it again would move the
    // cursor to the end. Only a search set from code needs to be written into it.
    if (search_->text().toStdString() != search)
        search_->setText(QString::fromStdString(search));
    model_.setSearch(search);
    refresh();
}

void A50ReferenceView::refresh() {
    // An exclusive button group refuses to uncheck its checked button, so the old category may
    // ignore its call here; checking the new one is what releases it.
    for (QToolButton* segment : categories_)
        segment->setChecked(segment->text().toStdString() == model_.category());
    hint_->setText(qText(model_.hint()));
    rows_->reset();
}

void A50ReferenceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), A50Visual::surface());
}

A50PresetReferenceLauncher::A50PresetReferenceLauncher(QWidget* parent)
    : A50BorderedButton(ExplorerTexts::launcher, "books.vertical", 13, parent) {
    setObjectName("preset-reference-launcher");
    connect(this, &QPushButton::clicked, this, &A50PresetReferenceLauncher::open);
}

void A50PresetReferenceLauncher::open() {
    // The guarded pointer turns null when the sheet is deleted. Until then a further click does
    // nothing, and afterwards the next click builds a new sheet.
    if (sheet_)
        return;
    // Built anew each time: an empty search on the voices.
    sheet_ = new A50ReferenceView(A50ReferenceCatalogue::shared(), window());
    // Closing must delete the sheet, or the pointer would stay set and the button would not open
    // it again. open() returns at once, so the sheet has to live on the heap.
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->open();
}

} // namespace tonemoor
