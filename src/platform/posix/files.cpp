// Whole-file storage on POSIX: reads in one go, and replaces a file by
// writing a temporary file beside it and renaming it over the old one.
#include "platform/layer/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a chain of symbolic links ends at (the path itself when it is
// no link), so that the replacement lands there and the links stay links.
std::optional<std::string> FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[PATH_MAX];
        ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length < 0 || length == sizeof target) return std::nullopt;
        std::string next(target, static_cast<size_t>(length));
        path = next.starts_with('/') ? next : DirectoryOf(path) + "/" + next;
    }
    return std::nullopt;  // a loop of links
}

bool WriteAll(int fd, const std::string& bytes) {
    // A file-size limit must fail the write, not kill the program.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::sigaction(SIGXFSZ, &previous, nullptr);
    return done == bytes.size();
}

mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The existing file may be replaced: a regular file that we may write.
bool MayReplace(const std::string& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return false;
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
    // Only regular files: a pipe or a device could block or never end.
    // O_NONBLOCK keeps the open itself from waiting on a pipe.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string bytes;
    // One byte of room past the expected end, so that seeing the end of a
    // file that has not grown takes no reallocation.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t done = 0;
    for (;;) {
        if (done == bytes.size()) bytes.resize(bytes.size() + 4096);
        ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

bool ReplaceWholeFile(const std::string& path, const std::string& bytes) {
    std::optional<std::string> target = FollowLinks(path);
    if (!target) return false;
    struct stat old {};
    bool exists = ::stat(target->c_str(), &old) == 0;
    if (exists && !MayReplace(*target, old)) return false;
    if (!exists && errno != ENOENT) return false;

    const size_t slash = target->rfind('/');
    std::string temp_path = DirectoryOf(*target) + "/." +
                            target->substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    FileDescriptor temp(::mkostemp(temp_path.data(), O_CLOEXEC));
    if (temp.get() < 0) return false;

    if (exists && ::geteuid() == 0) {
        // Keep a user's file theirs when an administrator saves into it.
        [[maybe_unused]] int ignored = ::fchown(temp.get(), old.st_uid, old.st_gid);
    }
    bool written = ::fchmod(temp.get(), exists ? old.st_mode & 07777 : NewFileMode()) == 0;
    written = written && WriteAll(temp.get(), bytes) && ::fsync(temp.get()) == 0;
    written = temp.Close() && written;
    if (!written || ::rename(temp_path.c_str(), target->c_str()) != 0) {
        ::unlink(temp_path.c_str());
        return false;
    }
    // Make the rename itself durable; the data is already in place.
    FileDescriptor directory(::open(DirectoryOf(*target).c_str(), O_RDONLY | O_CLOEXEC));
    if (directory.get() >= 0) ::fsync(directory.get());
    return true;
}
