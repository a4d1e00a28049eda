/*
 * Keeps a queue of file panels that a test answers by hand, without touching any file. The panel
 * functions all end in ask, which records the request and its callback; choose, cancel and fail
 * build an outcome and pass it to answer, which settles the oldest open request. Callbacks run
 * inside the answering call, before it returns.
 */
#include "app/ui/toolkit/FakeFilePanels.h"

#include <stdexcept>

namespace tonemoor {

void FakeFilePanels::chooseFolder(const FilePanelRequest& request, Finished finished) {
    ask({.kind = Kind::folder, .panel = request}, std::move(finished));
}

void FakeFilePanels::openJson(const FilePanelRequest& request, std::uint64_t byteLimit, Finished finished) {
    // Recorded as an ordinary open panel, told apart only by its JSON name filter.
    openFile(request, jsonFilter(), byteLimit, std::move(finished));
}

void FakeFilePanels::openFile(const FilePanelRequest& request, const QString& nameFilter, std::uint64_t byteLimit,
                              Finished finished) {
    ask({.kind = Kind::open, .panel = request, .byteLimit = byteLimit, .nameFilter = nameFilter},
        std::move(finished));
}

void FakeFilePanels::chooseFile(const FilePanelRequest& request, const QString& nameFilter,
                                Finished finished) {
    ask({.kind = Kind::file, .panel = request, .nameFilter = nameFilter}, std::move(finished));
}

void FakeFilePanels::saveJson(const FilePanelRequest& request, std::string bytes, Finished finished) {
    ask({.kind = Kind::save, .panel = request, .bytes = std::move(bytes)}, std::move(finished));
}

// The two lists grow together and never shrink, so a request and its callback share one index.
void FakeFilePanels::ask(Request request, Finished finished) {
    requests_.push_back(std::move(request));
    callbacks_.push_back(std::move(finished));
}

// Searches from the front, so panels are answered in the order they were asked for. The pointer is
// good only until the next ask, which may move the list.
const FakeFilePanels::Request* FakeFilePanels::waiting() const {
    for (const auto& request : requests_)
        if (!request.answered)
            return &request;
    return nullptr;
}

void FakeFilePanels::answer(FilePanelOutcome outcome) {
    const Request* pending = waiting();
    if (!pending)
        throw std::logic_error("no file panel is waiting for an answer");
    // The position found among the requests also picks the callback: the third request gives 2,
    // hence callbacks_[2].
    const auto index = static_cast<std::size_t>(pending - requests_.data());
    // Marked before the callback runs, so that a callback which answers the next panel does not
    // get this one again.
    requests_[index].answered = true;
    // A cancelled or failed save leaves no entry in saved.
    if (outcome.kind == FilePanelOutcome::Kind::done && requests_[index].kind == Kind::save)
        saved.emplace_back(outcome.path, requests_[index].bytes);
    // The callback may ask for the next panel, which grows the lists.
    const Finished finished = std::move(callbacks_[index]);
    if (finished)
        finished(outcome);
}

void FakeFilePanels::choose(const std::filesystem::path& path, const std::string& contents) {
    FilePanelOutcome outcome;
    outcome.kind = FilePanelOutcome::Kind::done;
    outcome.path = path;
    // Contents reach the outcome only for an open panel, and are not measured against byteLimit: a
    // test of a file too large uses fail. A folder or save panel ignores them. The throw for a
    // file panel comes before answer, so that panel stays waiting.
    if (const Request* pending = waiting(); pending && pending->kind == Kind::open)
        outcome.bytes = contents;
    else if (pending && pending->kind == Kind::file && !contents.empty())
        throw std::logic_error("this panel only names the file: write the contents to it first");
    answer(std::move(outcome));
}

void FakeFilePanels::cancel() {
    // An outcome is cancelled unless told otherwise.
    answer(FilePanelOutcome{});
}

void FakeFilePanels::fail(const std::filesystem::path& path, const std::string& sentence) {
    // Wrapped as an exception so that the outcome carries both the sentence and the failure, as in
    // the other overload.
    fail(path, std::make_exception_ptr(std::runtime_error(sentence)));
}

void FakeFilePanels::fail(const std::filesystem::path& path, std::exception_ptr failure) {
    FilePanelOutcome outcome;
    outcome.kind = FilePanelOutcome::Kind::failed;
    outcome.path = path;
    // Rethrowing is the way to reach the message inside an exception_ptr. The pointer must not be
    // null, and an exception not derived from std::exception leaves this function with the panel
    // still unanswered.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    outcome.failure = std::move(failure);
    answer(std::move(outcome));
}

} // namespace tonemoor
