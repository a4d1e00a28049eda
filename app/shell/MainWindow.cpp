#include "app/shell/MainWindow.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace tonemoor {

namespace {

const QColor ink(0x101828);
const QColor secondaryInk(0x52627B);
const QColor hairline(0xD9E1EC);
const QColor warning(0x8A5700);

QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, const QColor& colour) {
    auto* result = new QLabel(text);
    QFont font = result->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    result->setFont(font);
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, colour);
    result->setPalette(palette);
    result->setWordWrap(true);
    return result;
}

QWidget* testProfileBanner() {
    auto* banner = label("Isolated test profile · Owner library is separate", 11, QFont::Medium, warning);
    banner->setObjectName("test-profile-banner");
    banner->setWordWrap(false);
    banner->setContentsMargins(18, 5, 18, 5);
    return banner;
}

QWidget* statusCard(const LocalStoreIssues& storeIssues) {
    auto* card = new QFrame;
    card->setObjectName("shell-status");
    card->setStyleSheet(
        QString("#shell-status { background: #FFFFFF; border: 1px solid %1; border-radius: 12px; }")
            .arg(hairline.name()));
    card->setFixedWidth(560); // a fixed width lets the wrapped lines take the height they need
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(10);
    layout->addWidget(label("Tonemoor", 26, QFont::DemiBold, ink));
    layout->addWidget(label("This build holds the application's shell only. The lessons, the practice "
                            "workspace, the pieces and the A50 guide are not built yet.",
                            14, QFont::Normal, secondaryInk));
    if (storeIssues.attemptStorageIssue || storeIssues.learningStorageIssue)
        layout->addSpacing(4);
    for (const auto& issue : {storeIssues.attemptStorageIssue, storeIssues.learningStorageIssue}) {
        if (!issue)
            continue;
        auto* line = label(QString::fromStdString(*issue), 13, QFont::Medium, warning);
        line->setObjectName("store-issue");
        layout->addWidget(line);
    }
    return card;
}

} // namespace

MainWindow::MainWindow(bool isolatedProfile, const LocalStoreIssues& storeIssues, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName("main");
    setWindowTitle("Tonemoor");

    auto* content = new QWidget;
    content->setMinimumSize(minimumContentSize);
    content->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (isolatedProfile)
        layout->addWidget(testProfileBanner());
    layout->addStretch(1);
    // Stretches rather than an alignment, so the card's wrapped lines get their full height.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(statusCard(storeIssues));
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    setCentralWidget(content);
    resize(defaultSize);
}

} // namespace tonemoor
