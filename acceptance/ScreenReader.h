#pragma once

// Orca, the desktop's screen reader, listening to the program on the test's own display and
// accessibility bus, with no voice: each line it would say is kept, in order, as its debug file
// writes it ("SPEECH OUTPUT: '…'"). What a learner who cannot see hears is these lines.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor::testing {
class ChildProcess;
}

namespace tonemoor::acceptance {

class ScreenReader {
public:
    // Starts Orca with preferences of its own in `folder` and the session bus and display of
    // `environment`, and waits until it listens (it says "Screen reader on."). Check ready().
    ScreenReader(const std::filesystem::path& folder, const std::map<std::string, std::string>& environment);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    bool ready() const { return ready_; }

    // Every line spoken so far, in order.
    const std::vector<std::string>& spoken();
    // Waits until a line spoken at position `from` or later passes `wanted`, and returns its
    // position; nothing when the timeout passes first or Orca has ended.
    std::optional<std::size_t> waitFor(const std::function<bool(const std::string&)>& wanted, std::size_t from,
                                       std::chrono::milliseconds timeout);
    // How many of the program's accessibility events Orca took in to handle (past those it drops
    // on sight) between the spoken lines at positions `from` and `to`: a burst of them is what
    // keeps it from speaking.
    std::size_t eventsTakenBetween(std::size_t from, std::size_t to);
    // The lines spoken from position `from` on, one a line: what a failure shows.
    std::string transcript(std::size_t from = 0);
    // Orca's debug file, where a failure's reason is.
    const std::filesystem::path& debugFile() const { return debugFile_; }

private:
    void readNew();

    std::filesystem::path debugFile_;
    std::unique_ptr<testing::ChildProcess> orca_;
    std::string pending_; // the last, unfinished line of the debug file
    std::uintmax_t readUpTo_ = 0;
    std::vector<std::string> spoken_;
    std::vector<std::size_t> takenBefore_; // for each spoken line, the events taken in before it
    std::size_t taken_ = 0;
    bool ready_ = false;
};

// The text of a spoken line of Orca's debug file, without the voice it names; nothing for
// any other line.
std::optional<std::string> spokenText(const std::string& debugLine);

} // namespace tonemoor::acceptance
