#pragma once

// What the settings window and the engineering checks share: labels in the design kit's
// fonts and inks, and the white grouped-form card.

#include "app/ui/design/A50Visual.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace tonemoor::SettingsLook {

// Text styles, in points.
inline constexpr int title2 = 17;
inline constexpr int headline = 13;
inline constexpr int body = 13;
inline constexpr int callout = 12;
inline constexpr int subheadline = 11;
inline constexpr int caption = 10;

inline void setInk(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

inline QLabel* label(QWidget* parent, const QString& text, int pixelSize, QFont::Weight weight = QFont::Normal,
                     const QColor& colour = A50Visual::ink()) {
    auto* l = new QLabel(text, parent);
    l->setFont(A50Visual::font(pixelSize, weight));
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    setInk(l, colour);
    return l;
}

// One group of a grouped form: a white rounded card of rows.
class FormCard final : public QWidget {
public:
    explicit FormCard(QWidget* parent = nullptr);
    QVBoxLayout* rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* rows_;
};

} // namespace tonemoor::SettingsLook
