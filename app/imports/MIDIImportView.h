#pragma once

// The MIDI practice screen: its page, or the focused player while one is open for the chosen
// passage. It owns its model; the first time it is shown, the model's start-up runs.

#include "app/imports/MIDIImportModel.h"
#include "app/workspace/PracticeEnvironment.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class QStackedLayout;

namespace tonemoor {

class FilePanels;
class FocusedPracticeView;
class MIDIImportPage;

class MIDIImportView final : public QWidget {
    Q_OBJECT

public:
    MIDIImportView(MIDIImportInputs inputs, PracticeSessionController& controller,
                   PracticeEnvironment environment, FilePanels* panels = nullptr,
                   QWidget* curatedPanel = nullptr, QWidget* parent = nullptr);
    ~MIDIImportView() override;

    MIDIImportModel& model() { return *model_; }
    MIDIImportPage* page() const { return page_; }
    // None while the page is shown.
    FocusedPracticeView* focused() const { return focused_; }

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<MIDIImportModel> model_;
    PracticeEnvironment environment_;
    QStackedLayout* stack_;
    MIDIImportPage* page_;
    FocusedPracticeView* focused_ = nullptr;
    // The selected passage the player was made for.
    std::int64_t focusedPassage_ = -1;
    bool shown_ = false;
};

} // namespace tonemoor
