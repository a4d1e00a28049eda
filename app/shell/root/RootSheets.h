#pragma once

#include "app/shell/root/RootController.h"
#include "app/workspace/PracticeEnvironment.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

namespace tonemoor {

class AccessibilityPreferences;
class ContentLibrarySheet;
class DisplaySettings;

// Presents over the main window what the root state and practice ask for: the content library
// and programme sheets, the supplied-MIDI and curated practice sheets, the learner's own MIDI
// files, the "Switch lessons?" prompt and the question asked before quitting would lose a
// result. Every way a presentation closes ends in the root controller.
class RootSheets : public QObject {
    Q_OBJECT

public:
    RootSheets(RootController& root, QWidget* window);
    ~RootSheets() override;

    QDialog* contentLibrary() const { return contentLibrary_; }
    QDialog* programme() const { return programme_; }
    QDialog* suppliedMIDI() const { return suppliedMIDI_; }
    QDialog* curatedPractice() const { return curatedPractice_; }
    QDialog* midiFiles() const { return midiFiles_; }
    QMessageBox* lessonSwitchPrompt() const { return prompt_; }
    QMessageBox* unsavedResultPrompt() const { return quitPrompt_; }
    QDialog* presetReference() const { return presetReference_; }

    void refresh();
    // Asks whether to quit while a result would be lost; `quit` runs on that answer
    // alone. Nothing happens while the question is open already.
    void askBeforeQuitting(const RootWindowModel::QuitPrompt& model, std::function<void()> quit);

signals:
    // A content library sheet was made: whoever adds sections to it does so now.
    void contentLibraryPresented(tonemoor::ContentLibrarySheet* sheet);

private:
    // With the engineering tools, the sheet's engineering section makes the example's world
    // blocks here: lesson cards over the window's services, with no media folder.
    void addEngineeringChecks(ContentLibrarySheet& sheet);
    void present(QPointer<QDialog>& sheet, bool wanted, const std::function<QDialog*()>& make);
    // A question over the window in the kit's look, not yet shown.
    QMessageBox* makePrompt(const char* name);
    void presentPrompt();
    void presentPresetReference();
    // What the practice surfaces of the MIDI sheets read, made once.
    PracticeEnvironment practiceEnvironment();
    void updatePrompt(const RootWindowModel::LessonSwitchPrompt& model);

    RootController& root_;
    QWidget* window_;
    QPointer<QDialog> contentLibrary_;
    QPointer<QDialog> programme_;
    QPointer<QDialog> suppliedMIDI_;
    QPointer<QDialog> curatedPractice_;
    QPointer<QDialog> midiFiles_;
    QPointer<QMessageBox> prompt_;
    QPointer<QMessageBox> quitPrompt_;
    QPointer<QDialog> presetReference_;
    // What the supplied-music sheet's practice surfaces read.
    std::unique_ptr<DisplaySettings> display_;
    std::unique_ptr<AccessibilityPreferences> accessibility_;
    std::map<QAbstractButton*, RootWindowModel::LessonSwitchChoice> promptChoices_;
};

} // namespace tonemoor
