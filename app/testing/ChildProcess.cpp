/*
 * Starts a program with posix_spawn and gathers what it writes while the caller goes on. The
 * constructor starts a collector thread, which polls a process descriptor, the two pipes and an
 * eventfd, appends to output_ and errors_ under mutex_ and wakes waiters through collected_.
 * Callers wait in pump until their condition holds, the collector has finished or the time is up.
 * waitFor then reaps the child and moves the texts into result_, which from then on answers in
 * place of the buffers.
 */
#include "app/testing/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace tonemoor::testing {

namespace {

// Takes the error number as an argument because the posix_spawn functions return theirs instead of
// setting errno; 0 means success.
void check(int result, const char* what) {
    if (result != 0)
        throw std::runtime_error(std::string(what) + ": " + std::strerror(result));
}

int makePipe(int ends[2]) {
    return ::pipe2(ends, O_CLOEXEC) == 0 ? 0 : errno;
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, Options options) {
    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    int outputEnds[2] = {-1, -1};
    int errorEnds[2] = {-1, -1};
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.captureOutput) {
        check(makePipe(outputEnds), "pipe");
        check(makePipe(errorEnds), "pipe");
        // The copies at 1 and 2 do not inherit O_CLOEXEC, so they outlive the exec while the
        // original pipe ends close in the child.
        posix_spawn_file_actions_adddup2(&actions, outputEnds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errorEnds[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    for (const auto& [parent, child] : options.fds)
        posix_spawn_file_actions_adddup2(&actions, parent, child);
    // File actions run before the exec, so a relative program path is looked up from this folder.
    if (!options.workingFolder.empty())
        check(posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str()),
              "posix_spawn_file_actions_addchdir_np");

    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    // Pointers are taken only once argumentTexts is complete, since its growth could move the
    // strings they point into.
    std::vector<char*> argv;
    for (auto& text : argumentTexts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentTexts;
    for (const auto& [name, value] : environment)
        environmentTexts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& text : environmentTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a writing end, the collector would never read an end of file and so
    // never finish. Without capture both are still -1.
    for (int end : {outputEnds[1], errorEnds[1]})
        if (end >= 0)
            ::close(end);
    outputPipe_ = outputEnds[0];
    errorPipe_ = errorEnds[0];
    check(spawned, ("cannot start " + program).c_str());
    // Called directly: glibc's own declaration lacks C linkage for C++.
    pidDescriptor_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidDescriptor_ < 0)
        check(errno, "pidfd_open");
    stopCollecting_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopCollecting_ < 0)
        check(errno, "eventfd");
    collector_ = std::thread([this] { collect(); });
}

ChildProcess::~ChildProcess() {
    // Once result_ is set the child has been reaped, and its number may already belong to another
    // process.
    if (!result_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // The collector stops even where a process it started still holds the pipes open.
    const std::uint64_t stop = 1;
    [[maybe_unused]] const ssize_t raised = ::write(stopCollecting_, &stop, sizeof stop);
    if (collector_.joinable())
        collector_.join();
    for (int descriptor : {pidDescriptor_, outputPipe_, errorPipe_, stopCollecting_})
        if (descriptor >= 0)
            ::close(descriptor);
}

void ChildProcess::signal(int number) {
    if (!result_)
        ::kill(pid_, number);
}

void ChildProcess::collect() {
    bool exited = false;
    int pipes[2] = {outputPipe_, errorPipe_};
    while (!exited || pipes[0] >= 0 || pipes[1] >= 0) {
        // poll skips negative descriptors. An exited process stays readable on its descriptor, so
        // leaving it in would make the loop spin while a pipe is still open.
        pollfd watched[4] = {{exited ? -1 : pidDescriptor_, POLLIN, 0},
                             {pipes[0], POLLIN, 0},
                             {pipes[1], POLLIN, 0},
                             {stopCollecting_, POLLIN, 0}};
        if (::poll(watched, 4, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[3].revents != 0)
            break;
        if (watched[0].revents != 0)
            exited = true;
        for (int index : {0, 1}) {
            // Any event leads to a read, not POLLIN alone: a pipe whose writers have all gone may
            // report just POLLHUP, and the read then returns 0.
            if (watched[index + 1].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t count = ::read(pipes[index], buffer, sizeof buffer);
            if (count > 0) {
                const std::lock_guard lock(mutex_);
                (index == 0 ? output_ : errors_).append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                // Closed here, where it is read; the descriptor itself is closed with the process.
                pipes[index] = -1;
            }
        }
        collected_.notify_all();
    }
    {
        const std::lock_guard lock(mutex_);
        // Stays false when the loop was stopped early or poll failed, so finished_ means that the
        // process has ended and both pipes were read to their end.
        finished_ = exited && pipes[0] < 0 && pipes[1] < 0;
    }
    collected_.notify_all();
}

// `done` runs with mutex_ held, so it may read the buffers but must not lock again. It is asked
// once more after the wait: text that never came gives false even though the program has finished.
bool ChildProcess::pump(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    collected_.wait_until(lock, deadline, [this, &done] { return (done && done()) || finished_; });
    return done ? done() : finished_;
}

bool ChildProcess::waitForErrorText(std::string_view text, std::chrono::milliseconds timeout,
                                    std::size_t times) {
    const auto written = [text, times](const std::string& errors) {
        std::size_t found = 0;
        // The search resumes one character on, so overlapping matches count: "aa" is found twice
        // in "aaa".
        for (auto at = errors.find(text); at != std::string::npos && found < times;
             at = errors.find(text, at + 1))
            ++found;
        return found >= times;
    };
    if (result_)
        return written(result_->errors);
    return pump(std::chrono::steady_clock::now() + timeout, [this, &written] { return written(errors_); });
}

std::string ChildProcess::errorsSoFar() {
    if (result_)
        return result_->errors;
    const std::lock_guard lock(mutex_);
    return errors_;
}

std::optional<ProcessResult> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
    if (result_)
        return result_;
    // A timeout leaves the child running and unreaped, so the caller can wait again.
    if (!pump(std::chrono::steady_clock::now() + timeout, nullptr))
        return std::nullopt;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_)
        throw std::runtime_error("waitpid failed");
    ProcessResult result;
    // A program that exits with 3 gives exitCode 3 and signal 0; one ended by SIGKILL gives -1 and
    // 9.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    {
        const std::lock_guard lock(mutex_);
        result.output = std::move(output_);
        result.errors = std::move(errors_);
    }
    result_ = result;
    return result_;
}

} // namespace tonemoor::testing
