/*
 * Shows a panel mapping as two combo boxes whose items carry their number as item data, and turns
 * a choice back into a mapping. A choice passes with the current mapping through the model's
 * functions, and the result is stored and then emitted. setMapping() goes the other way, from a
 * mapping to the selected items, and emits nothing. Both ways share mapping_, so a change in one
 * picker keeps the other's value.
 */
#include "app/workspace/A50LayoutSelector.h"

#include "app/ui/design/A50Visual.h"
#include "app/workspace/A50LayoutSelectorModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace tonemoor {

namespace {

QComboBox* picker(QWidget* parent, const std::vector<A50LayoutSelectorModel::Item>& items, const char* title,
                  int width) {
    auto* box = new QComboBox(parent);
    for (const A50LayoutSelectorModel::Item& item : items)
        box->addItem(QString::fromStdString(item.label), item.value);
    box->setFixedWidth(width);
    box->setAccessibleName(QString::fromUtf8(title));
    box->setFont(A50Visual::font(13));
    return box;
}

// A picker titled as a picker is: its title before it.
QWidget* titled(QWidget* parent, const char* title, QComboBox* box) {
    auto* group = new QWidget(parent);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* label = new QLabel(QString::fromUtf8(title), group);
    label->setFont(A50Visual::font(13));
    label->setBuddy(box);
    row->addWidget(label);
    // The layout moves the box from its first parent to the group.
    row->addWidget(box);
    // box->width() is right before any layout has run because picker() fixed it; the 6 repeats the
    // row's spacing.
    group->setFixedWidth(box->width() + label->sizeHint().width() + 6);
    return group;
}

} // namespace

A50LayoutSelector::A50LayoutSelector(QWidget* parent) : QWidget(parent) {
    using namespace A50LayoutSelectorModel;
    setObjectName(QStringLiteral("a50-layout-selector"));
    setAccessibleName(QString::fromUtf8(accessibleLabel));
    octave_ = picker(this, octaveItems(), octaveTitle, octaveWidth);
    octave_->setObjectName(QStringLiteral("a50-layout-octave"));
    transpose_ = picker(this, transposeItems(), transposeTitle, transposeWidth);
    transpose_->setObjectName(QStringLiteral("a50-layout-transpose"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(titled(this, octaveTitle, octave_));
    row->addWidget(titled(this, transposeTitle, transpose_));
    row->addStretch(1);
    setMapping(mapping_);

    // activated comes only from the user, also when the same item is chosen again, so
    // mappingChosen can repeat an unchanged mapping.
    connect(octave_, &QComboBox::activated, this, [this](int index) {
        mapping_ = choosingOctave(mapping_, octave_->itemData(index).toInt());
        emit mappingChosen(mapping_);
    });
    connect(transpose_, &QComboBox::activated, this, [this](int index) {
        mapping_ = choosingTranspose(mapping_, transpose_->itemData(index).toInt());
        emit mappingChosen(mapping_);
    });
}

void A50LayoutSelector::setMapping(const A50PanelMapping& mapping) {
    mapping_ = mapping;
    // Silences the index signals that the pickers would send to anyone connected to them, until
    // this method returns.
    const QSignalBlocker octaveBlock(octave_);
    const QSignalBlocker transposeBlock(transpose_);
    // findData() gives -1 for a value not in the list; the picker then shows no selection while
    // mapping_ keeps the value.
    octave_->setCurrentIndex(octave_->findData(mapping.octaveShift));
    transpose_->setCurrentIndex(transpose_->findData(mapping.transposeSemitones));
}

} // namespace tonemoor
