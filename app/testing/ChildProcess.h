#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tonemoor::testing {

struct ProcessResult {
    int exitCode = 0;   // the status passed to exit, or -1 when a signal ended the process
    int signal = 0;     // the signal that ended it, or 0
    std::string output; // what it wrote to standard output
    std::string errors; // what it wrote to standard error
};

// A program started with exactly the given arguments and environment, reading /dev/null.
// Its output is collected as it comes, so a chatty program never blocks on a full pipe while the
// test does something else. Destroying a process that still runs kills and reaps it.
class ChildProcess {
public:
    struct Options {
        bool captureOutput = true;              // else output and errors go to /dev/null
        std::vector<std::pair<int, int>> fds{}; // the parent's descriptor, the number it has in the child
        std::filesystem::path workingFolder{};  // else the parent's
    };

    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment, Options options);
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment)
        : ChildProcess(program, arguments, environment, Options{}) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Waits until the process ends, collecting its output; nothing when the timeout passes first.
    std::optional<ProcessResult> waitFor(std::chrono::milliseconds timeout);
    void signal(int number);
    // Waits until the process has written `text` to standard error `times` times (collected for
    // waitFor's result too); false when it ends or the timeout passes first.
    bool waitForErrorText(std::string_view text, std::chrono::milliseconds timeout, std::size_t times = 1);
    // What the process has written to standard error so far, read without waiting.
    std::string errorsSoFar();

private:
    // Reads both pipes and watches for the end of the process until both are done, or until
    // told to stop.
    void collect();
    // Waits until `done` holds (or, without one, until the process has ended and closed both
    // pipes); false when the deadline passes first.
    bool pump(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done);

    pid_t pid_ = -1;
    int pidDescriptor_ = -1;
    int outputPipe_ = -1;
    int errorPipe_ = -1;
    int stopCollecting_ = -1; // an event the destructor raises
    std::optional<ProcessResult> result_;
    std::mutex mutex_; // guards what the collector writes below
    std::condition_variable collected_;
    bool finished_ = false; // the process has ended and closed both pipes
    std::string output_;
    std::string errors_;
    std::thread collector_;
};

} // namespace tonemoor::testing
