#pragma once

#include "core/base/EnumTable.h"
#include "core/base/Json.h"

#include <string>

namespace tonemoor {

// How far a learner must have taken an imported MIDI file. excerptPlayed and wholePlayed
// are alternatives at the same depth.
enum class ImportLessonStage {
    imported,
    partsSelected,
    rangeReviewed,
    practiceSaved,
    excerptPlayed,
    wholePlayed
};

template <>
inline constexpr EnumTable<ImportLessonStage, 6> enumTable<ImportLessonStage>{
    {"imported", "partsSelected", "rangeReviewed", "practiceSaved", "excerptPlayed", "wholePlayed"}};

// A lesson step's demand on the import workflow: the pack's MIDI asset, its digest, and
// the stage the learner must have reached with it.
struct ImportLessonRequirement {
    std::string assetID;
    std::string fileSHA256;
    ImportLessonStage stage = ImportLessonStage::imported;

    bool operator==(const ImportLessonRequirement&) const = default;
};

template <> struct JsonCodec<ImportLessonRequirement> {
    static ImportLessonRequirement read(const JsonValue& v);
    static JsonNode write(const ImportLessonRequirement& r);
};

} // namespace tonemoor
