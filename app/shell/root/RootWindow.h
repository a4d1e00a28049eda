#pragma once

#include "app/shell/root/RootController.h"

#include <QStackedWidget>
#include <QWidget>

#include <map>

class QLabel;

namespace tonemoor {

class A50BorderedButton;
class A50PrimaryButton;
class RootLessonLayer;
class BusyIndicator;
class SidebarColumn;
class SymbolView;

// What the detail area shows until the library is ready: the check in progress, or the
// recovery problem with its one action.
class LibraryStatusPage : public QWidget {
    Q_OBJECT

public:
    explicit LibraryStatusPage(RootController& root, QWidget* parent = nullptr);
    void showContent(RootWindowModel::DetailContent content, const std::optional<std::string>& problem);

private:
    QWidget* checking_;
    QWidget* recovery_;
    QLabel* problem_;
};

// The pages of the four destinations, with the focused lesson's screen and a library
// operation's progress laid over them. A page is made the first time it is shown (the selected
// one at once) and lives from then on: a hidden page would otherwise follow every change of the
// state, and the start-up fills the state while the learner sees only the first page.
class DetailColumn : public QWidget {
    Q_OBJECT

public:
    explicit DetailColumn(RootController& root, QWidget* parent = nullptr);
    void showLayers(const RootWindowModel::DetailLayers& layers);
    // The destination's page, made now if it has not been shown yet.
    QWidget* page(Destination destination);
    RootLessonLayer* lessonLayer() const { return lessonLayer_; }
    QWidget* progressLayer() const { return progressLayer_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    RootController& root_;
    QStackedWidget* stack_;
    QWidget* noPage_;
    std::map<Destination, QWidget*> pages_;
    RootLessonLayer* lessonLayer_;
    QWidget* progressLayer_;
    QLabel* progressLabel_;
};

// The main window's content: the sidebar beside the detail stack (the test-profile banner
// over the status page or the detail column). Redraws whenever the root state or practice
// changes.
class RootWindow : public QWidget {
    Q_OBJECT

public:
    explicit RootWindow(RootController& root, QWidget* parent = nullptr);

    SidebarColumn* sidebar() const { return sidebar_; }
    // Made when first needed: the first frame shows the library's status, so the pages wait
    // until it is painted.
    DetailColumn* detailColumn();
    LibraryStatusPage* statusPage() const { return statusPage_; }
    QWidget* testProfileBanner() const { return banner_; }
    QLabel* navigationTitle() const { return navigationTitle_; }
    A50BorderedButton* programmeButton() const { return programmeButton_; }
    void refresh();

signals:
    // Once, in the turn after the first frame was painted (and the pages were made): what the
    // first frame does not need starts then.
    void firstFrameShown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    RootController& root_;
    SidebarColumn* sidebar_;
    QWidget* banner_ = nullptr;
    QLabel* navigationTitle_;
    A50BorderedButton* programmeButton_;
    QStackedWidget* content_;
    LibraryStatusPage* statusPage_;
    DetailColumn* detailColumn_ = nullptr;
    bool detailColumnQueued_ = false;
};

} // namespace tonemoor
