#pragma once

// What the pieces page and the home page ask about a course piece: its track and lesson, how
// long it lasts, whether its lesson is open to the learner, and the one-line status of its card.

#include "app/state/InstalledRepertoirePiece.h"
#include "core/base/Instant.h"
#include "core/content/CurriculumRegistry.h"
#include "core/model/ContentPack.h"
#include "core/model/LearningEvidence.h"
#include "core/model/ProgrammeDefinition.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

namespace CoursePieces {

std::optional<TrackDefinition> track(const InstalledRepertoirePiece& piece);
std::optional<LessonDefinition> lesson(const InstalledRepertoirePiece& piece);
// Seconds at the end of the track's "whole" section at the written tempo; 0 when the piece has
// no track, no usable tempo map or no such section.
double wholeSectionSeconds(const InstalledRepertoirePiece& piece);
// Whether every prerequisite skill of the piece's lesson is ready, as of `now`.
bool lessonUnlocked(const InstalledRepertoirePiece& piece, const std::vector<ContentPack>& packs,
                    const std::vector<LearningEvidence>& evidence, Instant now);
// The programme task that performs the piece: the first task whose own ID is the piece's lesson.
std::optional<ProgrammeTaskDefinition> programmeTask(const InstalledRepertoirePiece& piece);
// The card's word for a programme task's progress; none before the task is started.
std::optional<std::string> programmeStatusText(ProgrammeStatus status);
std::string status(const InstalledRepertoirePiece& piece, const std::vector<ContentPack>& packs,
                   const std::vector<LearningEvidence>& evidence, Instant now);
// The same, asking `unlocked` for the lesson's answer only when the rules come to it.
std::string status(const InstalledRepertoirePiece& piece, const std::vector<ContentPack>& packs,
                   const std::vector<LearningEvidence>& evidence, Instant now,
                   const std::function<bool()>& unlocked);

// A section's bar span as shown on its row: whole bars of the track's meter when it has one,
// else four beats a bar.
struct BarSpan {
    std::int64_t first = 1;
    std::int64_t last = 1;
    bool operator==(const BarSpan&) const = default;
};
BarSpan sectionBars(const RepertoireSection& section, const std::optional<TrackDefinition>& track);

// A course piece's style: the last " · " part of its mood.
std::string style(const RepertoirePieceDefinition& definition);
// "Right hand" for the one right-hand piece of the course, else "Both hands".
std::string handsLabel(const RepertoirePieceDefinition& definition);

} // namespace CoursePieces

// Statuses and unlock answers of course pieces, kept until the packs or the evidence change:
// the page and the home page redraw on every publish of practice, and each answer builds the
// curriculum registry and rolls up the learner's evidence.
class CoursePieceStatuses {
public:
    // Forgets every answer when either revision differs from the last one seen.
    void setRevisions(std::uint64_t contentRevision, std::uint64_t evidenceRevision);

    // The remembered status of a piece, if any.
    const std::string* knownStatus(const InstalledRepertoirePiece& piece) const;
    const std::string& status(const InstalledRepertoirePiece& piece, const std::vector<ContentPack>& packs,
                              const std::vector<LearningEvidence>& evidence, Instant now);
    bool lessonUnlocked(const InstalledRepertoirePiece& piece, const std::vector<ContentPack>& packs,
                        const std::vector<LearningEvidence>& evidence, Instant now);
    // How many answers were computed rather than remembered, for tests.
    std::int64_t computations() const { return computations_; }

private:
    // The registry of the packs and each pack's skill progress, made once per revision.
    const SkillProgressMap* progress(const std::string& packID, const std::vector<ContentPack>& packs,
                                     const std::vector<LearningEvidence>& evidence, Instant now);

    std::optional<std::pair<std::uint64_t, std::uint64_t>> revisions_;
    std::optional<std::optional<CurriculumRegistry>> registry_;
    std::map<std::string, SkillProgressMap> progress_;
    std::map<std::string, std::string> statuses_;
    std::map<std::string, bool> unlocked_;
    std::int64_t computations_ = 0;
};

} // namespace tonemoor
