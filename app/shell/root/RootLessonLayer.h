#pragma once

// The lesson layer of the detail column: the focused lesson's player over the pages, kept for
// as long as that lesson has the focus. It also opens the lesson a page asked for (the root
// state's requested lesson) the way that lesson's card does, so that the home page's
// "Continue" and every lesson button lead to the player.

#include "app/workspace/PracticeEnvironment.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace tonemoor {

class AccessibilityPreferences;
class DisplaySettings;
class InstalledLessonCard;
class LessonPlayerView;
class LessonScreenModel;
class LiveStatusAnnouncer;
class RootController;
struct InstalledLesson;
struct LessonScreenInputs;

class RootLessonLayer final : public QWidget {
    Q_OBJECT

public:
    explicit RootLessonLayer(RootController& root, QWidget* parent = nullptr);
    ~RootLessonLayer() override;

    // From the detail column whenever the root state or practice changes.
    void showLayer(bool shown);

    LessonScreenModel* model() const { return model_.get(); }
    LessonPlayerView* player() const { return player_; }
    // The lesson's card over the player, shown while its saved run needs recovery.
    InstalledLessonCard* recoveryCard() const { return card_; }

private:
    LessonScreenInputs inputsFor(const InstalledLesson& lesson, bool playerOnly) const;
    void updatePlayer();
    void openRequestedLesson();
    void showRecoveryCard();

    RootController& root_;
    std::unique_ptr<DisplaySettings> display_;
    std::unique_ptr<AccessibilityPreferences> accessibility_;
    std::unique_ptr<LiveStatusAnnouncer> announcer_;
    std::unique_ptr<LessonScreenModel> model_;
    LessonPlayerView* player_ = nullptr;
    InstalledLessonCard* card_ = nullptr;
    std::string playerKey_;
    bool opening_ = false;
};

} // namespace tonemoor
