#include "app/ui/toolkit/PickerAccessibility.h"

#include "app/ui/toolkit/Announcer.h"
#include "app/ui/toolkit/CoveredControls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>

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

// What a picker shows, as it last told assistive technology.
constexpr const char* shownProperty = "tonemoorPickerShows";

// A picker as Qt presents it, but named by its title, with the choice it shows as its text. On
// this platform Qt names a picker by its value, leaving the title to a label beside it, so that
// a screen reader said "0" for the octave and "Main part" for a part's role; named by its title
// it must still say what is chosen, which readers take from its text and its list's selected
// item.
class PickerInterface final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PickerInterface(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType kind) override {
        // An editable picker's text is its field's, a child of its own.
        if (kind == QAccessible::TextInterface && !box()->isEditable())
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(kind);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return box()->isEditable() && box()->lineEdit() ? box()->lineEdit()->text()
                                                            : box()->currentText();
        const QString text = QAccessibleWidget::text(kind);
        // A picker given no title of its own still says something.
        if (kind == QAccessible::Name && text.isEmpty())
            return this->text(QAccessible::Value);
        return text;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = box()->view() && box()->view()->isVisible();
        state.editable = box()->isEditable();
        return state;
    }

    // The list, then the text field of an editable picker, as Qt's own interface has them.
    int childCount() const override { return box()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->lineEdit())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr)
            return -1;
        if (child->object() == box()->view())
            return 0;
        if (box()->lineEdit() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    // Opening the list comes first: it is the action assistive technology takes as the default.
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (box()->view() && box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The choice shown, as text that is read and never edited here.
    QString text(int start, int end) const override {
        const QString shown = box()->currentText();
        if (end < 0 || end > shown.size())
            end = static_cast<int>(shown.size());
        start = std::clamp(start, 0, end);
        return shown.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(box()->currentText().size()); }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

} // namespace

QAccessibleInterface* interfaceFor(QObject& object) {
    if (auto* box = qobject_cast<QComboBox*>(&object))
        return new PickerInterface(box);
    // Assistive technology reaches a picker's items only through its list's element, so the
    // list is followed from the moment that element is first made. Qt's own element is kept.
    auto* list = qobject_cast<QAbstractItemView*>(&object);
    if (list == nullptr || list->property(followedProperty).toBool())
        return nullptr;
    // The list sits in the picker's popup frame, a child of the picker.
    for (QObject* owner = list->parent(); owner != nullptr; owner = owner->parent())
        if (auto* box = qobject_cast<QComboBox*>(owner)) {
            if (box->view() == list) {
                list->setProperty(followedProperty, true);
                new ListFollower(*box, *list);
            }
            break;
        }
    return nullptr;
}

void tellChoice(QComboBox& box) {
    // While the list is open its selection is the learner's, moving with the keys; closed, the
    // choice shown is its selected item, as readers take it.
    QAbstractItemView* list = box.view();
    if (list && !list->isVisible() && list->selectionModel() && box.currentIndex() >= 0) {
        const QModelIndex shown =
            box.model()->index(box.currentIndex(), box.modelColumn(), box.rootModelIndex());
        if (!list->selectionModel()->isSelected(shown) ||
            list->selectionModel()->selectedIndexes().size() != 1)
            list->selectionModel()->select(shown, QItemSelectionModel::ClearAndSelect);
    }
    const QString before = box.property(shownProperty).toString();
    const QString now = box.currentText();
    if (before == now)
        return;
    box.setProperty(shownProperty, now);
    QAccessibleTextUpdateEvent changed(&box, 0, before, now);
    QAccessible::updateAccessibility(&changed);
    // A screen reader takes a focused picker's new choice from a selection of the picker's own,
    // which this toolkit's bridge does not offer, and says nothing of a change of its name or
    // text: a choice made with the keys on the closed picker, under the focus, is said. In the
    // open list the reader follows the items itself.
    if (box.hasFocus() && box.window()->isActiveWindow() && !(list && list->isVisible()) && !now.isEmpty())
        LiveStatusAnnouncer::of(box).announce(now);
}

} // namespace tonemoor::PickerAccessibility
