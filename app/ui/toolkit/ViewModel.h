#pragma once

// The base of every screen's model. A model holds what its widget shows (texts, enabled and
// visible flags, colour roles, the actions its controls call) and links QtCore only, so it is
// tested without a window. However many fields change while the event loop handles one event,
// the widget hears one changed() on the next turn and updates itself in place.

#include <QObject>

#include <utility>

namespace tonemoor {

class ViewModel : public QObject {
    Q_OBJECT

public:
    explicit ViewModel(QObject* parent = nullptr) : QObject(parent) {}

    // Whether a changed() is due on the next turn of the event loop.
    bool changePending() const { return pending_; }
    // Emits a due changed() now instead of on the next turn; nothing when none is due.
    void deliverPendingChange();

signals:
    // At most once per event-loop turn, and only after something actually changed.
    void changed();

protected:
    // Records that something the widget shows has changed.
    void markChanged();

    // Assigns the field and marks the model changed when the value differs; true then.
    template <class T, class U> bool assign(T& field, U&& value) {
        if (field == value)
            return false;
        field = std::forward<U>(value);
        markChanged();
        return true;
    }

private:
    bool pending_ = false;
};

} // namespace tonemoor
