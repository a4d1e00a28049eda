/*
 * Builds a column of heading, summary and saving line once, then fills it through one function
 * that the constructor and later updates share, so the labels, the symbol and the spoken text
 * change together.
 */
#include "app/workspace/LessonResultPanel.h"

#include "app/ui/a50/DrawingAccessibility.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tonemoor {

LessonResultPanel::LessonResultPanel(const QString& title, const QString& summary, bool passed,
                                     const std::optional<QString>& savingStatus, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("workspace-result"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    // The checkmark only holds the place: setResult below picks the real symbol before the
    // constructor returns.
    symbol_ = new SymbolView("checkmark.circle", 20, A50Visual::ink(), this);
    heading->addWidget(symbol_);
    title_ = new QLabel(this);
    title_->setFont(A50Visual::font(19, QFont::DemiBold));
    title_->setWordWrap(true);
    heading->addWidget(title_, 1);
    column->addLayout(heading);

    summary_ = new QLabel(this);
    summary_->setFont(A50Visual::font(16));
    summary_->setWordWrap(true);
    column->addWidget(summary_);

    saving_ = new QLabel(this);
    saving_->setFont(A50Visual::font(13, QFont::Medium));
    saving_->setWordWrap(true);
    QPalette palette = saving_->palette();
    palette.setColor(QPalette::WindowText, A50Visual::secondaryInk());
    saving_->setPalette(palette);
    column->addWidget(saving_);

    setResult(title, summary, passed, savingStatus);
}

void LessonResultPanel::setResult(const QString& title, const QString& summary, bool passed,
                                  const std::optional<QString>& savingStatus) {
    // `passed` chooses nothing but the symbol, so the spoken text tells the outcome only through
    // the words of the title and summary.
    symbolName_ = passed ? "checkmark.circle" : "arrow.clockwise.circle";
    symbol_->setSymbol(symbolName_);
    title_->setText(title);
    summary_->setText(summary);
    // Without a status the label is hidden, and the column then keeps no room for it.
    saving_->setVisible(savingStatus.has_value());
    saving_->setText(savingStatus.value_or(QString()));
    // "Passed", "All notes right." and "Saved" become "Passed. All notes right. Saved".
    QString spoken = title + QStringLiteral(". ") + summary;
    if (savingStatus)
        spoken += QStringLiteral(" ") + *savingStatus;
    DrawingAccessibility::combine(this, spoken);
}

} // namespace tonemoor
