#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace tonemoor::testing {

// A disk of its own at `at`, as small as a nearly full one: a file system mounted for the test,
// which only a test run with the right to mount can have (`problem` says why not).
class SmallDisk {
public:
    explicit SmallDisk(const std::filesystem::path& at) : at_(at) {
        std::filesystem::create_directories(at_);
        if (::mount("tonemoor-test", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=0700") != 0)
            problem_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (!problem_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::optional<std::string>& problem() const { return problem_; }

    // Takes up every byte left with one file.
    void fill() {
        const int fd = ::open((at_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::string block(1 << 16, 'x');
        while (::write(fd, block.data(), block.size()) >= 0) {
        }
        const int error = errno;
        ::close(fd);
        ASSERT_EQ(error, ENOSPC) << std::strerror(error);
    }
    void free() { std::filesystem::remove(at_ / "filler"); }

private:
    std::filesystem::path at_;
    std::optional<std::string> problem_;
};

} // namespace tonemoor::testing
