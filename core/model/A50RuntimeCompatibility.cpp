#include "core/model/A50RuntimeCompatibility.h"

namespace tonemoor {

const std::string& A50RuntimeCompatibility::appVersion() {
    static const std::string version = TONEMOOR_APP_VERSION;
    return version;
}

const std::set<std::string>& A50RuntimeCompatibility::supportedCapabilities() {
    static const std::set<std::string> capabilities{
        "note-sequence-v1",   "synth-backing-preview-v1", "media-backing-v1",   "outcome-bindings-v1",
        "panel-actions-v1",   "lesson-presentation-v1",   "lesson-flow-v1",     "chord-overlap-v1",
        "lesson-practice-v1", "programme-fluency-v1",     "import-workflow-v1", "musical-performance-v1",
        "repertoire-v1",
    };
    return capabilities;
}

} // namespace tonemoor
