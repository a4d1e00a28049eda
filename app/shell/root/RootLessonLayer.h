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
#include <vector>

namespace tonemoor {

class AccessibilityPreferences;
class DisplaySettings;
class InstalledLessonCard;
class InstalledLessonView;
class LessonScreenModel;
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
    InstalledLessonView* player() const { return player_; }
    // The lesson's card over the player, shown while its saved run needs recovery.
    InstalledLessonCard* recoveryCard() const { return card_; }

private:
    LessonScreenInputs inputsFor(const InstalledLesson& lesson, bool playerOnly) const;
    void updatePlayer();
    void openRequestedLesson();
    // Takes the player and its card off screen; they are deleted once the call that asked for
    // the change has returned, since that call may come from their own button or key.
    void retirePlayer();
    void dropRetired();
    void showRecoveryCard();
    // The keys the learner struck since a lesson was asked for go on, to what its opening put in
    // place.
    void letKeysGo();

    RootController& root_;
    std::unique_ptr<DisplaySettings> display_;
    std::unique_ptr<AccessibilityPreferences> accessibility_;
    std::unique_ptr<LessonScreenModel> model_;
    InstalledLessonView* player_ = nullptr;
    InstalledLessonCard* card_ = nullptr;
    // Players off screen, each with its model and card, waiting to be deleted.
    struct Retired {
        std::unique_ptr<LessonScreenModel> model;
        std::unique_ptr<InstalledLessonView> player; // reads the model: goes first
        std::unique_ptr<InstalledLessonCard> card;
    };
    std::vector<Retired> retired_;
    std::string playerKey_;
    bool opening_ = false;
    // Keys are held while a lesson asked for opens: how many holds it asked for.
    int keyHolds_ = 0;
};

} // namespace tonemoor
