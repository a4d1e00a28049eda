#pragma once

// The unscored section rehearsal without its widgets: the open request's texts, the hands it
// offers, the track the falling view shows, and the learner's choices handed to the
// coordinator, which alone changes the request. GUI thread; QtCore only.

#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/ui/toolkit/ViewModel.h"

#include <QPointer>

#include "core/base/PlatformWords.h"

#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

namespace RehearsalTexts {
inline constexpr const char* done = "Done";
inline constexpr const char* note =
    "Unscored section rehearsal \u00B7 Your saved lesson and selections stay unchanged.";
inline constexpr const char* speedTitle = "Speed";
inline constexpr const char* handsTitle = "Hands";
std::string layoutNote();
inline constexpr const char* start = "Start section";
inline constexpr const char* stop = "Stop";
} // namespace RehearsalTexts

class RehearsalModel final : public ViewModel {
    Q_OBJECT

public:
    static const std::vector<double>& speeds();
    static std::string partTitle(PracticePart part);

    explicit RehearsalModel(PracticeSessionController& controller, QObject* parent = nullptr);

    MetronomeAudioCheck& audio() const { return controller_->audio(); }
    const std::optional<RepertoireRehearsalRequest>& request() const {
        return controller_->repertoireRehearsal();
    }
    std::string pieceTitle() const;
    std::string sectionTitle() const;
    double speed() const;
    PracticePart part() const;
    // The hands the section offers; the picker shows only with two or more.
    std::vector<PracticePart> parts() const;
    // The section's track for the chosen hand; none when that hand cannot be prepared.
    std::optional<TrackDefinition> preparedTrack() const;
    bool busy() const;
    std::string primaryTitle() const { return busy() ? RehearsalTexts::stop : RehearsalTexts::start; }
    const std::string& engineStatus() const { return controller_->audio().status(); }

    void chooseSpeed(double speed);
    void choosePart(PracticePart part);
    void primaryAction();
    void done();

private:
    QPointer<PracticeSessionController> controller_;
};

} // namespace tonemoor
