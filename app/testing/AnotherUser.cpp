/*
 * Finds out by trying whether this process can hand a folder to another user and then become that
 * user, and returns the reason when it cannot. Each step is tried only once the one before it has
 * worked.
 */
#include "app/testing/AnotherUser.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tonemoor::testing {

std::optional<std::string> cannotActAsLearner() {
    const std::string howToRun =
        ": it gives files to another user and runs as that user, which needs root. Run it "
        "as root, or with sudo (for example sudo ctest --test-dir build/ci -R <its name>).";
    // The same two steps the tests take, tried on a scratch folder and in a child that ends at once.
    std::string pattern = (std::filesystem::temp_directory_path() / "tonemoor-owner-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return "No scratch folder could be made (" + std::string(std::strerror(errno)) + ")";
    const int given = ::chown(pattern.c_str(), learnerUser, learnerGroup);
    // Kept at once, because rmdir may overwrite errno before the message is built.
    const int givenError = errno;
    ::rmdir(pattern.c_str());
    if (given != 0)
        return "This process cannot give a file to another user (" + std::string(std::strerror(givenError)) +
               ")" + howToRun;
    const pid_t child = ::fork();
    if (child == 0) {
        // Groups go first and the user last: once setuid has given up root, the other two calls
        // would be refused. The child leaves by _exit, so it runs none of the exit handlers
        // inherited from the test program.
        const bool became =
            ::setgroups(0, nullptr) == 0 && ::setgid(learnerGroup) == 0 && ::setuid(learnerUser) == 0;
        ::_exit(became ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::string("This process cannot start a child as another user") + howToRun;
    return std::nullopt;
}

} // namespace tonemoor::testing
