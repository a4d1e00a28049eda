#pragma once

// Lesson keys name one lesson of one installed pack version: "packID:lessonID@packVersion".
// Older checkpoints were named by "packID:lessonID" alone.

#include <string>
#include <string_view>

namespace tonemoor::LessonKey {

inline std::string make(std::string_view packID, std::string_view lessonID, std::string_view packVersion) {
    std::string key;
    key.reserve(packID.size() + lessonID.size() + packVersion.size() + 2);
    key.append(packID).append(":").append(lessonID).append("@").append(packVersion);
    return key;
}

// The first non-empty piece between colons; empty when there is none.
inline std::string_view packID(std::string_view key) {
    while (!key.empty()) {
        const auto colon = key.find(':');
        if (colon != 0)
            return key.substr(0, colon);
        key.remove_prefix(1);
    }
    return {};
}

} // namespace tonemoor::LessonKey
