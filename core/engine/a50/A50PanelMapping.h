#pragma once

#include "core/base/EnumTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tonemoor {

// The A50's OCTAVE and TRANSPOSE settings, which decide the pitch each key sounds.
struct A50PanelMapping {
    int octaveShift = 0;        // −4 to 4
    int transposeSemitones = 0; // −12 to 12

    enum class Evidence {
        observedFixture, // one of the settings observed on the instrument
        calculated,      // pitches follow from the arithmetic alone
    };

    static const A50PanelMapping defaultMapping;
    static const A50PanelMapping octaveUpFixture;
    static const A50PanelMapping transposeUpFixture;
    static const std::array<A50PanelMapping, 3> observedFixtures;

    // No value when either setting is outside the instrument's range.
    static std::optional<A50PanelMapping> create(std::int64_t octaveShift, std::int64_t transposeSemitones);

    Evidence evidence() const;
    std::int64_t semitoneOffset() const;
    // None for an index outside 0 to 36 or a pitch outside 0 to 127.
    std::optional<int> soundingPitch(std::int64_t physicalIndex) const;
    std::string label() const; // "Default octave · transpose 00"
    std::string id() const;    // "octave:1,transpose:0"

    bool operator==(const A50PanelMapping&) const = default;
};

inline constexpr A50PanelMapping A50PanelMapping::defaultMapping{0, 0};
inline constexpr A50PanelMapping A50PanelMapping::octaveUpFixture{1, 0};
inline constexpr A50PanelMapping A50PanelMapping::transposeUpFixture{0, 1};
inline constexpr std::array<A50PanelMapping, 3> A50PanelMapping::observedFixtures{
    A50PanelMapping::defaultMapping, A50PanelMapping::octaveUpFixture, A50PanelMapping::transposeUpFixture};

template <>
inline constexpr EnumTable<A50PanelMapping::Evidence, 2> enumTable<A50PanelMapping::Evidence>{
    {{"observedFixture", "calculated"}}};

} // namespace tonemoor

template <> struct std::hash<tonemoor::A50PanelMapping> {
    std::size_t operator()(const tonemoor::A50PanelMapping& mapping) const noexcept;
};
