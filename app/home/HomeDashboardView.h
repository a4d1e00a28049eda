#pragma once

#include "app/home/HomeDashboardModel.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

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

// The home destination: one scrolling column of cards drawn from a model. The page is built
// once; a new model or a width that crosses one of the layout's thresholds updates it in place
// (texts, visibility, rows added or removed at the end of a list), so focus, an open menu and
// the scroll position survive every refresh.
class HomeDashboardView final : public QWidget {
    Q_OBJECT

public:
    explicit HomeDashboardView(HomeDashboardActions actions, QWidget* parent = nullptr);
    ~HomeDashboardView() override;

    void setContent(HomeDashboardModel model, bool connected);
    // The connection badge then says that no keyboard can be heard at all.
    void setMIDISystemOff(bool off);
    const HomeDashboardModel& model() const { return model_; }
    // The arrangement the page currently shows.
    HomeDashboardLayout layoutShown() const { return layout_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Page;
    // The least height at which the narrow arrangement draws the A50 above the hero's text.
    static constexpr int drawingAboveFromHeight = 640;

    void call(HomeAction action) const;
    void showModel();
    void showArrangement();
    void showDrawingAbove();
    void fitPage();

    HomeDashboardActions actions_;
    HomeDashboardModel model_;
    bool connected_ = false;
    HomeDashboardLayout layout_;
    std::unique_ptr<Page> page_;
};

} // namespace tonemoor
