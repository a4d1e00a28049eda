#include "acceptance/ScreenReader.h"

#include "app/testing/ChildProcess.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace tonemoor::acceptance {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How often a wait reads the debug file again.
constexpr auto pollInterval = 50ms;

// Starts Orca's own launcher with four changes. Its debug file is written a line at a time, so
// that a line spoken is in the file at once, not when a block of later ones fills. And it starts
// beside other screen readers of the same user: the launcher refuses when any process of that
// user is named "orca", even on another display, and tests run side by side. And it waits longer
// for the program's answers: with the accessibility library's usual wait, under a second, a busy
// machine makes a control that has just taken the focus look gone, and Orca names nothing. And
// its own hang check, which ends it when a step of its start takes over 10 s, allows two
// minutes: on an oversubscribed machine registering its key listener alone has taken longer.
constexpr const char* launcher = R"(
import runpy, sys
debugPath = sys.argv[1]
sys.argv = ["orca"] + sys.argv[2:]
launcher = runpy.run_path("/usr/bin/orca", run_name="orca_launcher")
from orca import debug
debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(debugPath, "w", buffering=1)
launcher["main"].__globals__["otherOrcas"] = lambda: []
from orca import settings
settings.timeoutTime = 120
from gi.repository import Atspi
Atspi.set_timeout(30000, 60000)
sys.exit(launcher["main"]())
)";

constexpr const char* spokenPrefix = "SPEECH OUTPUT: '";
// Orca writes this as it queues an event to handle, after dropping those it ignores on sight.
constexpr const char* queuedPrefix = "EVENT MANAGER: Queueing ";

} // namespace

std::optional<std::string> spokenText(const std::string& debugLine) {
    const auto start = debugLine.find(spokenPrefix);
    if (start == std::string::npos)
        return std::nullopt;
    const std::string rest = debugLine.substr(start + std::char_traits<char>::length(spokenPrefix));
    // The text is quoted as it stands, so it may hold quotes itself; what follows its closing
    // quote is the voice, written as a dictionary, perhaps after its name or a space.
    std::size_t end = std::string::npos;
    for (const char* after : {"'{", "' {", "' voice="}) {
        const auto at = rest.rfind(after);
        if (at != std::string::npos && (end == std::string::npos || at > end))
            end = at;
    }
    if (end == std::string::npos && !rest.empty() && rest.back() == '\'')
        end = rest.size() - 1;
    if (end == std::string::npos)
        return std::nullopt;
    return rest.substr(0, end);
}

ScreenReader::ScreenReader(const fs::path& folder, const std::map<std::string, std::string>& environment)
    : debugFile_(folder / "orca-debug.out") {
    const fs::path preferences = folder / "orca-preferences";
    fs::create_directories(preferences);
    std::map<std::string, std::string> variables = environment;
    // No voice: the speech service is never started, and Orca still writes each line it would say.
    variables["SPEECHD_CMD"] = "/bin/false";
    variables["SPEECHD_ADDRESS"] = "unix_socket:" + (folder / "no-speech-service").string();
    // Settings of the desktop stay in the process rather than in a settings service.
    variables["GSETTINGS_BACKEND"] = "memory";
    orca_ = std::make_unique<testing::ChildProcess>(
        "/usr/bin/python3", std::vector<std::string>{"-c", launcher, debugFile_.string(), "-u", preferences.string()},
        variables, testing::ChildProcess::Options{.captureOutput = false});
    // Long enough only to stop a hang: on a machine several times oversubscribed Orca has taken
    // over three minutes to start.
    ready_ =
        waitFor([](const std::string& line) { return line == "Screen reader on."; }, 0, 420s).has_value();
}

ScreenReader::~ScreenReader() = default;

void ScreenReader::readNew() {
    std::ifstream file(debugFile_, std::ios::binary);
    if (!file)
        return;
    file.seekg(static_cast<std::streamoff>(readUpTo_));
    std::string chunk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    readUpTo_ += chunk.size();
    pending_ += chunk;
    std::size_t lineStart = 0;
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', lineStart)) {
        const std::string line = pending_.substr(lineStart, end - lineStart);
        if (auto text = spokenText(line)) {
            spoken_.push_back(std::move(*text));
            takenBefore_.push_back(taken_);
        } else if (line.find(queuedPrefix) != std::string::npos) {
            ++taken_;
        }
        lineStart = end + 1;
    }
    pending_.erase(0, lineStart);
}

const std::vector<std::string>& ScreenReader::spoken() {
    readNew();
    return spoken_;
}

std::optional<std::size_t> ScreenReader::waitFor(const std::function<bool(const std::string&)>& wanted,
                                                 std::size_t from, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        readNew();
        for (std::size_t i = from; i < spoken_.size(); ++i)
            if (wanted(spoken_[i]))
                return i;
        from = std::max(from, spoken_.size());
        if (Clock::now() >= deadline || orca_->waitFor(0ms).has_value())
            return std::nullopt;
        std::this_thread::sleep_for(pollInterval);
    }
}

std::size_t ScreenReader::eventsTakenBetween(std::size_t from, std::size_t to) {
    readNew();
    if (from >= to || to >= takenBefore_.size())
        return 0;
    return takenBefore_[to] - takenBefore_[from];
}

std::string ScreenReader::transcript(std::size_t from) {
    readNew();
    std::ostringstream out;
    for (std::size_t i = from; i < spoken_.size(); ++i)
        out << "  " << i << ": " << spoken_[i] << "\n";
    return out.str();
}

} // namespace tonemoor::acceptance
