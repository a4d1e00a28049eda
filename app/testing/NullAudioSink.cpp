/*
 * Runs the null-audio script to get a sound server for this process, hands the address it prints
 * to the process through environment variables, and records from that server with a parec child.
 * The server comes first: parec inherits the environment when it is spawned, so
 * startNullAudioSink() has to succeed before a MonitorRecorder is made. In the recorder, one
 * thread moves bytes from parec's pipe into frames_, and callers wait on or copy that vector under
 * the same mutex.
 */
#include "app/testing/NullAudioSink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tonemoor::testing {

namespace {

// The value of NAME='value' in the script's export line.
std::optional<std::string> exported(const std::string& line, const std::string& name) {
    const auto at = line.find(name + "='");
    if (at == std::string::npos)
        return std::nullopt;
    // Skips the name, the equals sign and the opening quote: for PULSE_SERVER found at 7, the
    // value starts at 7 + 12 + 2 = 21.
    const auto start = at + name.size() + 2;
    const auto end = line.find('\'', start);
    if (end == std::string::npos)
        return std::nullopt;
    return line.substr(start, end - start);
}

// The script's path, or none when TONEMOOR_SOURCE_DIR is not set.
std::optional<std::string> script() {
    const char* source = std::getenv("TONEMOOR_SOURCE_DIR");
    if (!source)
        return std::nullopt;
    return std::string(source) + "/scripts/null-audio";
}

// Stops this process's sound server and removes its folder, at the process's end.
void stopOwnServer() {
    const char* runtime = std::getenv("TONEMOOR_AUDIO_RUNTIME");
    if (const auto path = script(); path && runtime) {
        const std::string command = *path + " stop >/dev/null 2>&1";
        [[maybe_unused]] const int stopped = std::system(command.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
    }
}

} // namespace

std::optional<std::string> startNullAudioSink() {
    const auto path = script();
    if (!path)
        return "TONEMOOR_SOURCE_DIR is not set, so the null-audio script cannot be found";
    // A server of this process's own: programs that play into one null sink, or record it, hear
    // each other, and two builds or two runs of the tests may run side by side. One left behind
    // by a killed test program ends itself once no one has used it for a while.
    static std::once_flag ownServer;
    // Runs before popen() below, since the script gets these variables by inheriting the
    // environment. Later calls run the script again with the same folder, but the exit handler is
    // registered only once.
    std::call_once(ownServer, [] {
        const char* folder = std::getenv("TMPDIR");
        const std::filesystem::path runtime = std::filesystem::path(folder && *folder ? folder : "/tmp") /
                                              ("tonemoor-null-audio-" + std::to_string(::getpid()));
        setenv("TONEMOOR_AUDIO_RUNTIME", runtime.c_str(), 1);
        setenv("TONEMOOR_AUDIO_EXIT_IDLE", "600", 1);
        std::atexit(stopOwnServer);
    });
    const std::string command = *path + " start 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "the null-audio script could not be run";
    std::string output;
    char chunk[512];
    while (const auto count = std::fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, count);
    const int status = pclose(pipe);
    const auto runtime = exported(output, "XDG_RUNTIME_DIR");
    const auto server = exported(output, "PULSE_SERVER");
    if (status != 0 || !runtime || !server)
        return "no sound server could start: " + output;
    setenv("PULSE_SERVER", server->c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (*runtime + "/pulse").c_str(), 1);
    return std::nullopt;
}

MonitorRecorder::MonitorRecorder() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("no pipe for parec");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe's write end becomes parec's standard output; the two original descriptors are then
    // closed in the child, so standard output is its only hold on the pipe.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    const char* argv[] = {"parec",
                          "--device=tonemoor_null.monitor",
                          "--rate=48000",
                          "--channels=1",
                          "--format=float32le",
                          "--raw",
                          "--latency-msec=5",
                          nullptr};
    const int spawned =
        posix_spawnp(&pid_, "parec", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed too, read() meets the end of the file once parec exits;
    // otherwise the reader thread would go on waiting.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        throw std::runtime_error(std::string("parec could not start: ") + std::strerror(spawned));
    }
    fd_ = pipeFds[0];
    reader_ = std::thread([this] { read(); });
}

// The order matters: ending parec closes the pipe, which ends read() and lets the join return.
// Only then may fd_ be closed, and waitpid() reaps the child.
MonitorRecorder::~MonitorRecorder() {
    kill(pid_, SIGTERM);
    reader_.join();
    close(fd_);
    waitpid(pid_, nullptr, 0);
}

void MonitorRecorder::read() {
    std::vector<char> pending;
    char chunk[4096];
    for (;;) {
        const auto count = ::read(fd_, chunk, sizeof chunk);
        if (count <= 0)
            break;
        pending.insert(pending.end(), chunk, chunk + count);
        // A read may end inside a float, so only whole ones are moved and the rest waits in
        // pending: of 4094 bytes, 1023 floats (4092 bytes) go to frames_ and 2 bytes stay.
        const auto whole = pending.size() / sizeof(float);
        {
            const std::lock_guard lock(mutex_);
            const auto at = frames_.size();
            frames_.resize(at + whole);
            std::memcpy(frames_.data() + at, pending.data(), whole * sizeof(float));
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole * sizeof(float)));
        arrived_.notify_all();
    }
    // Set under the mutex, so that a waiter cannot find ended_ false and then miss the
    // notification before it sleeps.
    const std::lock_guard lock(mutex_);
    ended_ = true;
    arrived_.notify_all();
}

// waitUntil() tests the predicate before the limit, so reaching exactly the wanted number gives
// true, and only an ended recording gives false.
bool MonitorRecorder::waitForFrames(std::int64_t frames) {
    return waitUntil(
        [&](const std::vector<float>& recorded) {
            return static_cast<std::int64_t>(recorded.size()) >= frames;
        },
        frames);
}

std::vector<float> MonitorRecorder::frames() {
    const std::lock_guard lock(mutex_);
    return frames_;
}

} // namespace tonemoor::testing
