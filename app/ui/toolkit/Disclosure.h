#pragma once

// A titled group whose content shows only while it is expanded; collapsed at first. The
// learner toggles it with its title button. The expanded state belongs to the widget, so a
// screen that refreshes its texts in place never resets it.

#include <QWidget>

class QAccessibleInterface;
class QToolButton;

namespace tonemoor {

class Disclosure final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool expanded READ isExpanded WRITE setExpanded NOTIFY expandedChanged)

public:
    explicit Disclosure(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Takes the widget as the content, below the title; a previous content is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // The title button, the one control of the group itself.
    QToolButton* toggle() const { return toggle_; }

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

    // The title button as assistive technology reads it: a button that expands and collapses,
    // which says which it did; none for any other object.
    static QAccessibleInterface* accessibleInterfaceFor(QObject& object);

signals:
    void expandedChanged(bool expanded);

protected:
    void changeEvent(QEvent* event) override;

private:
    void showState();

    QToolButton* toggle_;
    QWidget* content_ = nullptr;
    bool expanded_ = false;
};

} // namespace tonemoor
