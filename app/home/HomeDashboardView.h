#pragma once

#include "app/home/HomeDashboardModel.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QScrollArea;
class QVBoxLayout;

namespace tonemoor {

// The closures the host hands the home page; each button calls exactly one of them.
struct HomeDashboardActions {
    std::function<void(const std::string& lessonKey)> continueLesson;
    std::function<void()> learn;
    std::function<void()> practice;
    std::function<void()> pieces;
    std::function<void()> a50;
    std::function<void()> library;
    std::function<void()> backup;
    std::function<void(const std::string& pieceID)> openPiece;
};

// The home destination: one scrolling column of cards drawn from a model. It keeps no state of
// its own beyond what it was last given, and rebuilds when given something new or when its
// width crosses one of the layout's thresholds.
class HomeDashboardView final : public QWidget {
    Q_OBJECT

public:
    explicit HomeDashboardView(HomeDashboardActions actions, QWidget* parent = nullptr);

    void setContent(HomeDashboardModel model, bool connected);
    const HomeDashboardModel& model() const { return model_; }
    // The arrangement the page currently shows.
    HomeDashboardLayout layoutShown() const { return layout_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void call(HomeAction action) const;
    QWidget* header();
    QWidget* currentWorld(const HomeDashboardModel::CurrentWorld& world);
    QWidget* hero();
    QWidget* piecesSection();
    QWidget* featureCards();
    QWidget* journeyRow();
    QWidget* worldRow(const HomeDashboardModel::WorldRow& row);
    QWidget* activityCard();
    int pieceColumns() const;

    HomeDashboardActions actions_;
    HomeDashboardModel model_;
    bool connected_ = false;
    HomeDashboardLayout layout_;
    int columns_ = 0;
    QScrollArea* scroll_;
    QWidget* column_ = nullptr;
};

} // namespace tonemoor
