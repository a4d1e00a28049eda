/*
 * Holds the fixed facts about the main window's destinations, each looked up from the enum value,
 * and two small helpers for quests and skills. The symbol table is indexed by the enum's numeric
 * value, while the key digits follow the sidebar.
 */
#include "app/state/Destination.h"

namespace tonemoor {

namespace Destinations {

std::string_view title(Destination destination) {
    return toRaw(destination);
}

std::string_view symbol(Destination destination) {
    // Must keep the enum's order: pieces has the value 3 and so takes "music.note".
    static constexpr std::array<std::string_view, 5> symbols{"house", "book.closed", "metronome",
                                                             "music.note", "pianokeys"};
    return symbols[static_cast<std::size_t>(destination)];
}

// The digits count sidebar rows, not enum values, so pieces is '3' although practice stands before
// it.
std::optional<char> keyEquivalent(Destination destination) {
    switch (destination) {
    case Destination::home:
        return '1';
    case Destination::learn:
        return '2';
    case Destination::practice:
        return std::nullopt;
    case Destination::pieces:
        return '3';
    case Destination::keyboard:
        return '4';
    }
    return std::nullopt;
}

std::optional<Destination> fromRaw(std::string_view text) {
    // Qualified because the bare name would find this function itself.
    return tonemoor::fromRaw<Destination>(text);
}

const std::array<Destination, 4>& sidebarDestinations() {
    static const std::array<Destination, 4> destinations{Destination::home, Destination::learn,
                                                         Destination::pieces, Destination::keyboard};
    return destinations;
}

} // namespace Destinations

std::string QuestPlacement::id() const {
    return installed.pack.manifest.id + ":" + quest.id;
}

bool isSkillReady(const std::string& skillID, const SkillProgressMap& progress) {
    const auto found = progress.find(skillID);
    return found != progress.end() && found->second.isReady();
}

} // namespace tonemoor
