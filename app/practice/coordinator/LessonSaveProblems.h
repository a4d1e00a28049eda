#pragma once

// What a lesson says when its result or its place could not be written: the fixed sentence,
// then what went wrong and where, so the learner knows what to do before retrying.

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace tonemoor::LessonSaveProblems {

inline constexpr const char* resultNotSaved =
    "Could not save the lesson result. You can retry without duplicating it.";
inline constexpr const char* placeNotSaved =
    "Could not save this lesson's place. Saved learning results are separate.";
inline constexpr const char* placeNotSavedEither = "Could not save this lesson's place either.";

// A write that failed, with what the learner is told of its cause (none when the failure says
// nothing they could act on).
struct Failure {
    std::optional<std::string> cause;
    bool operator==(const Failure&) const = default;
};

// A full disk is named by the folder of the learner's data, which holds the store and the
// checkpoints; any other failure of ours by its own sentence.
Failure failure(std::exception_ptr error, const std::filesystem::path& dataRoot);
// What a full disk under `dataRoot` is told as.
std::string diskFull(const std::filesystem::path& dataRoot);

// The result could not be saved, and perhaps the place that would have kept it either.
std::string resultStatus(const Failure& result, const Failure* place);
std::string placeStatus(const Failure& place);

} // namespace tonemoor::LessonSaveProblems
