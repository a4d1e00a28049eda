#include "app/ui/toolkit/PickerAccessibility.h"

#include "app/ui/toolkit/CoveredControls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QPointer>

#include <mutex>

namespace tonemoor::PickerAccessibility {
namespace {

constexpr const char* followedProperty = "tonemoorChoosesFromAccessibility";

void choose(QComboBox& box, const QModelIndex& item) {
    box.hidePopup();
    const int row = item.row();
    box.setCurrentIndex(row);
    emit box.activated(row);
    emit box.textActivated(box.itemText(row));
}

// Watches one picker's list for selections that are choices. The list's own navigation (the
// pointer, the arrow keys, the picker opening on its value) moves its current item and the
// selection together; an accessibility action selects an item and leaves the current one
// where it was, even when that is the item acted on. Only that selection is a choice.
class ListFollower final : public QObject {
public:
    ListFollower(QComboBox& box, QAbstractItemView& list) : QObject(&list), box_(box), list_(list) {
        list.installEventFilter(this);
        follow();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        // The picker may have been given a new model, with a new selection, since.
        if (event->type() == QEvent::Show)
            follow();
        return false;
    }

private:
    void follow() {
        QItemSelectionModel* selection = list_.selectionModel();
        if (selection == nullptr || selection == followed_)
            return;
        followed_ = selection;
        current_ = selection->currentIndex();
        // The list moves its current item before it selects, and says so after.
        connect(selection, &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) { current_ = current; });
        connect(selection, &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& selected) { selectionChanged(selected); });
    }

    void selectionChanged(const QItemSelection& selected) {
        const QModelIndexList items = selected.indexes();
        if (items.size() != 1 || list_.currentIndex() != current_)
            return;
        // A picker behind a sheet or prompt, or disabled, takes no choice.
        if (CoveredControls::outOfReach(box_))
            return;
        const QPersistentModelIndex item = items.front();
        // The picker's value selected again (as a menu flashes the item it closes on) is no
        // new choice.
        if (item.row() == box_.currentIndex() || item.parent() != box_.rootModelIndex() ||
            item.column() != box_.modelColumn() || !(item.flags() & Qt::ItemIsEnabled))
            return;
        // After the action has returned: the list is still handling it.
        QMetaObject::invokeMethod(
            this,
            [this, item] {
                if (item.isValid())
                    choose(box_, item);
            },
            Qt::QueuedConnection);
    }

    QComboBox& box_;
    QAbstractItemView& list_;
    QPointer<QItemSelectionModel> followed_;
    QPersistentModelIndex current_;
};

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
            if (box->view() == list && !list->property(followedProperty).toBool()) {
                list->setProperty(followedProperty, true);
                new ListFollower(*box, *list);
            }
            break;
        }
    return nullptr;
}

} // namespace

void install() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(factory); });
}

} // namespace tonemoor::PickerAccessibility
