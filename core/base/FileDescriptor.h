#pragma once

#include <unistd.h>

#include <utility>

namespace tonemoor {

// Owns an open file descriptor and closes it when dropped.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int get() const { return fd_; }
    // Hands the descriptor to a new owner.
    int release() { return std::exchange(fd_, -1); }
    // Closes now, so that a failing close, which can report a lost write, is seen.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

} // namespace tonemoor
