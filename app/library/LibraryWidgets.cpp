/*
 * Builds the labels, buttons and painted backgrounds of the library views in the shared A50 style.
 * The factories take UTF-8 std::string text, convert it to QString and set the same words as the
 * accessible name, so screen readers announce what is shown. Widgets are created under the
 * caller's parent, which then owns them through Qt.
 */
#include "app/library/LibraryWidgets.h"

#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace tonemoor::LibraryWidgets {

QLabel* text(const std::string& text, int size, QFont::Weight weight, const QColor& colour, QWidget* parent) {
    QLabel* label = DesignKit::label(QString::fromStdString(text), size, weight, colour, parent);
    label->setAccessibleName(QString::fromStdString(text));
    // Without this QLabel guesses the format, and text that looks like HTML would be rendered as
    // markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setText(QLabel* label, const std::string& text) {
    const QString value = QString::fromStdString(text);
    // Unchanged text returns early, so repeated refreshes cause no needless label updates.
    if (label->text() == value)
        return;
    label->setText(value);
    label->setAccessibleName(value);
}

QPushButton* button(const std::string& title, const char* objectName, const std::string& symbol,
                    QWidget* parent) {
    auto* button = new A50BorderedButton(QString::fromStdString(title), symbol, 13, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(QString::fromStdString(title));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* primaryButton(const std::string& title, const char* objectName, QWidget* parent) {
    auto* button = new A50PrimaryButton(QString::fromStdString(title), parent);
    button->setObjectName(objectName);
    button->setAccessibleName(QString::fromStdString(title));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget* symbolLine(const std::string& symbol, const std::string& line, int size, const QColor& colour,
                    QWidget* parent) {
    auto* holder = new QWidget(parent);
    QHBoxLayout* row = DesignKit::row(6, holder);
    // The symbol is 2 larger than the text, so size 13 gives 15. Top alignment keeps it at the
    // first line if the text grows taller, and the text's stretch of 1 takes the spare width.
    row->addWidget(new SymbolView(symbol, size + 2, colour, holder), 0, Qt::AlignTop);
    row->addWidget(text(line, size, QFont::Normal, colour, holder), 1);
    return holder;
}

void FilledPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without this the default pen would outline the panel.
    painter.setPen(Qt::NoPen);
    // The platform's faintest fill: black at a few percent over the surface below.
    painter.setBrush(QColor(0, 0, 0, 13));
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
}

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), A50Visual::hairline());
}

} // namespace tonemoor::LibraryWidgets
