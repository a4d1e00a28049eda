#pragma once

#include "core/model/TrackDefinition.h"

#include <optional>
#include <string>

namespace tonemoor {

// The part of the audio engine that waits for the learner to confirm a panel instruction.
class PanelActionConfirmer {
public:
    virtual ~PanelActionConfirmer() = default;
    // The ID of the action the engine is waiting for; none when it waits for nothing.
    virtual std::optional<std::string> pendingPanelActionID() const = 0;
    virtual void confirmPanelAction(const A50PanelAction& action) = 0;
};

} // namespace tonemoor
