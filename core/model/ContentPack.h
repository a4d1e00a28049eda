#pragma once

#include "core/base/Json.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/LessonDefinition.h"
#include "core/model/PackManifest.h"
#include "core/model/ProgrammeDefinition.h"
#include "core/model/RepertoirePieceDefinition.h"
#include "core/model/SkillDefinition.h"
#include "core/model/TrackDefinition.h"

#include <optional>
#include <vector>

namespace tonemoor {

// The whole pack.json document.
struct ContentPack {
    PackManifest manifest;
    std::vector<SkillDefinition> skills;
    std::vector<WorldDefinition> worlds;
    std::vector<SideQuestDefinition> sideQuests;
    std::vector<LessonDefinition> lessons;
    std::vector<TrackDefinition> tracks;
    std::vector<AssessmentProfileDefinition> assessmentProfiles;
    std::optional<ProgrammeDefinition> programme;
    // Absent means no repertoire at all, which the repertoire checks tell apart from none.
    std::optional<std::vector<RepertoirePieceDefinition>> pieces;

    // The manifest's kind; packs that give none are curriculum.
    ContentPackKind kind() const { return manifest.kind.value_or(ContentPackKind::curriculum); }

    bool operator==(const ContentPack&) const = default;
};

template <> struct JsonCodec<ContentPack> {
    static ContentPack read(const JsonValue& v);
    static JsonNode write(const ContentPack& p);
};

} // namespace tonemoor
