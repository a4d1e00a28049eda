#pragma once

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QWidget>

#include <string>

class QHBoxLayout;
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
// points high; secondary ink on the hairline colour when disabled. Like every button of the kit,
// it takes presses by the press rules (`PressGate`) unless its owner lifts them.
class A50PrimaryButton : public QPushButton {
    Q_OBJECT

public:
    explicit A50PrimaryButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Looks disabled while it waits on work of a moment, keeping the focus a disabled button
    // would give away; its owner takes no press from it meanwhile.
    void setWaiting(bool waiting);
    // The fill for a state: the disabled fill never changes on a press.
    static QColor fill(bool enabled, bool pressed);
    static QColor foreground(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool waiting_ = false;
};

// One symbol from the symbol table, painted centred in the widget. Screen readers pass over it
// unless it is given a meaning: the words it stands for where nothing beside it says them.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(std::string name, int pixelSize, QColor colour, QWidget* parent = nullptr);

    void setSymbol(std::string name);
    // An empty meaning makes the symbol decorative again.
    void setMeaning(const QString& meaning);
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
// Gives a label made elsewhere the kit's font, colour and wrapping; named by its text.
QLabel* styleLabel(QLabel* label, int pixelSize, QFont::Weight weight, const QColor& colour);
void setTextColour(QWidget* widget, const QColor& colour);
// Box layouts without margins, with the spacing given, on the owner when there is one.
QHBoxLayout* row(int spacing, QWidget* owner = nullptr);
QVBoxLayout* column(int spacing, QWidget* owner = nullptr);

// Where a detail page's content starts and ends: every page's title and cards begin this far
// from the sidebar, and a page that does not scroll keeps, on its right, the room the home
// page's scroll bar takes, so that the pages' right edges meet too.
inline constexpr int pageInset = 28;
int trailingPageInset(const QWidget* page);

} // namespace DesignKit

} // namespace tonemoor

namespace tonemoor {

// A bordered button of toolbars and sheets: a symbol and a title on white, outlined with the
// hairline colour.
class A50BorderedButton : public QPushButton {
    Q_OBJECT

public:
    A50BorderedButton(const QString& title, std::string symbol, int fontSize = 13, QWidget* parent = nullptr);
    void setSymbol(std::string symbol);
    const std::string& symbol() const { return symbol_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
};

// The indeterminate progress indicator: an arc turning on a faint ring.
class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    explicit BusyIndicator(int pixelSize = 22, QWidget* parent = nullptr);
    // Screenshots hold every indicator still, so two captures in a row agree.
    static void setAnimationsEnabled(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int timer_ = 0;
    int angle_ = 0;
};

} // namespace tonemoor
