#pragma once

// What the pieces page and the curated library ask of practice besides lessons: an unscored
// rehearsal of one section of a course piece, listening to a piece, and the practice sheet
// of a curated piece. The records and the checks that need no coordinator state.

#include "app/practice/coordinator/PracticeSessionController.h"
#include "core/base/Instant.h"
#include "core/base/Uuid.h"
#include "core/engine/playback/MacAudioRenderer.h"
#include "core/libraries/CuratedMusicLibrary.h"
#include "core/model/ContentPack.h"
#include "core/model/LearningEvidence.h"
#include "core/model/PracticePart.h"
#include "core/model/RepertoirePieceDefinition.h"
#include "core/model/TrackDefinition.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

namespace PracticeRequests {

inline constexpr const char* closeRehearsalBeforeListening =
    "Close the unscored section rehearsal before listening to another piece.";
inline constexpr const char* returnBeforeListening =
    "Return from the current piece practice before listening to another piece.";
inline constexpr const char* finishSaveBeforeListening = "Finish or retry the pending save before listening.";

// Whether every prerequisite skill of the piece's lesson is ready, as of `now`. False when
// the pack lacks the lesson or the installed packs do not fit together.
bool isRepertoirePieceUnlocked(const RepertoirePieceDefinition& piece, const ContentPack& pack,
                               const std::vector<ContentPack>& installedPacks,
                               const std::vector<LearningEvidence>& evidence, Instant now);

// A rehearsal of the section at its first speed with both hands, without return keys. No
// value when the piece lacks the section, the pack lacks its track, or the section cannot
// stand on its own (it starts inside a bar, or a note is held past its end).
std::optional<RepertoireRehearsalRequest> rehearsal(const RepertoirePieceDefinition& piece,
                                                    const ContentPack& pack, const std::string& sectionID);

// The speeds a rehearsal may be played at, compared exactly.
bool isRehearsalSpeed(double speed);

// The pack's declared media files in its folder, by asset ID; none without a pack.
AudioMediaMap previewMediaAssets(const std::optional<ContentPack>& pack,
                                 const std::filesystem::path& packFolder);

} // namespace PracticeRequests

} // namespace tonemoor
