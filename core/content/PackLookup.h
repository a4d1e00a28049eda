#pragma once

#include "core/model/ContentPack.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tonemoor {

// Lookups by ID across packs. Each takes the first match in list order and never looks
// further, so a later pack, lesson or step with the same ID is never used.
namespace PackLookup {

// The first record of a list whose `id` is the text, or none.
template <class T> const T* firstWithID(const std::vector<T>& list, std::string_view id) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const T& item) { return item.id == id; });
    return found == list.end() ? nullptr : &*found;
}

// The first record of each ID of a list, for a list searched many times.
template <class T> using FirstByID = std::unordered_map<std::string_view, const T*>;

template <class T> FirstByID<T> firstByID(const std::vector<T>& list) {
    FirstByID<T> byID;
    for (const auto& item : list)
        byID.try_emplace(item.id, &item);
    return byID;
}

template <class T> const T* firstWithID(const FirstByID<T>& byID, std::string_view id) {
    const auto found = byID.find(id);
    return found == byID.end() ? nullptr : found->second;
}

const ContentPack* pack(const std::vector<ContentPack>& packs, std::string_view packID);
const LessonDefinition* lesson(const ContentPack& pack, std::string_view lessonID);
const StepDefinition* step(const LessonDefinition& lesson, std::string_view stepID);
const AssessmentProfileDefinition* assessmentProfile(const ContentPack& pack, std::string_view profileID);
const TrackDefinition* track(const ContentPack& pack, std::string_view trackID);

// A step together with the pack and lesson that hold it.
struct ResolvedStep {
    const ContentPack* pack = nullptr;
    const LessonDefinition* lesson = nullptr;
    const StepDefinition* step = nullptr;

    bool operator==(const ResolvedStep&) const = default;
};

std::optional<ResolvedStep> resolveStep(const std::vector<ContentPack>& packs, std::string_view packID,
                                        std::string_view lessonID, std::string_view stepID);

} // namespace PackLookup

} // namespace tonemoor
