#pragma once

// The engineering diagnostic checks as the content library shows them: for each world of an
// engineering pack, a card per core lesson whose first note-sequence step names a track and an
// assessment profile of the pack, holding the three-note check and the count-in and timing
// check for that step.

#include "app/practice/engine/OutputBackend.h"
#include "app/workspace/PracticeEnvironment.h"
#include "core/base/PreferenceStore.h"
#include "core/model/ContentPack.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tonemoor {

class LocalAttemptStore;

// What the checks use of the application; everything outlives the cards.
struct EngineeringCheckServices {
    PracticeEnvironment environment;
    const PreferenceStore* preferences = nullptr; // mix levels and the saved calibration
    // The output each timing check's own engine plays through; the default output when none.
    std::function<std::unique_ptr<OutputBackend>()> makeOutput;
    LocalAttemptStore* attemptStore = nullptr;
    std::optional<std::string> attemptStorageIssue;
};

// The step a lesson's checks run on, with its track and profile.
struct EngineeringCheckTarget {
    StepDefinition step;
    TrackDefinition track;
    AssessmentProfileDefinition profile;
};
// The lesson's first note-sequence step, when it names a track and a profile of the pack.
std::optional<EngineeringCheckTarget> engineeringCheckTarget(const ContentPack& pack,
                                                             const LessonDefinition& lesson);

class EngineeringLessonCard final : public QWidget {
    Q_OBJECT

public:
    // `mediaDirectory` is the pack's folder, whose assets backing cues may name; none for a
    // pack shown without one.
    EngineeringLessonCard(const EngineeringCheckServices& services, const ContentPack& pack,
                          const LessonDefinition& lesson, std::optional<std::filesystem::path> mediaDirectory,
                          QWidget* parent = nullptr);
};

// The world blocks of an engineering pack, as the content library's engineering section
// shows them: each world's title, then a lesson card per core lesson; an ID that names no
// lesson shows nothing.
class EngineeringWorldBlocks final : public QWidget {
    Q_OBJECT

public:
    EngineeringWorldBlocks(EngineeringCheckServices services, const ContentPack& pack,
                           std::optional<std::filesystem::path> mediaDirectory = std::nullopt,
                           QWidget* parent = nullptr);

private:
    EngineeringCheckServices services_;
};

} // namespace tonemoor
