#include "app/practice/coordinator/LessonEvidenceSave.h"

#include "app/platform/Tasks.h"

#include <QCoreApplication>

namespace tonemoor {

void saveEvidenceInBackground(LocalLearningStore& store, std::vector<LearningEvidence> batch,
                              std::function<void(std::exception_ptr)> finished) {
    store.recordMany(std::move(batch), [finished = std::move(finished)](std::exception_ptr failure) {
        // Queued even when the store reports at once, so the caller never runs it re-entrantly.
        if (QCoreApplication* application = QCoreApplication::instance())
            Tasks::post(application, [finished, failure] { finished(failure); });
    });
}

} // namespace tonemoor
