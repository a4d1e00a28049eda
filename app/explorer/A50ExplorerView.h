#pragma once

// The A50 destination's page: the header with the connection chip, three tabs (the interactive
// keyboard with its layout check and topic grid, the searchable control guide, the functions
// and sounds with the preset reference), a way back to the lessons, and the sheet of the topic
// chosen. A thin widget over A50ExplorerModel that updates in place.

#include "app/explorer/A50ExplorerModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tonemoor {

class A50ExplorerDetail;
class A50GuideList;
class A50InstrumentView;
class A50LayoutSelector;
class A50PresetReferenceLauncher;
class Clock;
class MacAudioCheck;
class Placeholder;

struct A50ExplorerActions {
    // "Open Learn": the Learn destination's Journey tab with no world open.
    std::function<void()> learn;
    // The computer's audio check; with `make` false only one that exists already. None gives
    // no tone.
    std::function<MacAudioCheck*(bool make)> audioCheck;
};

class A50ExplorerView final : public QWidget {
    Q_OBJECT

public:
    // The service and the clock must outlive the page; without a clock held keys show at once.
    A50ExplorerView(MIDIService& midi, Clock* clock, A50ExplorerActions actions, QWidget* parent = nullptr);
    ~A50ExplorerView() override;

    A50ExplorerModel& model() { return *model_; }
    A50InstrumentView* picture() const { return picture_; }
    A50ExplorerDetail* sheet() const;
    A50LayoutSelector* layoutSelector() const { return selector_; }
    A50PresetReferenceLauncher* launcher() const { return launcher_; }
    A50GuideList* guideList() const { return guides_; }
    // Brings the page in line with the model now rather than on the next turn.
    void refresh();

private:
    QWidget* header(QWidget* parent);
    QWidget* keyboardTab(QWidget* parent);
    QWidget* guideTab(QWidget* parent);
    QWidget* soundsTab(QWidget* parent);
    QWidget* topicGrid(const char* key, const char* title, const std::vector<A50ExplorerTopic>& topics,
                       QWidget* parent);
    QWidget* learnRow(QWidget* parent);
    void filterGuides();
    void presentSheet();

    std::unique_ptr<A50ExplorerModel> model_;
    A50ExplorerActions actions_;
    std::map<A50ExplorerTab, QToolButton*> tabButtons_;
    std::map<A50ExplorerTab, QWidget*> tabs_;
    QAbstractButton* chip_ = nullptr;
    A50InstrumentView* picture_ = nullptr;
    QCheckBox* noteNames_ = nullptr;
    QPushButton* layoutButton_ = nullptr;
    QWidget* layoutPanel_ = nullptr;
    A50LayoutSelector* selector_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* forget_ = nullptr;
    QLineEdit* search_ = nullptr;
    A50GuideList* guides_ = nullptr;
    std::optional<std::string> listedSearch_; // the search the list shows
    Placeholder* noResults_ = nullptr;
    A50PresetReferenceLauncher* launcher_ = nullptr;
    QPointer<A50ExplorerDetail> sheet_;
    std::string sheetID_;
};

} // namespace tonemoor
