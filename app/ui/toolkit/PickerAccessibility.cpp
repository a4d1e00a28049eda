#include "app/ui/toolkit/PickerAccessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QPointer>

namespace tonemoor::PickerAccessibility {
namespace {

constexpr const char* followedProperty = "tonemoorChoosesFromAccessibility";

void choose(QComboBox& box, QAbstractItemView& list, const QModelIndex& item) {
    // The list's current item follows, so the picker's own redrawing of the selection is not
    // taken for a second choice.
    list.selectionModel()->setCurrentIndex(item, QItemSelectionModel::NoUpdate);
    box.hidePopup();
    const int row = item.row();
    box.setCurrentIndex(row);
    emit box.activated(row);
    emit box.textActivated(box.itemText(row));
}

// The list's own navigation (the pointer, the arrow keys, the picker opening on its value)
// moves its current item before the selection; an accessibility action selects an item and
// leaves the current one where it was. Only that selection is a choice.
void follow(QComboBox* box, QAbstractItemView* list) {
    QItemSelectionModel* selection = list->selectionModel();
    if (selection == nullptr || list->property(followedProperty).toBool())
        return;
    list->setProperty(followedProperty, true);
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, box,
                     [box, list = QPointer<QAbstractItemView>(list)](const QItemSelection& selected) {
                         const QModelIndexList items = selected.indexes();
                         if (!list || items.size() != 1)
                             return;
                         const QPersistentModelIndex item = items.front();
                         if (item == list->currentIndex() || item.parent() != box->rootModelIndex() ||
                             item.column() != box->modelColumn() || !(item.flags() & Qt::ItemIsEnabled))
                             return;
                         // After the action has returned: the list is still handling it.
                         QMetaObject::invokeMethod(
                             box,
                             [box, list, item] {
                                 if (list && item.isValid())
                                     choose(*box, *list, item);
                             },
                             Qt::QueuedConnection);
                     });
}

// Assistive technology reaches a picker's items only through its list's interface, so the
// list is followed from the moment that interface is first asked for. Qt's own interface is
// kept.
QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* list = qobject_cast<QAbstractItemView*>(object);
    if (list == nullptr)
        return nullptr;
    // The list sits in the picker's popup frame, a child of the picker.
    for (QObject* owner = list->parent(); owner != nullptr; owner = owner->parent())
        if (auto* box = qobject_cast<QComboBox*>(owner)) {
            if (box->view() == list)
                follow(box, list);
            break;
        }
    return nullptr;
}

} // namespace

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace tonemoor::PickerAccessibility
