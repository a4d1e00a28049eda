#pragma once

#include "app/state/Destination.h"

#include <QAbstractButton>
#include <QWidget>

#include <map>
#include <optional>
#include <string>

class QLabel;
class QVBoxLayout;

namespace tonemoor {

class RootController;
class SymbolView;

// A button of the sidebar: a symbol and a title, 42 points high, on the soft accent when it is
// the selected one.
class SidebarButton : public QAbstractButton {
    Q_OBJECT

public:
    SidebarButton(const QString& title, std::string symbol, int fontSize, QFont::Weight weight, int height,
                  QWidget* parent = nullptr);
    void setSelected(bool selected);
    void setHorizontalPadding(int padding);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;
    // The ring marks the focus only where the keyboard put it.
    bool showsFocusRing() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    bool selected_ = false;
    int padding_ = 12;
};

// The sidebar column: the application's title, a row per destination, and at its foot the
// content library and Settings buttons over the mountains. Compact below 1000 points of
// window width: narrower, a smaller title and no tagline.
class SidebarColumn : public QWidget {
    Q_OBJECT

public:
    explicit SidebarColumn(RootController& root, QWidget* parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return compact_; }
    SidebarButton* row(Destination destination) const { return rows_.at(destination); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showSelection();

    RootController& root_;
    bool compact_ = false;
    QVBoxLayout* layout_;
    SymbolView* titleSymbol_;
    QLabel* title_;
    QLabel* tagline_;
    std::map<Destination, SidebarButton*> rows_;
    std::vector<SidebarButton*> footer_;
};

} // namespace tonemoor
