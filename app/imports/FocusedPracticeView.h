#pragma once

// The MIDI practice screen's focused player: the practice workspace over the chosen passage,
// with the action bar whose primary button follows the engine and the mode, "Restart" and the
// "Practice tools" menu. Made when the player opens, for the passage it practises.

#include "app/imports/MIDIImportModel.h"
#include "app/workspace/PracticeEnvironment.h"
#include "app/workspace/PracticeWorkspaceModel.h"

#include <QWidget>

#include <cstdint>
#include <optional>

class QAction;
class QMenu;
class QPushButton;

namespace tonemoor {

class LessonActionBar;
class PracticeWorkspaceView;

class FocusedPracticeView final : public QWidget {
    Q_OBJECT

public:
    FocusedPracticeView(MIDIImportModel& model, PracticeEnvironment environment, QWidget* parent = nullptr);

    void refresh();

    PracticeWorkspaceView* workspace() const { return workspace_; }
    LessonActionBar* actionBar() const { return actionBar_; }
    QPushButton* restartButton() const { return restart_; }
    QMenu* toolsMenu() const { return menu_; }

private:
    PracticeWorkspaceInputs inputs(bool withTrack);

    MIDIImportModel& model_;
    LessonActionBar* actionBar_;
    QPushButton* restart_;
    QPushButton* tools_;
    QMenu* menu_;
    QAction* listen_;
    QAction* loop_;
    QAction* change_;
    PracticeWorkspaceView* workspace_;
    std::optional<bool> waitedForLayout_; // none before the first refresh
    std::optional<std::int64_t> toldJudgedKeys_; // none before the first refresh
    std::optional<QString> toldTitle_; // the primary's title last heard of; none before the first refresh
};

} // namespace tonemoor
