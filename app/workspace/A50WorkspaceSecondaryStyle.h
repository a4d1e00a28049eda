#pragma once

// The look of the practice frame's secondary buttons: 15-point medium text in the accent (the
// secondary ink when disabled), 14 points of padding each side, at least 44 high, on a rounded
// rectangle (radius 10) filled with the page colour, or the hairline colour while pressed, and
// outlined in the hairline colour. The whole rounded rectangle is the button.

#include <QColor>
#include <QProxyStyle>

class QPushButton;
class QWidget;

namespace tonemoor {

class A50WorkspaceSecondaryStyle final : public QProxyStyle {
public:
    static constexpr int horizontalPadding = 14;
    static constexpr int minimumHeight = 44;
    static constexpr double cornerRadius = 10;

    A50WorkspaceSecondaryStyle();

    static QColor textColour(bool enabled);
    static QColor fill(bool pressed);

    // The one instance every styled button shares; it lives as long as the application.
    static A50WorkspaceSecondaryStyle& shared();
    // Styles the button (and gives it the style's font).
    static void apply(QPushButton* button);
    // Styles every push button under `root`, now and whenever one is added, except the
    // buttons that draw themselves (the primary button).
    static void applyToButtonsIn(QWidget* root);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget = nullptr) const override;
};

} // namespace tonemoor
