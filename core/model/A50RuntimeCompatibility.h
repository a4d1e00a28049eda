#pragma once

#include "core/base/EnumTable.h"

#include <array>
#include <set>
#include <string>
#include <string_view>

namespace tonemoor {

// The engine capabilities a pack may require, each named by its text in pack manifests.
enum class Capability {
    noteSequence,
    synthBackingPreview,
    mediaBacking,
    outcomeBindings,
    panelActions,
    lessonPresentation,
    lessonFlow,
    chordOverlap,
    lessonPractice,
    programmeFluency,
    importWorkflow,
    musicalPerformance,
    repertoire,
};
template <>
inline constexpr EnumTable<Capability, 13> enumTable<Capability>{{{
    "note-sequence-v1",
    "synth-backing-preview-v1",
    "media-backing-v1",
    "outcome-bindings-v1",
    "panel-actions-v1",
    "lesson-presentation-v1",
    "lesson-flow-v1",
    "chord-overlap-v1",
    "lesson-practice-v1",
    "programme-fluency-v1",
    "import-workflow-v1",
    "musical-performance-v1",
    "repertoire-v1",
}}};

// The two runtime facts every pack is checked against.
namespace A50RuntimeCompatibility {

// The least minimum application version a pack must name to use the features a capability
// unlocks, as major.minor.patch text; empty where the capability alone is enough. In the
// capabilities' declaration order.
inline constexpr std::array<std::string_view, 13> minimumAppVersions{
    "", "", "", "", "", "", "0.7.0", "0.8.0", "0.8.0", "0.9.0", "0.9.0", "1.0.0", "1.0.0",
};
constexpr std::string_view minimumAppVersion(Capability capability) {
    return minimumAppVersions[static_cast<std::size_t>(capability)];
}

// The application's own version, fixed when the application is built.
const std::string& appVersion();
// The engine capabilities this build supports: every capability above.
const std::set<std::string>& supportedCapabilities();

} // namespace A50RuntimeCompatibility

} // namespace tonemoor
