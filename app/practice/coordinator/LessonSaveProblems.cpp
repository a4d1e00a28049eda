/*
 * Turns a caught write failure into a cause the learner can read, then appends causes to the fixed
 * sentences. The failure function sorts the exception by type, and resultStatus and placeStatus
 * join its answer to their text through withCauses.
 */
#include "app/practice/coordinator/LessonSaveProblems.h"

#include "app/stores/Sqlite.h"
#include "core/base/Error.h"
#include "core/base/Files.h"

#include <cerrno>

namespace tonemoor::LessonSaveProblems {

namespace {

std::string withCauses(std::string status, const std::optional<std::string>& first,
                       const std::optional<std::string>& second) {
    if (first)
        status += " " + *first;
    // One full disk can fail both writes with the same sentence, which is then shown once. A
    // second cause without a first is still added.
    if (second && second != first)
        status += " " + *second;
    return status;
}

} // namespace

std::string diskFull(const std::filesystem::path& dataRoot) {
    return "The disk holding \u201c" + dataRoot.string() + "\u201d is full: free some space on it.";
}

Failure failure(std::exception_ptr error, const std::filesystem::path& dataRoot) {
    // A null error and an unrecognised exception both give an empty cause, so the result alone
    // cannot tell success from failure.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const FileError& file) {
        // An exhausted disk quota is told as a full disk too.
        if (file.systemCode() == ENOSPC || file.systemCode() == EDQUOT)
            return {diskFull(dataRoot)};
        return {file.description()};
    } catch (const StoreError& store) {
        if (store.isDiskFull())
            return {diskFull(dataRoot)};
        return {store.description()};
    } catch (const Error& other) {
        return {other.description()};
    } catch (...) {
        return {};
    }
}

std::string resultStatus(const Failure& result, const Failure* place) {
    std::string status = resultNotSaved;
    if (place)
        status += std::string(" ") + placeNotSavedEither;
    return withCauses(std::move(status), result.cause, place ? place->cause : std::nullopt);
}

std::string placeStatus(const Failure& place) {
    return withCauses(placeNotSaved, place.cause, std::nullopt);
}

} // namespace tonemoor::LessonSaveProblems
