/*
 * Creates and styles the screen's Qt controls and keeps programmatic updates apart from the
 * learner's choices. The titled row made by `picker` is also the base of BarPicker, and
 * `showItems` fills both kinds of list with signals blocked, so a refresh does not come back as a
 * choice. Labels come from one function that uses a class with cached heights, and both button
 * makers pass through the same press gate. Widgets made here belong to the parent they are given.
 */
#include "app/imports/ImportWidgets.h"

#include "app/imports/ImportTexts.h"

#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/PressGate.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>

#include <algorithm>
#include <limits>
#include <optional>

namespace tonemoor::ImportWidgets {

namespace {

// A label whose text can be selected lays its text out as a document, twice (at the width
// asked, then back), each time a layout asks for its height for a width; layouts ask that of
// every label beside a line that appeared or went, several times over, so a refresh of the
// review spent most of its time there. The heights are kept while what they depend on stays.
class SelectableLabel final : public QLabel {
public:
    using QLabel::QLabel;

    // Compares the label's present state with the state the kept heights were measured for and
    // drops them all on a difference. Asking for widths 200, 300 and 200 again measures twice and
    // answers the third from the list.
    int heightForWidth(int width) const override {
        Measure now = measure();
        if (!(now == measured_)) {
            measured_ = std::move(now);
            heights_.clear();
        }
        for (const auto& [known, height] : heights_)
            if (known == width)
                return height;
        const int height = QLabel::heightForWidth(width);
        // At most four widths are kept, and the one stored first goes, however recently it was
        // used: after 100, 200, 300 and 400, asking for 500 drops 100.
        if (heights_.size() == 4)
            heights_.erase(heights_.begin());
        heights_.emplace_back(width, height);
        return height;
    }

protected:
    void changeEvent(QEvent* event) override {
        heights_.clear(); // a new style may measure the same text differently
        QLabel::changeEvent(event);
    }

private:
    // What the height for a width depends on.
    struct Measure {
        QString text;
        QFont font;
        // Carries the word-wrap flag too, whose bit lies outside the alignment bits.
        int alignment = 0;
        int flags = 0;
        int format = 0;
        int margin = 0;
        int indent = 0;
        int frame = 0;
        QMargins contents;
        QSize minimum;
        // Being defaulted, it takes in a new field by itself, but `measure` must then fill that
        // field.
        bool operator==(const Measure&) const = default;
    };

    // The values are matched to the fields by position, so both lists must keep the same order.
    Measure measure() const {
        return {text(),
                font(),
                static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0),
                static_cast<int>(textInteractionFlags()),
                static_cast<int>(textFormat()),
                margin(),
                indent(),
                frameWidth(),
                contentsMargins(),
                minimumSize()};
    }

    // Mutable because Qt declares heightForWidth const, yet the cache is updated there.
    mutable Measure measured_;
    // Pairs of width and height, valid only for the state in `measured_`.
    mutable std::vector<std::pair<int, int>> heights_;
};

} // namespace

QLabel* label(const QString& text, int size, QFont::Weight weight, bool secondary, QWidget* parent) {
    QLabel* made = DesignKit::styleLabel(new SelectableLabel(text, parent), size, weight,
                                         secondary ? A50Visual::secondaryInk() : A50Visual::ink());
    made->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return made;
}

QLabel* heading(const QString& text, int size, QWidget* parent) {
    return label(text, size, QFont::DemiBold, false, parent);
}

void setWarning(QLabel* label, bool warning) {
    DesignKit::setTextColour(label, warning ? A50Visual::warning() : A50Visual::secondaryInk());
}

TitledPicker picker(const QString& title, const QString& objectName, int maximumWidth, QWidget* parent) {
    auto* group = new QWidget(parent);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* caption = new QLabel(title, group);
    caption->setFont(A50Visual::font(13));
    caption->setMinimumWidth(104);
    auto* box = new QComboBox(group);
    box->setObjectName(objectName);
    box->setAccessibleName(title);
    box->setFont(A50Visual::font(13));
    box->setMaximumWidth(maximumWidth);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    caption->setBuddy(box);
    row->addWidget(caption);
    row->addWidget(box);
    // Takes the spare width, so the caption and box stay together at the left.
    row->addStretch(1);
    return {group, box};
}

void showItems(QComboBox* box, const std::vector<std::pair<QString, QVariant>>& items,
               const QVariant& current) {
    // Clearing, adding and selecting would each signal a changed index; the blocker holds that
    // back until the function returns.
    const QSignalBlocker block(box);
    bool same = box->count() == static_cast<int>(items.size());
    // The counts were compared first, so the index is valid in both lists, and the loop stops at
    // the first difference.
    for (int i = 0; same && i < box->count(); ++i)
        same = box->itemText(i) == items[static_cast<std::size_t>(i)].first &&
               box->itemData(i) == items[static_cast<std::size_t>(i)].second;
    if (!same) {
        // Rebuilt items are enabled again, so setItemEnabled has to be called after this function,
        // not before.
        box->clear();
        for (const auto& [text, data] : items)
            box->addItem(text, data);
    }
    // When no item holds `current`, findData gives -1 and the box shows no selection.
    box->setCurrentIndex(box->findData(current));
}

BarPicker::BarPicker(const QString& title, const QString& objectName,
                     std::function<void(std::int64_t)> chosen, QWidget* parent)
    : QWidget(parent) {
    const TitledPicker titled = picker(title, objectName, 220, this);
    list_ = titled.box;
    number_ = new QSpinBox(titled.group);
    number_->setObjectName(objectName + QStringLiteral("-number"));
    number_->setAccessibleName(title);
    number_->setFont(A50Visual::font(13));
    number_->setPrefix(QString::fromUtf8(ImportTexts::barTitle));
    // Without this, typing 120 would report 1, then 12, then 120.
    number_->setKeyboardTracking(false);
    number_->hide();
    // Position 2 follows the caption at 0 and the list at 1 and comes before the stretch. The cast
    // relies on `picker` using a QHBoxLayout.
    static_cast<QHBoxLayout*>(titled.group->layout())->insertWidget(2, number_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(titled.group);
    // `activated` is sent only when the learner picks an item, even the one already chosen.
    connect(list_, &QComboBox::activated, this,
            [this, chosen](int index) { chosen(list_->itemData(index).toLongLong()); });
    // `valueChanged` is also sent for changes made by code, which is why `show` blocks the box.
    connect(number_, &QSpinBox::valueChanged, this, [chosen](int value) { chosen(value); });
}

void BarPicker::show(std::int64_t first, std::int64_t last, std::int64_t current, bool byNumber) {
    list_->setVisible(!byNumber);
    number_->setVisible(byNumber);
    if (byNumber) {
        const QSignalBlocker block(number_);
        constexpr std::int64_t largest = std::numeric_limits<int>::max();
        // Bars are 64-bit but the box holds an int, so a last bar of 3,000,000,000 becomes
        // 2,147,483,647. The range must come before the value: going from 1–50 to 1–900 with bar
        // 700, the old range would cut it to 50.
        number_->setRange(static_cast<int>(std::clamp<std::int64_t>(first, 1, largest)),
                          static_cast<int>(std::clamp<std::int64_t>(last, 1, largest)));
        number_->setValue(static_cast<int>(std::clamp<std::int64_t>(current, 1, largest)));
        list_->clear();
        return;
    }
    std::vector<std::pair<QString, QVariant>> bars;
    // With `first` above `last` nothing is added, and showItems empties the list.
    for (std::int64_t bar = first; bar <= last; ++bar)
        bars.emplace_back(QString::fromUtf8(ImportTexts::barTitle) + QString::number(bar),
                          QVariant::fromValue<qlonglong>(bar));
    // Uses the same type as the items' data, so that findData can match it.
    showItems(list_, bars, QVariant::fromValue<qlonglong>(current));
}

void setItemEnabled(QComboBox* box, int index, bool enabled) {
    // A model of another kind or an index without an item leaves the picker unchanged.
    if (auto* items = qobject_cast<QStandardItemModel*>(box->model()))
        if (QStandardItem* item = items->item(index))
            item->setEnabled(enabled);
}

QString joinLines(const std::vector<std::string>& lines) {
    QStringList joined;
    for (const std::string& line : lines)
        joined << qText(line);
    return joined.join('\n');
}

void prepareSheet(QDialog* sheet, const QString& objectName, const QString& title) {
    sheet->setObjectName(objectName);
    sheet->setWindowTitle(title);
    sheet->setAccessibleName(title);
    sheet->setWindowModality(Qt::WindowModal);
    // The sheet must be created with new, and a pointer kept to it must not be used after closing.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, A50Visual::canvas());
    sheet->setPalette(palette);
}

void actsOncePerGesture(QAbstractButton& button) {
    new PressGate(button);
}

QPushButton* borderedButton(const QString& title, const QString& objectName, QWidget* parent) {
    auto* button = new A50BorderedButton(title, {}, 13, parent);
    button->setObjectName(objectName);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    actsOncePerGesture(*button);
    return button;
}

QPushButton* plainButton(const QString& title, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(title);
    button->setFont(A50Visual::font(13, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The colours fill %1, %2 and %3 in order: normal, pressed, disabled.
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; "
                                         "padding: 4px 0; text-align: left; }"
                                         "QPushButton:pressed { color: %2; }"
                                         "QPushButton:disabled { color: %3; }")
                              .arg(A50Visual::accent().name(), A50Visual::pressedAccent().name(),
                                   A50Visual::secondaryInk().name()));
    actsOncePerGesture(*button);
    return button;
}

QWidget* card(const QString& objectName, int spacing, QVBoxLayout*& column, QWidget* parent) {
    auto* surface = new A50Surface(parent);
    surface->setObjectName(objectName);
    // Handed back through the reference, so the caller can fill the card without looking up its
    // layout.
    column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 0, 0, 0); // the surface keeps its own padding
    column->setSpacing(spacing);
    return surface;
}

void showText(QLabel* label, const std::optional<std::string>& text) {
    if (text)
        label->setText(qText(*text));
    // Without a text the old one stays in the hidden label, so visibility alone tells whether it
    // applies.
    label->setVisible(text.has_value());
}

} // namespace tonemoor::ImportWidgets
