#pragma once

// Hands the learner's confirmation of a panel change to the audio engine through the MIDI
// service, which first applies the change to the confirmed layout.

#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/midi/MIDIService.h"

namespace tonemoor {

class EnginePanelConfirmer final : public PanelActionConfirmer {
public:
    explicit EnginePanelConfirmer(MetronomeAudioCheck& audio) : audio_(audio) {}

    std::optional<std::string> pendingPanelActionID() const override {
        if (const auto& action = audio_.pendingPanelAction())
            return action->id;
        return std::nullopt;
    }
    void confirmPanelAction(const A50PanelAction& action) override { audio_.confirmPanelAction(action); }

    // "I checked the A50".
    static void confirm(MIDIService& midi, MetronomeAudioCheck& audio, const A50PanelAction& action) {
        EnginePanelConfirmer confirmer(audio);
        midi.confirmPanelAction(action, confirmer);
    }

private:
    MetronomeAudioCheck& audio_;
};

} // namespace tonemoor
