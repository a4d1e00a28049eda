/*
 * Finds packs and the records inside them by ID, scanning the caller's lists from the front. The
 * results are pointers into those lists, null when nothing matches, and they stay valid only while
 * the lists are neither destroyed nor reallocated. resolveStep chains the pack, lesson and step
 * lookups into one result.
 */
#include "core/content/PackLookup.h"

#include <algorithm>

namespace tonemoor {
const ContentPack* PackLookup::pack(const std::vector<ContentPack>& packs, std::string_view packID) {
    // Searches by hand because a pack's ID sits in its manifest, whereas firstWithID reads an id
    // on the record itself.
    const auto found = std::find_if(packs.begin(), packs.end(),
                                    [&](const ContentPack& p) { return p.manifest.id == packID; });
    return found == packs.end() ? nullptr : &*found;
}

const LessonDefinition* PackLookup::lesson(const ContentPack& pack, std::string_view lessonID) {
    return PackLookup::firstWithID(pack.lessons, lessonID);
}

const StepDefinition* PackLookup::step(const LessonDefinition& lesson, std::string_view stepID) {
    return PackLookup::firstWithID(lesson.steps, stepID);
}

const AssessmentProfileDefinition* PackLookup::assessmentProfile(const ContentPack& pack,
                                                                 std::string_view profileID) {
    return PackLookup::firstWithID(pack.assessmentProfiles, profileID);
}

const TrackDefinition* PackLookup::track(const ContentPack& pack, std::string_view trackID) {
    return PackLookup::firstWithID(pack.tracks, trackID);
}

std::optional<PackLookup::ResolvedStep> PackLookup::resolveStep(const std::vector<ContentPack>& packs,
                                                                std::string_view packID,
                                                                std::string_view lessonID,
                                                                std::string_view stepID) {
    const ContentPack* owner = pack(packs, packID);
    // A miss at any level passes null down the chain, so testing foundStep alone covers all three
    // lookups, and a returned ResolvedStep has no null pointer.
    const LessonDefinition* foundLesson = owner ? lesson(*owner, lessonID) : nullptr;
    const StepDefinition* foundStep = foundLesson ? step(*foundLesson, stepID) : nullptr;
    if (!foundStep)
        return std::nullopt;
    return ResolvedStep{owner, foundLesson, foundStep};
}

} // namespace tonemoor
