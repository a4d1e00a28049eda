/*
 * Answers questions about repertoire pieces from the records passed in: whether a piece is open,
 * how one section becomes a rehearsal request, which speeds are allowed and where a pack's media
 * lie. Bad or missing data gives false or no value instead of an exception from the checks made
 * here. Nothing is kept between calls.
 */
#include "app/practice/coordinator/PracticeRequests.h"

#include "core/content/CurriculumRegistry.h"
#include "core/engine/time/PracticeExcerpt.h"

#include <algorithm>
#include <cmath>

namespace tonemoor::PracticeRequests {

bool isRepertoirePieceUnlocked(const RepertoirePieceDefinition& piece, const ContentPack& pack,
                               const std::vector<ContentPack>& installedPacks,
                               const std::vector<LearningEvidence>& evidence, Instant now) {
    const auto lesson = std::ranges::find(pack.lessons, piece.lessonID, &LessonDefinition::id);
    if (lesson == pack.lessons.end())
        return false;
    std::optional<CurriculumRegistry> registry;
    // The optional lets the registry be built inside the try and still be used after it.
    try {
        registry.emplace(installedPacks);
    } catch (const std::exception&) {
        return false;
    }
    const SkillProgressMap progress = registry->skillProgress(pack.manifest.id, evidence, now);
    // A skill with no progress entry counts as not ready. A lesson with no prerequisites is open
    // once the lookups above succeed.
    return std::ranges::all_of(lesson->prerequisiteSkills, [&](const std::string& skill) {
        const auto found = progress.find(skill);
        return found != progress.end() && found->second.isReady();
    });
}

std::optional<RepertoireRehearsalRequest> rehearsal(const RepertoirePieceDefinition& piece,
                                                    const ContentPack& pack, const std::string& sectionID) {
    const auto section = std::ranges::find(piece.sections, sectionID, &RepertoireSection::id);
    if (section == piece.sections.end())
        return std::nullopt;
    const auto track = std::ranges::find(pack.tracks, piece.trackID, &TrackDefinition::id);
    if (track == pack.tracks.end())
        return std::nullopt;
    // The bar number only names the excerpt; a start that cannot be counted cannot be cut.
    const double bar = std::trunc(section->startBeat * 0.25) + 1;
    // Tested before the cast, because converting a non-finite or out-of-range double to an integer
    // is undefined. A start at beat 8 gives trunc(2) + 1 = bar 3, while beat -4 gives 0 and is
    // refused.
    if (!std::isfinite(bar) || bar < 1 || bar > 1e15)
        return std::nullopt;
    auto excerpt = PracticeExcerpt::excerpt(*track, static_cast<std::int64_t>(bar), false, section->startBeat,
                                            section->endBeat, 1.0);
    if (!excerpt)
        return std::nullopt;

    RepertoireRehearsalRequest request;
    request.id = Uuid::generate();
    request.piece = piece;
    request.section = *section;
    request.track = std::move(*excerpt);
    return request;
}

// All three speeds are exact in binary, so comparing with == loses nothing to rounding; a nearby
// value such as 0.76 is refused.
bool isRehearsalSpeed(double speed) {
    return speed == 0.5 || speed == 0.75 || speed == 1.0;
}

AudioMediaMap previewMediaAssets(const std::optional<ContentPack>& pack,
                                 const std::filesystem::path& packFolder) {
    AudioMediaMap media;
    if (pack)
        for (const PackAsset& asset : pack->manifest.assets)
            media[asset.id] = packFolder / asset.path;
    return media;
}

} // namespace tonemoor::PracticeRequests
