#pragma once

// What assistive technology is told about chosen controls while a test runs. Qt reports every
// call of a widget's setters (its accessible name, description, value) as a change, and a
// screen reader speaks the focused control's name again at each: a report that changes nothing
// is a fault to count. Qt drops its reports while no screen reader listens, as in tests, but
// only after looking up the element it reports on; each lookup of a watched control's element
// is taken here as one report, and what the control holds then as what was reported.

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tonemoor::testing {

// Every change of a name or description that reaches the accessibility bridge while the value
// lives, with what the element says at that moment; the bridge is told of each as before. Made
// before a handler that holds reports back is installed (AccessibilityUpdates), it sees what
// that one lets through. Only one at a time.
class ToldChanges {
public:
    struct Change {
        QPointer<QObject> object;
        QAccessible::Event type;
        QString text;
        std::string who; // class and object name, kept for a report once the object has gone
    };

    ToldChanges() {
        current() = this;
        previous_ = QAccessible::installUpdateHandler(&told);
    }
    ~ToldChanges() {
        QAccessible::installUpdateHandler(previous_);
        current() = nullptr;
    }
    ToldChanges(const ToldChanges&) = delete;
    ToldChanges& operator=(const ToldChanges&) = delete;

    std::vector<Change> changes;
    // "who: text" for each change that told what the element had said already.
    std::vector<std::string> repeated;

private:
    static ToldChanges*& current() {
        static ToldChanges* listening = nullptr;
        return listening;
    }

    static void told(QAccessibleEvent* event) {
        ToldChanges* self = current();
        const QAccessible::Event type = event->type();
        if (self && (type == QAccessible::NameChanged || type == QAccessible::DescriptionChanged)) {
            QAccessibleInterface* element = event->accessibleInterface();
            QObject* object = event->object();
            const QString text =
                element ? element->text(type == QAccessible::NameChanged ? QAccessible::Name
                                                                         : QAccessible::Description)
                        : QString();
            const std::string who = object ? std::string(object->metaObject()->className()) + " \"" +
                                                 object->objectName().toStdString() + "\""
                                           : std::string("(no object)");
            // An object made where a gone one was is a new element.
            const auto key = std::make_pair(object, type);
            if (const auto last = self->last_.find(key);
                last != self->last_.end() && last->second.first && last->second.second == text)
                self->repeated.push_back(who + ": " + text.toStdString());
            self->last_[key] = {object, text};
            self->changes.push_back({object, type, text, who});
        }
        // On to the bridge, as without this handler.
        const QAccessible::UpdateHandler mine =
            QAccessible::installUpdateHandler(self ? self->previous_ : nullptr);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(mine);
    }

    QAccessible::UpdateHandler previous_ = nullptr;
    std::map<std::pair<QObject*, QAccessible::Event>, std::pair<QPointer<QObject>, QString>> last_;
};

class AccessibilityReports {
public:
    explicit AccessibilityReports(const std::vector<QWidget*>& watched) {
        current() = this;
        static const bool installed = [] {
            QAccessible::installFactory(&lookUp);
            return true;
        }();
        (void)installed;
        forgetting_ = true;
        for (QWidget* widget : watched) {
            controls_.push_back({widget, said(*widget), false});
            forget(widget);
        }
        forgetting_ = false;
    }
    ~AccessibilityReports() { current() = nullptr; }
    AccessibilityReports(const AccessibilityReports&) = delete;
    AccessibilityReports& operator=(const AccessibilityReports&) = delete;

    // How many reports each control made, and those that told nothing new: "name: text".
    int reports = 0;
    std::vector<std::string> unchanged;

private:
    // Everything a report can be about: a report with the same is a repetition.
    using Said = std::tuple<QString, QString, QString, int, bool, bool, bool, QRect>;

    struct Control {
        QPointer<QWidget> widget;
        Said last;
        bool reported = false; // in this turn
    };

    static Said said(const QWidget& widget) {
        QString value;
        int position = 0;
        if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
            value = button->text() + (button->isChecked() ? "|on" : "|off");
        if (const auto* label = qobject_cast<const QLabel*>(&widget))
            value = label->text();
        if (const auto* slider = qobject_cast<const QAbstractSlider*>(&widget))
            position = slider->value();
        return {widget.accessibleName(),
                widget.accessibleDescription(),
                value,
                position,
                widget.isEnabled(),
                widget.isVisible(),
                widget.hasFocus(),
                QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size())};
    }

    static AccessibilityReports*& current() {
        static AccessibilityReports* listening = nullptr;
        return listening;
    }

    // Drops the element Qt keeps for the widget, so that its next report looks it up again.
    static void forget(QWidget* widget) {
        if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(element));
    }

    static QAccessibleInterface* lookUp(const QString&, QObject* object) {
        AccessibilityReports* self = current();
        if (!self || self->forgetting_)
            return nullptr;
        for (Control& control : self->controls_) {
            if (control.widget != object)
                continue;
            const Said now = said(*control.widget);
            // Qt may look the element up more than once for one report: a turn of the event
            // loop is one report at most.
            if (!control.reported) {
                ++self->reports;
                if (now == control.last)
                    self->unchanged.push_back(control.widget->objectName().toStdString() + ": " +
                                              control.widget->accessibleName().toStdString());
                control.reported = true;
                // Once the report is made; Qt makes the element after this lookup.
                QTimer::singleShot(0, [self, widget = control.widget] {
                    if (current() != self || !widget)
                        return;
                    for (Control& reported : self->controls_)
                        if (reported.widget == widget)
                            reported.reported = false;
                    self->forgetting_ = true;
                    forget(widget);
                    self->forgetting_ = false;
                });
            }
            control.last = now;
        }
        return nullptr;
    }

    std::vector<Control> controls_;
    bool forgetting_ = false;
};

} // namespace tonemoor::testing
