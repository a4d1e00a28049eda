#pragma once

// What a list or page shows when it has nothing to show: a symbol, a title and a sentence,
// centred in the space it is given.

#include <QWidget>

#include <string>

class QLabel;

namespace tonemoor {

class SymbolView;

class Placeholder final : public QWidget {
    Q_OBJECT

public:
    Placeholder(const std::string& symbol, const QString& title, const QString& description,
                QWidget* parent = nullptr);

    void setContent(const std::string& symbol, const QString& title, const QString& description);
    QString title() const;
    QString description() const;

private:
    SymbolView* symbol_;
    QLabel* title_;
    QLabel* description_;
};

} // namespace tonemoor
