// Locking, reading and writing an open file for a rewrite.
#include "platform/storage/posix/rewrite_io_posix.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/layer/files.h"

namespace posix_storage {

// Each helper repeats its system call until the work is complete, an error ends it or the lock's
// deadline passes; reads and writes give explicit offsets, so the descriptor's file position
// neither matters nor moves.
Deadline LockDeadline() {
    return std::chrono::steady_clock::now() + std::chrono::seconds(10);
}

// Polls every 2 ms, since a blocking flock has no time limit; even a deadline already past gets
// one try.
bool LockFile(int fd, Deadline deadline) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK)
            return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS;
        if (std::chrono::steady_clock::now() > deadline) return false;
        const struct timespec pause = {0, 2 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return true;
}

std::optional<std::string> ReadAll(int fd, uint64_t size) {
    std::string bytes(size + 1,
                      '\0');  // room to see the end of a file that has not grown
    size_t done = 0;
    for (;;) {
        // A pread of zero bytes returns 0, which would pass for the end of the file, so a full
        // buffer grows first.
        if (done == bytes.size()) bytes.resize(bytes.size() + 4096);
        ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<size_t>(n);
        if (done > kMaxRewriteSize) return std::nullopt;
    }
    bytes.resize(done);
    return bytes;
}

bool WriteAllAt(int fd, std::string_view bytes, off_t offset, size_t* written) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                             offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A zero return sets no errno, so callers would see a stale one.
            if (n == 0) errno = ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Set on failure too: WriteInPlace puts nothing back when this is 0 and the size stays.
    if (written) *written = done;
    return done == bytes.size();
}

}  // namespace posix_storage
