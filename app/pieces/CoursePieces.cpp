/*
 * Answers questions about a course piece from the pack it was installed with: its track, lesson,
 * length, bar spans and card status. The free functions work everything out afresh from the packs,
 * evidence and time they are given. CoursePieceStatuses wraps the costly ones, keeping answers by
 * piece ID and skill progress by pack ID. Its owner must pass the current revisions to
 * setRevisions before asking, since the lookups themselves never notice that packs or evidence
 * have changed.
 */
#include "app/pieces/CoursePieces.h"

#include "app/practice/coordinator/PracticeRequests.h"
#include "app/state/ProgrammeStatusTitle.h"
#include "core/content/ProgrammeFluency.h"
#include "core/engine/time/MeterTimeline.h"
#include "core/engine/time/TempoTimeline.h"
#include "core/records/ProgressPlanner.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {

namespace CoursePieces {

// The result is a copy, so it stays valid after the piece is gone. An ID that the pack does not
// hold gives nullopt.
std::optional<TrackDefinition> track(const InstalledRepertoirePiece& piece) {
    const auto& tracks = piece.installed.pack.tracks;
    const auto found = std::ranges::find(tracks, piece.definition.trackID, &TrackDefinition::id);
    if (found == tracks.end())
        return std::nullopt;
    return *found;
}

std::optional<LessonDefinition> lesson(const InstalledRepertoirePiece& piece) {
    const auto& lessons = piece.installed.pack.lessons;
    const auto found = std::ranges::find(lessons, piece.definition.lessonID, &LessonDefinition::id);
    if (found == lessons.end())
        return std::nullopt;
    return *found;
}

// The lookup is repeated here rather than taken from track() so that the pack's own track is read
// without copying it. The section's start beat is not subtracted: the time is counted from the
// start of the track.
double wholeSectionSeconds(const InstalledRepertoirePiece& piece) {
    const auto& tracks = piece.installed.pack.tracks;
    const auto found = std::ranges::find(tracks, piece.definition.trackID, &TrackDefinition::id);
    if (found == tracks.end())
        return 0;
    const auto timeline = TempoTimeline::make(found->tempoMap);
    if (!timeline)
        return 0;
    double endBeat = 0;
    const auto whole = std::ranges::find(found->sections, std::string("whole"), &TrackSection::id);
    if (whole != found->sections.end())
        endBeat = whole->endBeat;
    return timeline->seconds(endBeat).value_or(0);
}

bool lessonUnlocked(const InstalledRepertoirePiece& piece, const std::vector<ContentPack>& packs,
                    const std::vector<LearningEvidence>& evidence, Instant now) {
    return PracticeRequests::isRepertoirePieceUnlocked(piece.definition, piece.installed.pack, packs,
                                                       evidence, now);
}

std::optional<ProgrammeTaskDefinition> programmeTask(const InstalledRepertoirePiece& piece) {
    const auto& programme = piece.installed.pack.programme;
    if (!programme)
        return std::nullopt;
    const auto found =
        std::ranges::find(programme->tasks, piece.definition.lessonID, &ProgrammeTaskDefinition::id);
    if (found == programme->tasks.end())
        return std::nullopt;
    return *found;
}

std::optional<std::string> programmeStatusText(ProgrammeStatus status) {
    if (status == ProgrammeStatus::notStarted)
        return std::nullopt;
    return programmeStatusTitle(status);
}

std::string status(const InstalledRepertoirePiece& piece, const std::vector<ContentPack>& packs,
                   const std::vector<LearningEvidence>& evidence, Instant now) {
    // The lock question is passed on as a function, so it costs nothing when the programme or the
    // evidence settles the status first.
    return status(piece, packs, evidence, now, [&] { return lessonUnlocked(piece, packs, evidence, now); });
}

std::string status(const InstalledRepertoirePiece& piece, const std::vector<ContentPack>& packs,
                   const std::vector<LearningEvidence>& evidence, Instant now,
                   const std::function<bool()>& unlocked) {
    // The order decides which answer wins: programme progress, then evidence, then the lock. A
    // task that is not started yields no text and falls through, so a piece with such a task and
    // one matching record shows "Learning".
    if (const auto task = programmeTask(piece)) {
        const auto progress = ProgrammeFluency::taskProgress(*task, evidence, packs, now);
        if (auto text = programmeStatusText(progress.status))
            return *text;
    }
    const std::string& packID = piece.installed.pack.manifest.id;
    // Both IDs must match, so a record for a lesson of the same ID in another pack does not count.
    const bool learning = std::ranges::any_of(evidence, [&](const LearningEvidence& record) {
        return record.packID == packID && record.lessonID == piece.definition.lessonID;
    });
    if (learning)
        return "Learning";
    if (unlocked())
        return "Ready to learn";
    return "Working toward it";
}

BarSpan sectionBars(const RepertoireSection& section, const std::optional<TrackDefinition>& track) {
    // Bars follow the written meter; a track without a usable meter map counts four beats a bar.
    if (track) {
        // If the meter map is unusable, or either beat has no position in it, control drops to the
        // four-beat count below.
        if (const auto meter = MeterTimeline::make(track->meterMap)) {
            const auto first = meter->position(section.startBeat);
            const auto end = meter->position(section.endBeat);
            // The last bar is the one before the bar the section's end falls in, as the
            // four-beat count gives for 4/4.
            if (first && end)
                return {first->barNumber, end->barNumber - 1};
        }
    }
    // Converting a double outside the integer's range is undefined, so infinite, NaN or huge
    // values count as 0 bars. The 9e15 bound also lies below 2^53, where doubles still hold every
    // whole number exactly.
    const auto wholeBars = [](double beat) {
        const double bars = beat * 0.25;
        return std::isfinite(bars) && std::abs(bars) < 9e15 ? static_cast<std::int64_t>(std::trunc(bars)) : 0;
    };
    // Beats 8 to 16 give 2 + 1 = 3 and 4, so bars 3 to 4. The end beat is exclusive, which is why
    // only the start gets the extra 1.
    return {wholeBars(section.startBeat) + 1, wholeBars(section.endBeat)};
}

std::string style(const RepertoirePieceDefinition& definition) {
    static constexpr std::string_view separator = " \u00B7 ";
    const auto at = definition.mood.rfind(separator);
    if (at == std::string::npos)
        return definition.mood;
    return definition.mood.substr(at + separator.size());
}

std::string handsLabel(const RepertoirePieceDefinition& definition) {
    return definition.id == "cloud_rond" ? "Right hand" : "Both hands";
}

} // namespace CoursePieces

// The first call always clears, because an empty optional equals no pair. Clearing ends the life
// of every pointer and reference handed out by knownStatus and status. The computation count is
// kept.
void CoursePieceStatuses::setRevisions(std::uint64_t contentRevision, std::uint64_t evidenceRevision) {
    const std::pair revisions{contentRevision, evidenceRevision};
    if (revisions_ == revisions)
        return;
    revisions_ = revisions;
    statuses_.clear();
    unlocked_.clear();
    registry_.reset();
    progress_.clear();
}

const SkillProgressMap* CoursePieceStatuses::progress(const std::string& packID,
                                                      const std::vector<ContentPack>& packs,
                                                      const std::vector<LearningEvidence>& evidence,
                                                      Instant now) {
    // Two layers of optional tell three states apart: outer empty means not tried yet, inner empty
    // means the packs were refused, and both filled means usable. A refusal is thus remembered and
    // not retried until the next revision.
    if (!registry_) {
        registry_.emplace();
        try {
            registry_->emplace(packs);
        } catch (const std::exception&) {
            // Packs that do not fit together open no lesson.
        }
    }
    if (!*registry_)
        return nullptr;
    // Progress is kept per pack, so all pieces of one pack share a single roll-up of the evidence.
    // Map entries do not move on insertion, so the returned pointer holds until setRevisions
    // clears the map.
    auto found = progress_.find(packID);
    if (found == progress_.end())
        found = progress_.emplace(packID, (*registry_)->skillProgress(packID, evidence, now)).first;
    return &found->second;
}

// Computes nothing: a piece whose status has not been asked for since the last clearing gives
// null.
const std::string* CoursePieceStatuses::knownStatus(const InstalledRepertoirePiece& piece) const {
    const auto found = statuses_.find(piece.id());
    return found == statuses_.end() ? nullptr : &found->second;
}

const std::string& CoursePieceStatuses::status(const InstalledRepertoirePiece& piece,
                                               const std::vector<ContentPack>& packs,
                                               const std::vector<LearningEvidence>& evidence, Instant now) {
    // The packs, evidence and time matter only on a miss; a remembered status is returned whatever
    // they are.
    const std::string id = piece.id();
    auto found = statuses_.find(id);
    if (found == statuses_.end()) {
        // The lambda calls this class's own lessonUnlocked, so that answer is remembered too. A
        // status that gets as far as an unasked lock question therefore adds 2 to the count,
        // otherwise 1.
        ++computations_;
        found = statuses_
                    .emplace(
                        id, CoursePieces::status(piece, packs, evidence, now,
                                                 [&] { return lessonUnlocked(piece, packs, evidence, now); }))
                    .first;
    }
    return found->second;
}

bool CoursePieceStatuses::lessonUnlocked(const InstalledRepertoirePiece& piece,
                                         const std::vector<ContentPack>& packs,
                                         const std::vector<LearningEvidence>& evidence, Instant now) {
    const std::string id = piece.id();
    auto found = unlocked_.find(id);
    if (found == unlocked_.end()) {
        ++computations_;
        const auto lesson = CoursePieces::lesson(piece);
        const SkillProgressMap* known =
            lesson ? progress(piece.installed.pack.manifest.id, packs, evidence, now) : nullptr;
        // A missing lesson or refused packs leave `known` null, which is stored as locked. The
        // test on `known` comes first because it also guarantees that `lesson` holds a value.
        found = unlocked_.emplace(id, known && ProgressPlanner::isLessonUnlocked(*lesson, *known)).first;
    }
    return found->second;
}

} // namespace tonemoor
