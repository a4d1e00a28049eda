#pragma once

// The lesson player: the practice frame with the lesson's stage, its teaching column and its
// action bar (the primary button with its helper line, and "Hear example", "Restart",
// "Practice tools" or "Play again"). A thin widget over LessonScreenModel; every press carries
// the action revision of the content on screen.

#include "app/lesson/LessonScreenContent.h"
#include "app/workspace/PracticeEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QPushButton;

namespace tonemoor {

class Announcer;
class LessonActionBar;
class LessonPracticeTools;
class LessonScreenModel;
class LessonStageHost;
class LessonTeachingPanel;
class LessonWorkspaceView;
class Popover;

class InstalledLessonView final : public QWidget {
    Q_OBJECT

public:
    // The model, the environment's objects and the announcer outlive the view; the announcer
    // may be absent.
    InstalledLessonView(LessonScreenModel& model, PracticeEnvironment environment, Announcer* announcer,
                        QWidget* parent = nullptr);
    ~InstalledLessonView() override;

    LessonScreenModel& model() const { return model_; }
    LessonWorkspaceView* workspace() const { return workspace_; }
    LessonActionBar* actionBar() const { return actionBar_; }
    LessonTeachingPanel* teaching() const { return teaching_; }
    LessonStageHost* stage() const { return stage_; }
    QPushButton* hearExampleButton() const { return hearExample_; }
    QPushButton* restartButton() const { return restart_; }
    QPushButton* practiceToolsButton() const { return practiceTools_; }
    QPushButton* playAgainButton() const { return playAgain_; }
    Popover* practiceToolsPopover() const { return popover_; }
    LessonPracticeTools* practiceTools() const { return tools_; }
    // The revision the buttons on screen carry.
    std::int64_t capturedRevision() const { return revision_; }

    void showContent();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Announces `words` through the view's announcer, if any.
    void say(const QString& words);

    LessonScreenModel& model_;
    Announcer* announcer_;
    LessonStageHost* stage_;
    LessonTeachingPanel* teaching_;
    LessonActionBar* actionBar_;
    QPushButton* hearExample_;
    QPushButton* restart_;
    QPushButton* practiceTools_;
    QPushButton* playAgain_;
    Popover* popover_ = nullptr; // the practice tools button owns it
    LessonPracticeTools* tools_;
    LessonWorkspaceView* workspace_;
    std::int64_t revision_ = 0;
    // What the last content showed of the action bar and the steps.
    ActionBarContent shownBar_;
    // The primary's name as a screen reader last had it, told or read.
    std::string toldTitle_;
    std::vector<std::string> shownSteps_;
    // Whether the view has shown content yet: the steps it is built with are not announced as
    // they come, but once, as the view first shows.
    bool shownOnce_ = false;
    // The take waited for the layout's confirmation when last shown.
    bool waitedForLayout_ = false;
    QString openingWords_;
    // Whether a run's steps have shown: until then the primary stands in for the first step's.
    bool runShown_ = false;
    // Whether the learner has pressed the primary on this view.
    bool primaryPressed_ = false;
    // The wait step's feedback last shown: a new one (a wrong key's hint) is said as it appears.
    std::optional<std::string> shownWaitFeedback_;
    std::int64_t shownKeyFeedbackCount_ = 0;
};

} // namespace tonemoor
