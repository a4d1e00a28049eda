#include "app/testing/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tonemoor::testing {

namespace {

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
        posix_spawn_file_actions_adddup2(&actions, outputEnds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errorEnds[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    for (const auto& [parent, child] : options.fds)
        posix_spawn_file_actions_adddup2(&actions, parent, child);

    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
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
}

ChildProcess::~ChildProcess() {
    if (!result_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    for (int descriptor : {pidDescriptor_, outputPipe_, errorPipe_})
        if (descriptor >= 0)
            ::close(descriptor);
}

void ChildProcess::signal(int number) {
    if (!result_)
        ::kill(pid_, number);
}

bool ChildProcess::pump(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done) {
    // Output is drained while waiting, so a chatty child never blocks on a full pipe.
    while (!exited_ || outputPipe_ >= 0 || errorPipe_ >= 0) {
        if (done && done())
            return true;
        pollfd watched[3] = {{pidDescriptor_, POLLIN, 0}, {outputPipe_, POLLIN, 0}, {errorPipe_, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (::poll(watched, 3, static_cast<int>(left.count())) < 0 && errno != EINTR)
            throw std::runtime_error("poll failed");
        if (watched[0].revents != 0)
            exited_ = true;
        for (auto [index, pipe, text] :
             {std::tuple{1, &outputPipe_, &output_}, std::tuple{2, &errorPipe_, &errors_}}) {
            if (watched[index].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t count = ::read(*pipe, buffer, sizeof buffer);
            if (count > 0) {
                text->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                ::close(*pipe);
                *pipe = -1;
            }
        }
    }
    return !done || done();
}

bool ChildProcess::waitForErrorText(std::string_view text, std::chrono::milliseconds timeout,
                                    std::size_t times) {
    const auto written = [text, times](const std::string& errors) {
        std::size_t found = 0;
        for (auto at = errors.find(text); at != std::string::npos && found < times;
             at = errors.find(text, at + 1))
            ++found;
        return found >= times;
    };
    if (result_)
        return written(result_->errors);
    return pump(std::chrono::steady_clock::now() + timeout, [this, &written] { return written(errors_); });
}

const std::string& ChildProcess::errorsSoFar() {
    if (result_)
        return result_->errors;
    pump(std::chrono::steady_clock::now() + std::chrono::milliseconds(100), nullptr);
    return errors_;
}

std::optional<ProcessResult> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
    if (result_)
        return result_;
    if (!pump(std::chrono::steady_clock::now() + timeout, nullptr))
        return std::nullopt;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_)
        throw std::runtime_error("waitpid failed");
    ProcessResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.output = std::move(output_);
    result.errors = std::move(errors_);
    result_ = result;
    return result_;
}

} // namespace tonemoor::testing
