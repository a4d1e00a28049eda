/*
 * Steps a learner through a track's targets by wrapping a WaitForNotesSession: start builds it,
 * handle feeds it keys and turns each outcome into a count and a message, and interrupt or clear
 * discards it. A finished session is kept, so isCompleteFor can still report it.
 */
#include "app/practice/coordinator/ImportedWaitMode.h"

#include <variant>

namespace tonemoor {

bool ImportedWaitMode::isCompleteFor(const std::string& fileID) const {
    return context_ && context_->fileID == fileID && session_ && session_->isComplete();
}

bool ImportedWaitMode::start(const TrackDefinition& track, const ImportedPracticeContext& context,
                             bool restart) {
    // A selection without targets leaves no session, so asking for it again starts afresh, with a
    // new attempt ID, even without restart.
    if (!restart && context_ == context && session_)
        return false;
    context_ = context;
    attemptID_ = Uuid::generate();
    wrongAttacks_ = 0;
    // Keys are judged without a time, so a chord is never too spread out here.
    session_ = WaitForNotesSession::make(track, std::nullopt, ChordPitchPolicy::exactVoicing, std::nullopt);
    message_ = session_ ? ready : noTargets;
    return true;
}

bool ImportedWaitMode::handle(const MIDIInputEvent& event) {
    if (!session_)
        return false;
    const WaitForNotesResult result = session_->handle(event, std::nullopt);
    if (!std::holds_alternative<WaitForNotesIgnored>(result))
        ++judgedKeys_;
    if (std::holds_alternative<WaitForNotesWrong>(result)) {
        ++wrongAttacks_;
        message_ = wrongKey;
    } else if (std::holds_alternative<WaitForNotesMatched>(result)) {
        message_ = addRemaining;
    } else if (std::holds_alternative<WaitForNotesAdvanced>(result)) {
        message_ = nextTarget;
    } else if (std::holds_alternative<WaitForNotesComplete>(result)) {
        message_ = allFound;
        return true;
    }
    return false;
}

bool ImportedWaitMode::interrupt() {
    if (!context_)
        return false;
    // With the context gone, starting the same passage again is not taken for one already open.
    context_.reset();
    session_.reset();
    message_ = disconnected;
    return true;
}

void ImportedWaitMode::clear() {
    context_.reset();
    session_.reset();
    message_.clear();
    wrongAttacks_ = 0;
}

} // namespace tonemoor
