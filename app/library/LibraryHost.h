#pragma once

#include "core/base/Instant.h"
#include "core/base/PreferenceStore.h"
#include "core/content/ContentPackLibrary.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <filesystem>
#include <optional>
#include <string>

namespace tonemoor {

class LocalLearningStore;
class RootState;

// What the content library and the backup panel use of the window that hosts them: its state,
// the coordinator's library gate, the learning store and the window's own refreshes. The shell
// gives the root window's; tests give one over a temporary data root. GUI thread only.
class LibraryHost : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~LibraryHost() override;

    virtual RootState& state() = 0;

    // The coordinator's gate: the label of the running backup, restore or retirement.
    virtual std::optional<std::string> libraryOperation() const = 0;
    virtual bool beginLibraryOperation(const std::string& label) = 0;
    virtual void endLibraryOperation() = 0;
    virtual void stopPractice() = 0;
    virtual void packVersionActivated(const std::string& packID, const std::string& version) = 0;
    virtual std::optional<std::string> pendingImportQueueIssue() const = 0;
    virtual void retrySavingResults() = 0;
    // Keeps content closed until the recovery is retried, showing why in the content library.
    virtual void reportLibraryProblem(const std::string& message) = 0;

    virtual LocalLearningStore* learningStore() const = 0;
    virtual ContentPackLibrary packLibrary() const = 0;
    virtual std::filesystem::path supportRoot() const = 0;
    virtual PreferenceStore* preferences() const = 0;
    virtual Instant now() const = 0;

    virtual void refreshInstalledPacks() = 0;
    virtual QCoro::Task<> reloadLearningEvidence() = 0;
    // Settles who made each imported MIDI record a restore brought back, as a start does: a
    // backup made before the content mark holds the course's copies unmarked.
    virtual QCoro::Task<> markEarlierContentCopies();
    // Why the pending pack could not be active beside the installed packs of other IDs.
    virtual std::optional<std::string> pendingPackActivationIssue() const = 0;
    // Runs the library preparation again, recovering interrupted restores first.
    virtual void retryBackupRecovery() = 0;
    // Closes the content library and shows the backup panel on the Learn destination.
    virtual void openBackupTools() = 0;
    virtual void closeContentLibrary() = 0;

    // The build's engineering tools, and the learner's switch "showEngineeringContent" that the
    // content library offers with them. A host without the tools has neither.
    virtual bool engineeringTools() const { return false; }
    virtual bool showEngineeringContent() const { return false; }
    virtual void setShowEngineeringContent(bool) {}

signals:
    // The state or the coordinator's values above changed.
    void changed();
};

} // namespace tonemoor
