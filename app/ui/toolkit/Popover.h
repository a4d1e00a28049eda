#pragma once

// A small panel that opens below the control it belongs to (above it when there is no room
// below), inside the control's window when it fits there, takes the keyboard while open, and closes on
// Escape, on a click outside or when told, giving the keyboard back to that control. Its content is any
// widget. While open, assistive technology finds it as a dialog of the application, named as its control
// unless given a name of its own.

#include <QFrame>
#include <QPointer>

class QAccessibleInterface;

namespace tonemoor {

class Popover final : public QFrame {
    Q_OBJECT

public:
    static constexpr int padding = 14;
    static constexpr int gap = 6; // between the anchor and the panel

    // The popover belongs to `anchor` and is deleted with it.
    explicit Popover(QWidget& anchor);

    // Takes the widget and shows it inside the panel's padding; a previous content is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Opens the panel at the anchor, focusing the first control in it; nothing when open.
    void open();
    bool isOpen() const { return isVisible(); }

    // Where the panel opens for the anchor: below it, or above it when the space below on the
    // screen's available area is too small; kept inside that area sideways.
    static QRect placement(const QRect& anchorOnScreen, const QSize& panel, const QRect& available);
    // The same inside the anchor's window when the panel fits there (a button at the foot of
    // the window opens its panel above it, not hanging below the window); otherwise by the
    // screen alone.
    static QRect placement(const QRect& anchorOnScreen, const QSize& panel, const QRect& available,
                           const QRect& window);

    // The elements that present open popovers to assistive technology: the application's,
    // which lists them beside its windows, and each popover's; none for other objects. Part of
    // the program's accessibility (see ProgramAccessibility).
    static QAccessibleInterface* accessibleInterfaceFor(QObject& object);

signals:
    // Once per opening, whatever closed it.
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> anchor_;
    QWidget* content_ = nullptr;
};

} // namespace tonemoor
