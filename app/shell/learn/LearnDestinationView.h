#pragma once

#include "app/state/Destination.h"

#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QStackedWidget;

namespace tonemoor {

class JourneyPageModel;
class JourneyPageView;
class PracticePageModel;
class PracticePageView;
class RootController;

// The Learn destination's rules, decided without a window.
namespace LearnDestination {

inline constexpr const char* pickerName = "Learn destination";
inline constexpr const char* journeyTitle = "Journey";
inline constexpr const char* practiceTitle = "Practice";
inline constexpr int pickerMaximumWidth = 300;
inline constexpr int pickerPadding = 16;

// The picker is shown to assistive technology only while Learn is the destination.
bool pickerAccessible(std::optional<Destination> selection);

} // namespace LearnDestination

// The page of the Learn destination: a "Journey"/"Practice" picker over the tab it chooses,
// bound to the root state's choice. It hands the two pages the window's values and the root's
// operations, and tells their models when those values change.
class LearnDestinationView final : public QWidget {
    Q_OBJECT

public:
    explicit LearnDestinationView(RootController& root, QWidget* parent = nullptr);
    ~LearnDestinationView() override;

    QAbstractButton* journeySegment() const { return journey_; }
    QAbstractButton* practiceSegment() const { return practice_; }
    QWidget* picker() const { return picker_; }
    QWidget* currentTab() const;
    JourneyPageView* journeyPage() const { return journeyPage_; }
    PracticePageView* practicePage() const { return practicePage_; }

private:
    void showState();
    void choose(bool practice);
    void practiceChanged();
    void revealBackupGroup();

    RootController& root_;
    JourneyPageModel* journeyModel_;
    PracticePageModel* practiceModel_;
    QWidget* picker_;
    QAbstractButton* journey_;
    QAbstractButton* practice_;
    QStackedWidget* tabs_;
    JourneyPageView* journeyPage_;
    PracticePageView* practicePage_;
    // What the saved runs of other versions were last asked under.
    std::map<std::string, std::vector<std::string>> packVersions_;
    std::optional<std::string> focusedLessonKey_;
    bool backupToolsShown_ = false;
};

} // namespace tonemoor
