/*
 * Supplies the application version and the supported capabilities, each built on first use and
 * then shared by reference.
 */
#include "core/model/A50RuntimeCompatibility.h"

namespace tonemoor {

const std::string& A50RuntimeCompatibility::appVersion() {
    static const std::string version = TONEMOOR_APP_VERSION;
    return version;
}

const std::set<std::string>& A50RuntimeCompatibility::supportedCapabilities() {
    static const std::set<std::string> capabilities = [] {
        std::set<std::string> all;
        // Walking the enum table keeps this set in step with it; noteSequence, for example, enters
        // as "note-sequence-v1".
        for (const Capability capability : allCases<Capability>())
            all.emplace(toRaw(capability));
        return all;
    }();
    return capabilities;
}

} // namespace tonemoor
