#pragma once

// The review of an opened MIDI file: its part rows with roles, hands and splits; the original
// sound with its range report; the A50 version with what each hand kept, the remedies, and the
// confirmation; the practice choices with the passage to practise and its history. Built once
// and updated in place from the model, so open pickers, focus and disclosures survive.

#include "app/imports/MIDIImportContent.h"
#include "app/imports/MIDIImportModel.h"
#include "app/ui/toolkit/WidgetList.h"

#include <QWidget>

#include <cstdint>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tonemoor {

class DisplaySettings;
class Disclosure;
class Placeholder;
class TrackTimingLane;
namespace ImportWidgets {
class BarPicker;
}

class FileReviewView final : public QWidget {
    Q_OBJECT

public:
    FileReviewView(MIDIImportModel& model, DisplaySettings& display, QWidget* parent = nullptr);

    void refresh();

    // For tests: the widgets a learner acts on.
    QComboBox* rolePicker(std::size_t row) const;
    QComboBox* handPicker(std::size_t row) const;
    QPushButton* button(const QString& objectName) const;
    QComboBox* picker(const QString& objectName) const;

    class PartRow;
    class RemedyRow;

private:
    void build();
    void refreshLanes();

    MIDIImportModel& model_;
    DisplaySettings& display_;

    Placeholder* empty_;
    QWidget* fileCard_;
    QLabel* fileTitle_;
    QLabel* formatLine_;
    QVBoxLayout* rowsColumn_;
    std::unique_ptr<WidgetList<PartRow>> rows_;
    QLabel* noTrack_;
    QLabel* preparing_;

    QWidget* originalCard_;
    QLabel* originalHeading_;
    QPushButton* listenOriginal_;
    QPushButton* stopListening_;
    QLabel* originalCounts_;
    TrackTimingLane* originalLane_ = nullptr;
    QVBoxLayout* originalLaneHolder_;
    QLabel* octavePlan_;

    QWidget* a50Card_;
    QPushButton* saveSetup_;
    QPushButton* reviewed_;
    QButtonGroup* modes_;
    QLabel* previewIssue_;
    QVBoxLayout* handColumn_;
    std::unique_ptr<WidgetList<QLabel>> handLines_;
    QLabel* lostHand_;
    QVBoxLayout* remedyColumn_;
    std::unique_ptr<WidgetList<RemedyRow>> remedies_;
    QWidget* previewBlock_;
    QLabel* previewHeading_;
    TrackTimingLane* previewLane_ = nullptr;
    QVBoxLayout* previewLaneHolder_;
    QPushButton* listenA50_;
    QPushButton* stopPreview_;
    QLabel* shiftLine_;
    QLabel* changeCounts_;

    QWidget* practiceCard_;
    QComboBox* range_;
    ImportWidgets::BarPicker* fromBar_;
    ImportWidgets::BarPicker* throughBar_;
    QComboBox* speed_;
    QLabel* timingNote_;
    QComboBox* sessionMode_;
    QWidget* handsGroup_;
    QComboBox* hands_;
    QLabel* oneHand_;
    QLabel* excerptHeading_;
    QPushButton* openPlayer_;
    QLabel* practiceResult_;
    Disclosure* history_;
    QLabel* historyText_;
    Disclosure* earlier_;
    QLabel* earlierText_;
    QLabel* noExcerpt_;
};

} // namespace tonemoor
