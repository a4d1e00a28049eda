#include "app/practice/coordinator/PracticeSessionController.h"

#include "app/practice/coordinator/ImportedPracticeState.h"
#include "app/practice/coordinator/ImportedResultRetryQueue.h"
#include "app/practice/coordinator/LessonResultsState.h"
#include "app/practice/coordinator/LessonSessionsState.h"
#include "app/shell/AppRuntimeProfile.h"
#include "core/base/RepeatingCall.h"

namespace tonemoor {

struct PracticeSessionController::Recovery {};

PracticeSessionController::PracticeSessionController(Clock& clock, std::unique_ptr<OutputBackend> output,
                                                     std::optional<std::filesystem::path> supportRoot,
                                                     const PreferenceStore* preferences, QObject* parent)
    : QObject(parent), clock_(clock),
      supportRoot_(supportRoot ? std::move(*supportRoot) : AppRuntimeProfile::supportRoot()),
      audio_(std::make_unique<MetronomeAudioCheck>(clock, std::move(output), preferences)),
      lessons_(std::make_unique<LessonSessionsState>()),
      lessonResults_(std::make_unique<LessonResultsState>()),
      imported_(std::make_unique<ImportedPracticeState>()) {}

PracticeSessionController::~PracticeSessionController() = default;

} // namespace tonemoor
