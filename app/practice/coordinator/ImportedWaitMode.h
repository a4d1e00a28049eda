#pragma once

// The untimed Learn mode of an imported piece: the targets of the chosen part and bars are
// shown one group at a time, every key is judged at once, and a one-line message guides the
// learner. When the last target is found the passage is ready to be recorded, once.

#include "app/practice/coordinator/ImportedPracticeResults.h"
#include "core/base/Uuid.h"
#include "core/engine/assessment/WaitForNotesSession.h"
#include "core/engine/midi/MIDIInputEvent.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tonemoor {

class ImportedWaitMode {
public:
    static constexpr const char* ready = "Play the shown key or chord. The music waits for you.";
    static constexpr const char* noTargets = "This selection has no wait-mode targets.";
    static constexpr const char* wrongKey = "That key is not in this target. Try the highlighted keys.";
    static constexpr const char* addRemaining = "Good. Add the remaining highlighted keys.";
    static constexpr const char* nextTarget = "That matched. Find the next highlighted target.";
    static constexpr const char* allFound = "All targets found. This was an untimed Learn session.";
    static constexpr const char* disconnected = "A50 disconnected. Reconnect it and restart these targets.";

    const std::optional<WaitForNotesSession>& session() const { return session_; }
    const std::string& message() const { return message_; }
    std::int64_t wrongAttacks() const { return wrongAttacks_; }
    // How many keys have been judged since the program started, counted up with each: the
    // message alone stays the same for two right keys in a row.
    std::int64_t judgedKeys() const { return judgedKeys_; }
    const std::optional<ImportedPracticeContext>& context() const { return context_; }
    const Uuid& attemptID() const { return attemptID_; }
    // The key of this passage's result in the retry queue.
    std::string resultID() const { return ImportedPracticeResults::waitResultID(attemptID_); }
    // A passage of this file whose every target has been found.
    bool isCompleteFor(const std::string& fileID) const;

    // Opens a passage over the track's player notes with a new identity. False, changing
    // nothing, when the same passage is already open and no restart is asked for.
    bool start(const TrackDefinition& track, const ImportedPracticeContext& context, bool restart);

    // Judges one key. True when it found the passage's last target.
    bool handle(const MIDIInputEvent& event);

    // Ends an open passage because the keyboard went away; the wrong-key count and the
    // identity stay until the next start. False when no passage was open.
    bool interrupt();

    // Ends the passage without a word, as when its piece is removed.
    void clear();

private:
    std::optional<WaitForNotesSession> session_;
    std::string message_;
    std::int64_t wrongAttacks_ = 0;
    std::int64_t judgedKeys_ = 0;
    std::optional<ImportedPracticeContext> context_;
    Uuid attemptID_ = Uuid::generate();
};

} // namespace tonemoor
