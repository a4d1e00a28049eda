#pragma once

// The small pieces the content library and the backup panel are drawn with.

#include <QFont>
#include <QString>
#include <QWidget>

#include <string>

class QLabel;
class QPushButton;

namespace tonemoor::LibraryWidgets {

// Pixel sizes of the text styles the two screens name.
inline constexpr int titleSize = 24;
inline constexpr int headline = 15;
inline constexpr int body = 13;
inline constexpr int caption = 12;

QLabel* text(const std::string& text, int size, QFont::Weight weight, const QColor& colour, QWidget* parent);
// Sets the text and keeps the accessible name with it.
void setText(QLabel* label, const std::string& text);
// A button of the platform's default style; `symbol` may be empty.
QPushButton* button(const std::string& title, const char* objectName, const std::string& symbol,
                    QWidget* parent);
// The prominent button of a screen's main action.
QPushButton* primaryButton(const std::string& title, const char* objectName, QWidget* parent);
// A symbol beside a line of text, both in one colour.
QWidget* symbolLine(const std::string& symbol, const std::string& text, int size, const QColor& colour,
                    QWidget* parent);

// A rounded panel in a faint fill behind a group of lines (the pack preview).
class FilledPanel final : public QWidget {
public:
    explicit FilledPanel(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A one-point line across the width.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tonemoor::LibraryWidgets
