#pragma once

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QWidget>

#include <string>

class QLabel;
class QVBoxLayout;

namespace tonemoor {

// A card: white on a rounded rectangle (radius 12) with a hairline outline, or a stronger one
// under increased contrast, a faint shadow, and 20 points of padding around its content.
class A50Surface : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 20;
    static constexpr qreal cornerRadius = 12;

    explicit A50Surface(QWidget* parent = nullptr);

    // The outline's colour and width for the current contrast setting.
    static QColor outlineColour();
    static qreal outlineWidth();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The button of primary actions: 15-point semibold white text on the accent, at least 44
// points high; secondary ink on the hairline colour when disabled.
class A50PrimaryButton : public QPushButton {
    Q_OBJECT

public:
    explicit A50PrimaryButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The fill for a state: the disabled fill never changes on a press.
    static QColor fill(bool enabled, bool pressed);
    static QColor foreground(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One symbol from the symbol table, painted centred in the widget.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(std::string name, int pixelSize, QColor colour, QWidget* parent = nullptr);

    void setSymbol(std::string name);
    void setColour(QColor colour);
    const std::string& symbol() const { return name_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
    QColor colour_;
};

namespace DesignKit {

// A label in the kit's font and a colour; word-wrapped unless told otherwise.
QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, const QColor& colour,
              QWidget* parent = nullptr);
void setTextColour(QWidget* widget, const QColor& colour);

} // namespace DesignKit

} // namespace tonemoor
