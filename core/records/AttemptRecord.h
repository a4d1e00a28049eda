#pragma once

#include "core/base/EnumTable.h"
#include "core/base/Instant.h"
#include "core/base/Json.h"
#include "core/base/Uuid.h"

#include <cstdint>
#include <string>

namespace tonemoor {

// One diagnostic attempt at a step of an engineering lesson. Kept apart from the scored
// learning history: attempts never count toward skill progress.
struct AttemptRecord {
    enum class Purpose { diagnostic, learning };
    enum class Outcome { completed, interrupted };

    Uuid id;
    Instant recordedAt;
    std::string packID;
    std::string packVersion;
    std::string lessonID;
    std::string stepID;
    std::string evaluatorVersion;
    Purpose purpose = Purpose::diagnostic;
    Outcome outcome = Outcome::completed;
    // No relation between the two counts is enforced.
    std::int64_t acceptedNotes = 0;
    std::int64_t targetNotes = 0;

    bool operator==(const AttemptRecord&) const = default;
};

template <>
inline constexpr EnumTable<AttemptRecord::Purpose, 2> enumTable<AttemptRecord::Purpose>{
    {"diagnostic", "learning"}};
template <>
inline constexpr EnumTable<AttemptRecord::Outcome, 2> enumTable<AttemptRecord::Outcome>{
    {"completed", "interrupted"}};

template <> struct JsonCodec<AttemptRecord> {
    static AttemptRecord read(const JsonValue& v);
    static JsonNode write(const AttemptRecord& record);
};

} // namespace tonemoor
