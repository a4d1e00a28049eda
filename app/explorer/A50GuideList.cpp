/*
 * Flattens the guide's sections into one row model, paints the rows through a delegate and reports
 * a chosen control by its id. Title rows and control rows share the model, and a title carries an
 * empty id, which keeps it from being chosen or found. The widget's height is the sum of its row
 * heights, so it is set again after the sections change and after the width changes. Since the
 * list does not scroll, a move of the current row is passed on to the enclosing scroll area.
 */
#include "app/explorer/A50GuideList.h"

#include "app/explorer/CardRowDelegate.h"
#include "app/explorer/ExplorerWidgets.h"
#include "app/ui/design/A50Visual.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>

namespace tonemoor {

using ExplorerWidgets::qText;

namespace {

// Numbered from above Qt::UserRole, so none collides with the roles Qt itself asks the model for.
enum Role { purposeRole = Qt::UserRole + 1, controlRole, headerRole };

constexpr int cardPadding = 15;
constexpr int rowGap = 10;
constexpr int sectionGap = 20;
constexpr int labelSize = 15;
constexpr int purposeSize = 13;
constexpr int titleSize = 18;

// The first title takes its text height plus 10 below it; a later one adds 20 - 10 = 10 more,
// which paint leaves above the text.
int headerHeight(bool first) {
    return (first ? 0 : sectionGap - rowGap) +
           QFontMetrics(A50Visual::font(titleSize, QFont::DemiBold)).height() + rowGap;
}

// A group's title in its font, or a control's white card: its label over its purpose, and a
// chevron, outlined in the accent while the pointer or the keyboard is on it.
class GuideCardDelegate final : public CardRowDelegate {
public:
    explicit GuideCardDelegate(QListView* list)
        : CardRowDelegate(
              {cardPadding, rowGap, labelSize, QFont::Medium, purposeSize, purposeRole, 10, true, true},
              list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The width of 100 is nominal: the list's own sizeHint adds up heights and ignores row
        // widths.
        if (index.data(headerRole).toBool())
            return {100, headerHeight(index.row() == 0)};
        return CardRowDelegate::sizeHint(option, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!index.data(headerRole).toBool()) {
            CardRowDelegate::paint(painter, option, index);
            return;
        }
        // The painter is shared by the rows of one paint pass, so the title's font and pen are
        // undone afterwards.
        painter->save();
        painter->setFont(A50Visual::font(titleSize, QFont::DemiBold));
        painter->setPen(A50Visual::ink());
        // With the gap below cut off and the text aligned to the bottom, the extra height of a
        // later title ends up above it, apart from the group before.
        const QRect text = option.rect.adjusted(0, 0, 0, -rowGap);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
        painter->restore();
    }
};

} // namespace

// The sections as one flat list: a title row before each group's control rows.
class A50GuideListRows final : public QAbstractListModel {
public:
    // A title leaves purpose and controlID empty; a control fills all the texts.
    struct Row {
        bool header = false;
        QString text;
        QString purpose;
        std::string controlID;
    };

    // Replaces all rows inside a model reset, so the view drops its old indexes and its current
    // row. A section with two guides gives three rows, and one without guides still gives its
    // title.
    void setSections(const std::vector<A50ExplorerPage::GuideSection>& sections) {
        beginResetModel();
        rows_.clear();
        for (const auto& section : sections) {
            rows_.push_back({true, qText(section.title), {}, {}});
            for (const A50ControlGuide& guide : section.guides)
                rows_.push_back({false, qText(guide.label), qText(guide.purpose), guide.id});
        }
        endResetModel();
    }
    const std::vector<Row>& rows() const { return rows_; }

    // The rows have no children, so a valid parent has to answer 0.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // A group's title is passed over by the arrow keys.
        if (!index.isValid() || rows_[static_cast<std::size_t>(index.row())].header)
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
            return {};
        const Row& row = rows_[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return row.text;
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole:
            // The card shows each on one line; the whole texts stay within reach.
            return row.header ? row.text : row.text + ", " + row.purpose;
        case purposeRole:
            return row.purpose;
        case controlRole:
            return QString::fromStdString(row.controlID);
        case headerRole:
            return row.header;
        default:
            return {};
        }
    }

private:
    std::vector<Row> rows_;
};

// setModel does not take ownership: the rows stay with rows_, while the delegate is a child of the
// list.
A50GuideList::A50GuideList(QWidget* parent) : QListView(parent), rows_(std::make_unique<A50GuideListRows>()) {
    setObjectName("explorer-guide-list");
    setAccessibleName("Controls");
    setModel(rows_.get());
    setItemDelegate(new GuideCardDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Nothing is ever selected; the keyboard moves only the current row, and a choice leaves
    // through controlChosen.
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A title's id is empty, so clicking one emits nothing.
    const auto choose = [this](const QModelIndex& index) {
        const std::string id = controlAt(index);
        if (!id.empty())
            emit controlChosen(id);
    };
    connect(this, &QListView::clicked, this, choose);
    connect(this, &QListView::activated, this, choose);
}

A50GuideList::~A50GuideList() {
    // rows_ is destroyed before the QListView base, so the view lets go of the model while both
    // still exist.
    setModel(nullptr);
}

void A50GuideList::setSections(const std::vector<A50ExplorerPage::GuideSection>& sections) {
    // The model is filled first, because sizeHint measures the rows it holds at that moment.
    rows_->setSections(sections);
    setFixedHeight(sizeHint().height());
}

void A50GuideList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Purposes wrap to the width: the rows' heights follow it.
    if (event->size().width() != event->oldSize().width()) {
        // Setting the fixed height causes another resize event, but with the width unchanged, so
        // the test above ends the cycle there.
        doItemsLayout();
        setFixedHeight(sizeHint().height());
    }
}

// Searches from the top, so an id listed twice gives its first row. Titles are skipped, otherwise
// an empty id would match one.
QModelIndex A50GuideList::indexOf(const std::string& controlID) const {
    const auto& rows = rows_->rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].header && rows[i].controlID == controlID)
            return rows_->index(static_cast<int>(i));
    return {};
}

std::string A50GuideList::controlAt(const QModelIndex& index) const {
    return index.isValid() ? index.data(controlRole).toString().toStdString() : std::string();
}

// Climbs the parents to the nearest scroll area whose content holds this list; without one,
// nothing is scrolled. An invalid current row, as after a reset, is ignored.
void A50GuideList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto* scroll = qobject_cast<QScrollArea*>(ancestor);
        if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(this))
            continue;
        const QRect row = visualRect(current);
        // visualRect answers in the viewport's coordinates, while ensureVisible expects those of
        // the scrolled widget. For a row 60 high the margin is 30 + 10 = 40 above and below the
        // centre.
        const QPoint centre = viewport()->mapTo(scroll->widget(), row.center());
        // The whole card and a little of what is around it.
        scroll->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + rowGap);
        return;
    }
}

// An empty list has height 0. The width of 400 is only a preference.
QSize A50GuideList::sizeHint() const {
    // Every row at the height its delegate paints it.
    int height = 0;
    for (int row = 0; row < rows_->rowCount({}); ++row)
        height += sizeHintForIndex(rows_->index(row)).height();
    return {400, height};
}

} // namespace tonemoor
