/*
 * Answers a view's questions about the open rehearsal by reading the controller's request afresh
 * each time, and keeps no copy of it. The learner's choices go back to the controller, whose
 * change signals, from the request or from the audio check, reach markChanged and so tell the view
 * to read again. With no request open, the getters fall back to empty titles, speed 0.75, both
 * hands and no track.
 */
#include "app/pieces/RehearsalModel.h"

#include "core/engine/notation/TrackPartSelector.h"

#include <cmath>

namespace tonemoor {

std::string RehearsalTexts::layoutNote() {
    return "Confirm the A50 layout for live highlights. The other hand may sound as " +
           std::string(PlatformWords::computer) + " accompaniment; it earns no playing credit.";
}

const std::vector<double>& RehearsalModel::speeds() {
    static const std::vector<double> values{0.5, 0.75, 1.0};
    return values;
}

std::string RehearsalModel::partTitle(PracticePart part) {
    return std::string(title(part));
}

RehearsalModel::RehearsalModel(PracticeSessionController& controller, QObject* parent)
    : ViewModel(parent), controller_(&controller) {
    connect(&controller, &PracticeSessionController::repertoireRehearsalChanged, this,
            &RehearsalModel::markChanged);
    connect(&controller.audio(), &MetronomeAudioCheck::changed, this, &RehearsalModel::markChanged);
}

std::string RehearsalModel::pieceTitle() const {
    return request() ? request()->piece.title : std::string();
}

std::string RehearsalModel::sectionTitle() const {
    return request() ? request()->section.title : std::string();
}

double RehearsalModel::speed() const {
    return request() ? request()->speed : 0.75;
}

PracticePart RehearsalModel::part() const {
    return request() ? request()->part : PracticePart::both;
}

std::vector<PracticePart> RehearsalModel::parts() const {
    if (!request())
        return {PracticePart::both};
    return TrackPartSelector::availableParts(request()->track);
}

std::optional<TrackDefinition> RehearsalModel::preparedTrack() const {
    if (!request())
        return std::nullopt;
    return TrackPartSelector::select(request()->part, request()->track);
}

// Preparing counts as busy, so a press before the sound begins stops the run instead of asking for
// a second one.
bool RehearsalModel::busy() const {
    const MetronomeAudioCheck& audio = controller_->audio();
    return audio.isRunning() || audio.isPreparing();
}

// Choosing the speed already set sends nothing. The nullopt stands for the part, which stays as it
// was.
void RehearsalModel::chooseSpeed(double speed) {
    if (request() && request()->speed != speed)
        controller_->updateRepertoireRehearsal(speed, std::nullopt);
}

void RehearsalModel::choosePart(PracticePart part) {
    if (request() && request()->part != part)
        controller_->updateRepertoireRehearsal(std::nullopt, part);
}

// Branches on the same busy() that words primaryTitle, so the button does what it says.
void RehearsalModel::primaryAction() {
    if (busy())
        controller_->audio().stop(false);
    else
        controller_->playRepertoireRehearsal();
}

void RehearsalModel::done() {
    controller_->closeRepertoireRehearsal();
}

} // namespace tonemoor
