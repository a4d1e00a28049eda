#pragma once

// The result block of a take: its title with a pass or retry symbol, a summary
// that wraps onto as many lines as it needs, and the saving status. Read by
// assistive technology as one element.

#include <QWidget>

#include <optional>

class QLabel;

namespace tonemoor {

class SymbolView;

class LessonResultPanel final : public QWidget {
    Q_OBJECT

public:
    LessonResultPanel(const QString& title, const QString& summary, bool passed,
                      const std::optional<QString>& savingStatus, QWidget* parent = nullptr);

    void setResult(const QString& title, const QString& summary, bool passed,
                   const std::optional<QString>& savingStatus);

    QLabel* titleLabel() const { return title_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* savingLabel() const { return saving_; }
    const std::string& symbol() const { return symbolName_; }

private:
    SymbolView* symbol_;
    QLabel* title_;
    QLabel* summary_;
    QLabel* saving_;
    std::string symbolName_;
};

} // namespace tonemoor
