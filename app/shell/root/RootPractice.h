#pragma once

#include "core/content/ContentPackLibrary.h"
#include "core/model/LessonDefinition.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>

namespace tonemoor {

class PracticeSessionController;

// What the root window reads of the practice coordinator and asks of it. The application
// uses the coordinator itself (CoordinatorPractice); tests and screenshots script it.
class RootPractice : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool libraryReady() const = 0;
    virtual std::optional<std::string> recoveryProblem() const = 0;
    virtual std::optional<std::string> libraryOperation() const = 0;
    virtual std::optional<std::string> focusedLessonKey() const = 0;
    virtual std::optional<std::string> focusedImportKey() const = 0;
    virtual std::optional<std::string> pendingLessonFocusKey() const = 0;
    virtual bool canLeaveActiveLesson() const = 0;
    virtual bool hasSuppliedMIDIRequest() const = 0;
    virtual bool hasCuratedPracticeRequest() const = 0;

    virtual void stopPractice() = 0;
    virtual void returnToActiveLesson() = 0;
    virtual std::optional<std::string> switchToPendingLesson() = 0;
    virtual void keepActiveLesson() = 0;
    virtual void interruptLessonForDisconnect() = 0;
    // Drops the supplied-music request and takes the learner back to its lesson.
    virtual void clearSuppliedMIDIRequest() = 0;
    virtual void closeCuratedPractice() = 0;
    // Gives the lesson its state and the focus, or asks the learner to switch.
    virtual void openLesson(const std::string& key, const LessonDefinition& lesson,
                            const InstalledContentPack& installed) = 0;

signals:
    // Any of the values above changed.
    void changed();
    void pendingImportQueueIssueChanged();
    void importResultRevisionChanged();
    void lessonEvidenceRevisionChanged();
};

// The application's practice coordinator, as the root window sees it.
class CoordinatorPractice final : public RootPractice {
    Q_OBJECT

public:
    explicit CoordinatorPractice(PracticeSessionController& coordinator, QObject* parent = nullptr);

    bool libraryReady() const override;
    std::optional<std::string> recoveryProblem() const override;
    std::optional<std::string> libraryOperation() const override;
    std::optional<std::string> focusedLessonKey() const override;
    std::optional<std::string> focusedImportKey() const override;
    std::optional<std::string> pendingLessonFocusKey() const override;
    bool canLeaveActiveLesson() const override;
    bool hasSuppliedMIDIRequest() const override;
    bool hasCuratedPracticeRequest() const override;

    void stopPractice() override;
    void returnToActiveLesson() override;
    std::optional<std::string> switchToPendingLesson() override;
    void keepActiveLesson() override;
    void interruptLessonForDisconnect() override;
    void clearSuppliedMIDIRequest() override;
    void closeCuratedPractice() override;
    void openLesson(const std::string& key, const LessonDefinition& lesson,
                    const InstalledContentPack& installed) override;

private:
    PracticeSessionController& coordinator_;
};

} // namespace tonemoor
