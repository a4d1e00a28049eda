#pragma once

// The MIDI practice screen's page: its header with the connection badge, the banners of a
// failed action and of a result that needs recovery, the connection card with the layout
// confirmation, the learner's own files, the piece area and the notice of a piece that could
// not be opened. A scrolling column, updated in place from the model.

#include "app/imports/MIDIImportModel.h"

#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>

class QComboBox;
class QLabel;
class QPushButton;

namespace tonemoor {

class A50ConnectionBadge;
class A50LayoutSelector;
class A50PageHeader;
class A50StatusBanner;
class BusyIndicator;
class DisplaySettings;
class FileReviewView;

class MIDIImportPage final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int maximumColumnWidth = 1050;

    // `curatedPanel`, when given, takes the place of the file review.
    MIDIImportPage(MIDIImportModel& model, DisplaySettings& display, QWidget* curatedPanel = nullptr,
                   QWidget* parent = nullptr);

    void refresh();

    FileReviewView* review() const { return review_; }
    // "Open player", in the file review or the curated panel.
    QWidget* openPlayerButton() const;
    // The question asked before a piece is removed, while it is open.
    QMessageBox* removalQuestion() const { return removal_; }

private:
    void askToRemove();

    MIDIImportModel& model_;
    QWidget* column_;
    A50PageHeader* header_;
    A50ConnectionBadge* badge_;
    A50StatusBanner* issue_;
    QWidget* recovery_;
    A50StatusBanner* recoveryBanner_;
    QWidget* connection_;
    QLabel* connectionStatus_;
    A50LayoutSelector* layout_;
    QPushButton* confirmLayout_;
    QWidget* library_;
    QComboBox* savedFiles_;
    QPushButton* importFile_;
    QPushButton* removePiece_;
    BusyIndicator* importing_;
    QLabel* libraryNote_;
    QWidget* curatedPanel_;
    FileReviewView* review_ = nullptr;
    QLabel* couldNotOpen_;
    std::optional<std::string> toldIssue_; // the issue last said
    QPointer<QMessageBox> removal_;
};

} // namespace tonemoor
