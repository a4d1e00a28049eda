#pragma once

#include "app/state/Destination.h"

#include <QWidget>

#include <array>
#include <cstddef>
#include <optional>
#include <string>

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace tonemoor {

class A50StatusBanner;
class RootController;

// The Learn destination's rules, decided without a window.
namespace LearnDestination {

inline constexpr const char* pickerName = "Learn destination";
inline constexpr const char* journeyTitle = "Journey";
inline constexpr const char* practiceTitle = "Practice";
inline constexpr int pickerMaximumWidth = 300;
inline constexpr int pickerPadding = 16;
inline constexpr const char* practiceSubtitle = "A short route through the skills you are learning.";

// The picker is shown to assistive technology only while Learn is the destination.
bool pickerAccessible(std::optional<Destination> selection);

} // namespace LearnDestination

// The page of the Learn destination: a "Journey"/"Practice" picker over the tab it chooses,
// bound to the root state's choice.
class LearnDestinationView final : public QWidget {
    Q_OBJECT

public:
    explicit LearnDestinationView(RootController& root, QWidget* parent = nullptr);

    QAbstractButton* journeySegment() const { return journey_; }
    QAbstractButton* practiceSegment() const { return practice_; }
    QWidget* picker() const { return picker_; }
    QWidget* currentTab() const;

private:
    void showState();
    void showStoreIssue(std::size_t store, const std::optional<std::string>& issue);
    void choose(bool practice);

    RootController& root_;
    QWidget* picker_;
    QAbstractButton* journey_;
    QAbstractButton* practice_;
    QStackedWidget* tabs_;
    QWidget* journeyTab_;
    QWidget* practiceTab_;
    QLabel* learningIssue_;
    // The attempt store's and the learning store's banners, made when first needed.
    QVBoxLayout* storeIssues_ = nullptr;
    std::array<A50StatusBanner*, 2> storeBanners_{};
};

} // namespace tonemoor
