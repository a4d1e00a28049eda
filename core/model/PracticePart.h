#pragma once

// How a piece is practised: which hands are scored, and how its player part is fitted to the
// A50's keys. Both are stored with an imported file's settings and its scored takes.

#include "core/base/EnumTable.h"

namespace tonemoor {

enum class PracticePart { both, left, right };
template <> inline constexpr EnumTable<PracticePart, 3> enumTable<PracticePart>{{{"both", "left", "right"}}};

enum class ArrangementMode { easy, standard, fullA50 };
template <>
inline constexpr EnumTable<ArrangementMode, 3> enumTable<ArrangementMode>{{{"easy", "standard", "fullA50"}}};

} // namespace tonemoor
