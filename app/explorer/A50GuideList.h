#pragma once

// The Control guide tab's list: each group's title and one card per matching control, painted
// as they come into view, so a keystroke in the search changes one list rather than hundreds
// of widgets. The list is as tall as its content; the page around it scrolls.

#include "app/explorer/A50ExplorerModel.h"

#include <QListView>

#include <memory>
#include <string>
#include <vector>

namespace tonemoor {

class A50GuideListRows;

class A50GuideList final : public QListView {
    Q_OBJECT

public:
    explicit A50GuideList(QWidget* parent = nullptr);
    ~A50GuideList() override;

    void setSections(const std::vector<A50ExplorerPage::GuideSection>& sections);
    // The row of a control in the list, or an invalid index when it is not shown.
    QModelIndex indexOf(const std::string& controlID) const;
    // The control of a row; empty for a group's title.
    std::string controlAt(const QModelIndex& index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

signals:
    void controlChosen(const std::string& controlID);

protected:
    // The list is as tall as its rows and scrolls nothing itself: the current row is brought
    // into view by the scroll area around it.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<A50GuideListRows> rows_;
};

} // namespace tonemoor
