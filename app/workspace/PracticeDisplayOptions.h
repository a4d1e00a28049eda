#pragma once

// The Options popover's panel: the practice display and sound settings, each
// stored at once when changed (no confirm or cancel), and a link to the
// settings window. It follows changes made elsewhere without losing focus.

#include "core/engine/notation/NoteDisplayFormatter.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace tonemoor {

class DisplaySettings;

namespace PracticeDisplayOptionsModel {

inline constexpr const char* heading = "Display and sound";
inline constexpr const char* staticLane = "Static note lane";
inline constexpr const char* labels = "Note names";
inline constexpr const char* octaves = "Octave numbers";
inline constexpr const char* monochrome = "Note roles without colour";
inline constexpr const char* labelMode = "Keyboard labels";
inline constexpr const char* guideVolume = "Guide volume";
inline constexpr const char* backingVolume = "Backing volume";
inline constexpr const char* advanced = "Advanced settings\u2026";
inline constexpr int sliderSteps = 1000;

// "All", "Exercise", "Anchors", "Off": the raw value with its first letter
// capitalised.
QString labelModeTitle(KeyboardLabelMode mode);
// A level 0 to 1 as a slider position and back; levels outside are held at the
// ends.
int sliderPosition(double level);
double sliderLevel(int position);

} // namespace PracticeDisplayOptionsModel

class PracticeDisplayOptions final : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 300;

    explicit PracticeDisplayOptions(DisplaySettings& settings, QWidget* parent = nullptr);

    QCheckBox* staticLaneSwitch() const { return staticLane_; }
    QCheckBox* labelsSwitch() const { return labels_; }
    QCheckBox* octavesSwitch() const { return octaves_; }
    QCheckBox* monochromeSwitch() const { return monochrome_; }
    QComboBox* labelModeMenu() const { return labelMode_; }
    QSlider* guideSlider() const { return guide_; }
    QSlider* backingSlider() const { return backing_; }
    // Why the last change could not be saved; hidden while the last change was kept.
    QLabel* storeIssue() const { return issue_; }

signals:
    void advancedSettingsRequested();

private:
    void refresh();
    void keep(const std::function<void()>& write);

    DisplaySettings& settings_;
    QCheckBox* staticLane_;
    QCheckBox* labels_;
    QCheckBox* octaves_;
    QCheckBox* monochrome_;
    QComboBox* labelMode_;
    QSlider* guide_;
    QSlider* backing_;
    QLabel* issue_;
    QPushButton* advanced_;
};

} // namespace tonemoor
