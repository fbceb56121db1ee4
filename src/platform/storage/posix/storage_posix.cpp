// Whole-file storage on POSIX. Reading streams the file and skips the holes
// of sparse files. A rewrite opens the path through the kernel (so that its
// checks on links in shared folders apply) and replaces the file by
// renaming a finished copy over it when that keeps the file what it was:
// one link, the same owner and group, a folder we may write. Otherwise it
// writes in place, the whole content at once, as a careful editor does.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/layer/files.h"
#include "platform/storage/posix/name_case_posix.h"

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// A file-size limit must fail a write, not kill the program.
class IgnoreFileSizeSignal {
public:
    IgnoreFileSizeSignal() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &previous_);
    }
    ~IgnoreFileSizeSignal() { ::sigaction(SIGXFSZ, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
        offset += n;
    }
    return true;
}

// The whole content of an open file that should hold `size` bytes.
std::optional<std::string> ReadAll(int fd, uint64_t size) {
    std::string bytes(size + 1, '\0');  // room to see the end of a file that has not grown
    size_t done = 0;
    for (;;) {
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

mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool SyncFolder(const std::string& folder) {
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return directory.get() >= 0 && ::fsync(directory.get()) == 0;
}

// Names our copies take for the moment between being named and being
// renamed; short whatever the target's name, and marked with our process.
constexpr std::string_view kTempPrefix = ".displaymode.";

// Removes copies that a killed save of ours left in `folder`.
void RemoveStaleCopies(const std::string& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return;
    while (const dirent* entry = ::readdir(directory)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with(kTempPrefix)) continue;
        name.remove_prefix(kTempPrefix.size());
        const std::string rest(name);
        char* end = nullptr;
        const long pid = std::strtol(rest.c_str(), &end, 10);
        if (pid <= 0 || pid == ::getpid() || *end != '.') continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still at work
        struct stat st;
        if (::fstatat(::dirfd(directory), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlinkat(::dirfd(directory), entry->d_name, 0);
    }
    ::closedir(directory);
}

// A finished copy of the new content in `folder`, not yet named.
struct Copy {
    FileDescriptor fd;
    std::string name;  // set when the system cannot keep a file unnamed
};

// Made; or not, because the copy could not be what the file was (our
// folder is closed to us, its owner or group cannot be given); or failed.
enum class CopyResult { Made, CannotKeep, Failed };

constexpr uid_t kAnyOwner = static_cast<uid_t>(-1);

// With `uid` kAnyOwner the copy keeps the owner and group it was made with.
CopyResult MakeCopy(const std::string& folder, const std::string& bytes, mode_t mode, uid_t uid,
                    gid_t gid, Copy& copy) {
    copy.fd.Reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (copy.fd.get() < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files here: a named one, removed on failure, or by the
        // next save should this process be killed first.
        copy.name =
            folder + "/" + std::string(kTempPrefix) + std::to_string(::getpid()) + ".XXXXXX";
        copy.fd.Reset(::mkostemp(copy.name.data(), O_CLOEXEC));
    }
    if (copy.fd.get() < 0)
        return errno == EACCES || errno == EPERM || errno == EROFS ? CopyResult::CannotKeep
                                                                   : CopyResult::Failed;
    struct stat st;
    if (uid != kAnyOwner &&
        (::fstat(copy.fd.get(), &st) != 0 ||
         ((st.st_uid != uid || st.st_gid != gid) && ::fchown(copy.fd.get(), uid, gid) != 0))) {
        if (!copy.name.empty()) ::unlink(copy.name.c_str());
        return CopyResult::CannotKeep;
    }
    bool made = ::fchmod(copy.fd.get(), mode) == 0 && WriteAllAt(copy.fd.get(), bytes, 0) &&
                ::fsync(copy.fd.get()) == 0;
    if (made) return CopyResult::Made;
    if (!copy.name.empty()) ::unlink(copy.name.c_str());
    return CopyResult::Failed;
}

// Gives an unnamed copy a name in `folder` at the last moment.
bool NameCopy(const std::string& folder, Copy& copy) {
    if (!copy.name.empty()) return true;
    std::string name = folder + "/" + std::string(kTempPrefix) + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = name + std::to_string(std::rand() % 1000000);
        if (::linkat(AT_FDCWD, ProcPath(copy.fd.get()).c_str(), AT_FDCWD, candidate.c_str(),
                     AT_SYMLINK_FOLLOW) == 0) {
            copy.name = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// The open file's own path, found from the file itself, and only when that
// path still names this very file.
std::optional<std::string> PathOfOpenFile(int fd, const struct stat& st) {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink(ProcPath(fd).c_str(), buffer, sizeof buffer);
    if (length <= 0 || length == sizeof buffer || buffer[0] != '/') return std::nullopt;
    std::string path(buffer, static_cast<size_t>(length));
    struct stat named;
    if (::lstat(path.c_str(), &named) != 0 || named.st_dev != st.st_dev ||
        named.st_ino != st.st_ino)
        return std::nullopt;
    return path;
}

enum class Outcome { Done, WriteInPlace, Failed };

// Replaces the file by renaming a finished copy over it, when that keeps it
// the same file for everyone: one link, its owner and group, its mode.
Outcome ReplaceByRename(int fd, const struct stat& st, const std::string& bytes) {
    if (st.st_nlink != 1) return Outcome::WriteInPlace;
    if (st.st_uid != ::geteuid() && ::geteuid() != 0) return Outcome::WriteInPlace;
    std::optional<std::string> path = PathOfOpenFile(fd, st);
    if (!path) return Outcome::WriteInPlace;
    const std::string folder = DirectoryOf(*path);
    Copy copy;
    switch (MakeCopy(folder, bytes, st.st_mode & 07777, st.st_uid, st.st_gid, copy)) {
        case CopyResult::Made:
            break;
        case CopyResult::CannotKeep:
            return Outcome::WriteInPlace;
        case CopyResult::Failed:
            return Outcome::Failed;
    }
    RemoveStaleCopies(folder);
    if (!NameCopy(folder, copy)) return Outcome::Failed;
    if (::rename(copy.name.c_str(), path->c_str()) != 0) {
        ::unlink(copy.name.c_str());
        return Outcome::Failed;
    }
    SyncFolder(folder);  // the data is in place; this makes the rename last
    return Outcome::Done;
}

// Writes the new content over the old in the same file. Room is taken
// first, so that a full disk or a size limit stops it before any byte
// changes; should a write still fail, the old content is put back.
bool WriteInPlace(int fd, const std::string& old, const std::string& bytes) {
    if (bytes.size() > old.size()) {
        int error = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
        if (error != 0 && error != EOPNOTSUPP) return false;
    }
    if (WriteAllAt(fd, bytes, 0) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
        ::fsync(fd) == 0)
        return true;
    WriteAllAt(fd, old, 0);
    [[maybe_unused]] int ignored = ::ftruncate(fd, static_cast<off_t>(old.size()));
    ::fsync(fd);
    return false;
}

// A file where there was none: a finished copy takes the name, and only if
// nothing has taken it meanwhile.
bool CreateFile(const std::string& path, const std::string& bytes) {
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0) {
        // A link to a missing file: create that file through the link, so
        // that the kernel's checks on links apply.
        FileDescriptor fd(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, NewFileMode()));
        struct stat st;
        return fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
               st.st_size == 0 && WriteInPlace(fd.get(), std::string(), bytes);
    }
    const std::string folder = DirectoryOf(path);
    Copy copy;
    if (MakeCopy(folder, bytes, NewFileMode(), kAnyOwner, 0, copy) != CopyResult::Made)
        return false;
    RemoveStaleCopies(folder);
    bool named;
    if (copy.name.empty()) {
        named = ::linkat(AT_FDCWD, ProcPath(copy.fd.get()).c_str(), AT_FDCWD, path.c_str(),
                         AT_SYMLINK_FOLLOW) == 0;
    } else {
        named = ::link(copy.name.c_str(), path.c_str()) == 0;
        ::unlink(copy.name.c_str());
    }
    return named && SyncFolder(folder);
}

}  // namespace

bool ReadFileInPieces(const std::string& path, const std::function<bool(std::string_view)>& bytes,
                      const std::function<bool(uint64_t)>& zeros) {
    // Only regular files: a pipe or a device could block or never end.
    // O_NONBLOCK keeps the open itself from waiting on a pipe. A file is
    // read under its name in another letter case as Windows would read it.
    const std::string found = posix_names::FoundIgnoringCase(path);
    FileDescriptor fd(::open(found.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    bool sparse = st.st_blocks * 512 < st.st_size;
    std::vector<char> buffer(256 * 1024);
    off_t offset = 0;
    off_t data_end = -1;  // where the stored run being read ends, when sparse
    for (;;) {
        if (sparse && offset >= data_end) {
            off_t data = ::lseek(fd.get(), offset, SEEK_DATA);
            if (data < 0 && errno == ENXIO) {  // a hole up to the end
                struct stat now;
                if (::fstat(fd.get(), &now) == 0 && now.st_size > offset)
                    zeros(static_cast<uint64_t>(now.st_size - offset));
                return true;
            }
            if (data < 0) {
                sparse = false;  // the file system cannot tell
            } else {
                if (data > offset && !zeros(static_cast<uint64_t>(data - offset))) return true;
                offset = data;
                data_end = ::lseek(fd.get(), offset, SEEK_HOLE);
                if (data_end <= offset) sparse = false;
            }
        }
        size_t want = buffer.size();
        if (sparse) want = std::min<size_t>(want, static_cast<size_t>(data_end - offset));
        ssize_t n = ::pread(fd.get(), buffer.data(), want, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        offset += n;
        if (!bytes(std::string_view(buffer.data(), static_cast<size_t>(n)))) return true;
    }
}

bool RewriteFile(const std::string& path,
                 const std::function<std::string(const std::optional<std::string>&)>& edit) {
    IgnoreFileSizeSignal size_limit_fails_writes;
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return errno == ENOENT && CreateFile(path, edit(std::nullopt));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > kMaxRewriteSize)
        return false;
    std::optional<std::string> old = ReadAll(fd.get(), static_cast<uint64_t>(st.st_size));
    if (!old) return false;
    const std::string bytes = edit(old);
    switch (ReplaceByRename(fd.get(), st, bytes)) {
        case Outcome::Done:
            return true;
        case Outcome::Failed:
            return false;
        case Outcome::WriteInPlace:
            break;
    }
    return WriteInPlace(fd.get(), *old, bytes);
}
