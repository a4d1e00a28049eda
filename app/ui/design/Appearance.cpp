#include "app/ui/design/Appearance.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

namespace tonemoor::Appearance {

void applyLight(QApplication& application) {
    application.setStyle(QStyleFactory::create("Fusion"));

    QFont font("Inter");
    font.setPixelSize(13);
    application.setFont(font);

    const QColor canvas(0xF7F9FC);
    const QColor surface(0xFFFFFF);
    const QColor neutralSoft(0xF1F5FA);
    const QColor ink(0x101828);
    const QColor secondaryInk(0x52627B);
    const QColor hairline(0xD9E1EC);
    const QColor accent(0x1762DC);

    QPalette palette;
    palette.setColor(QPalette::Window, canvas);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::AlternateBase, neutralSoft);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::PlaceholderText, secondaryInk);
    palette.setColor(QPalette::Button, surface);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::BrightText, surface);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, surface);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::LinkVisited, accent);
    palette.setColor(QPalette::ToolTipBase, surface);
    palette.setColor(QPalette::ToolTipText, ink);
    palette.setColor(QPalette::Light, surface);
    palette.setColor(QPalette::Midlight, neutralSoft);
    palette.setColor(QPalette::Mid, hairline);
    palette.setColor(QPalette::Dark, secondaryInk);
    palette.setColor(QPalette::Shadow, ink);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, secondaryInk);
    application.setPalette(palette);
}

} // namespace tonemoor::Appearance
