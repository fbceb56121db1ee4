// An open file descriptor that closes itself, for the storage code.
#pragma once

#include <unistd.h>

#include <utility>

namespace posix_storage {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The source is left at -1, so that only one object closes the descriptor.
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        // The source is emptied before Reset runs, so a self-move finds -1, closes nothing and
        // puts the same descriptor back.
        Reset(std::exchange(other.fd_, -1));
        return *this;
    }
    int get() const { return fd_; }
    // The caller takes over the closing.
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

}  // namespace posix_storage
