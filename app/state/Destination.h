#pragma once

#include "core/base/EnumTable.h"
#include "core/content/ContentPackLibrary.h"
#include "core/model/SkillDefinition.h"
#include "core/model/SkillProgress.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tonemoor {

// The places the main window's sidebar leads to, in sidebar order. Practice has no sidebar
// row: the Learn destination offers it as a tab.
enum class Destination { home, learn, practice, pieces, keyboard };
template <>
inline constexpr EnumTable<Destination, 5> enumTable<Destination>{
    {{"Home", "Learn", "Practice", "Pieces", "A50"}}};

namespace Destinations {

// The raw value; also the page's title.
std::string_view title(Destination destination);
// The symbol name of its sidebar row (see Symbols).
std::string_view symbol(Destination destination);
// The digit that, with Ctrl, selects it; none for a destination without a sidebar row.
std::optional<char> keyEquivalent(Destination destination);
// Exact, case-sensitive: "A50" is the keyboard, "a50" is nothing.
std::optional<Destination> fromRaw(std::string_view text);
// Every destination with a sidebar row, in order.
const std::array<Destination, 4>& sidebarDestinations();

} // namespace Destinations

// One side quest of an installed pack, as the learn page lists it.
struct QuestPlacement {
    InstalledContentPack installed;
    SideQuestDefinition quest;

    // The pack's ID, ":" and the quest's ID.
    std::string id() const;

    bool operator==(const QuestPlacement&) const = default;
};

// Whether the roll-up holds progress for this skill and that progress has a readiness date.
bool isSkillReady(const std::string& skillID, const SkillProgressMap& progress);

} // namespace tonemoor
