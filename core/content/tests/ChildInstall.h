#pragma once

#include "core/base/Files.h"
#include "core/content/ContentPackLibrary.h"

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tonemoor::testing {

// A pack install in a process of its own, as another copy of the program sharing the library
// runs one, held as it writes the first file into its staging folder.
class ChildInstall {
public:
    // Returns once the install is held there.
    ChildInstall(const ContentPackLibrary& library, const std::filesystem::path& folder) {
        int reached[2];
        int resume[2];
        if (::pipe(reached) != 0 || ::pipe(resume) != 0)
            throw std::runtime_error("cannot make the pipes to a child install");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(reached[0]);
            ::close(resume[1]);
            bool held = false;
            Files::FaultHookScope hold([&](FileOperation operation, const std::filesystem::path& path) {
                if (held || operation != FileOperation::write)
                    return 0;
                held = true;
                const std::string staging =
                    (library.root() / *path.lexically_relative(library.root()).begin()).string() + "\n";
                char go = 0;
                if (::write(reached[1], staging.data(), staging.size()) !=
                        static_cast<ssize_t>(staging.size()) ||
                    ::read(resume[0], &go, 1) != 1)
                    ::_exit(4);
                return 0;
            });
            try {
                library.install(folder, true);
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(2);
        }
        ::close(reached[1]);
        ::close(resume[0]);
        resume_ = resume[1];
        std::string told;
        char c = 0;
        while (::read(reached[0], &c, 1) == 1 && c != '\n')
            told += c;
        ::close(reached[0]);
        staging_ = told;
    }
    ~ChildInstall() {
        if (pid_ > 0)
            kill();
    }
    ChildInstall(const ChildInstall&) = delete;
    ChildInstall& operator=(const ChildInstall&) = delete;

    // Where the held install is copying the pack.
    const std::filesystem::path& staging() const { return staging_; }

    // Lets the install go on to its end; true when it succeeded.
    bool finish() {
        const char go = 1;
        const bool told = ::write(resume_, &go, 1) == 1;
        return end() == 2 && told;
    }
    // Ends the process where it is held, as the system ends a program that is killed.
    void kill() {
        ::kill(pid_, SIGKILL);
        end();
    }

private:
    int end() {
        ::close(resume_);
        int status = 0;
        const bool ended = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid_ = -1;
    int resume_ = -1;
    std::filesystem::path staging_;
};

} // namespace tonemoor::testing
