// Whole-file storage on POSIX. Reading streams the file and skips the holes
// of sparse files. A rewrite opens the path through the kernel (so that its
// checks on links in shared folders apply), takes an exclusive lock on the
// file for the whole read-change-write (so that saves of the same file run
// one after the other and none is lost), and then either replaces the file
// by renaming a finished copy over it or writes it in place.
//
// The rename is done only when the copy can be everything the file was:
// one link, the same owner and group, mode, extended attributes (the ACL is
// one) and file flags, in a folder where a rename may happen. Every step
// goes through the folder held open, relative to it, so that swapping the
// folder for a link while a save runs cannot steer the copy elsewhere.
//
// Our copies have names no user file plausibly has and carry a lock while
// they live; a save removes only copies whose lock it can take (left by a
// killed save), whatever process or container made them.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <utility>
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
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        Reset(std::exchange(other.fd_, -1));
        return *this;
    }
    int get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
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

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes all of `bytes` at `offset`; `written` counts what reached the file.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset, size_t* written = nullptr) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                             offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (written) *written = done;
    return done == bytes.size();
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

// Waits for an exclusive lock: another save of ours holds one for a few
// milliseconds, so a lock held for long is another program's, and the save
// is refused rather than left hanging. A file system without locks (some
// network and FUSE ones) is written without.
using Deadline = std::chrono::steady_clock::time_point;

Deadline LockDeadline() {
    return std::chrono::steady_clock::now() + std::chrono::seconds(10);
}

bool LockFile(int fd, Deadline deadline = LockDeadline()) {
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

// The folder that holds a path's file, held open, and the file's name in it.
struct Place {
    FileDescriptor folder;
    std::string name;
};

// Follows symbolic links at the end of `path` as the kernel does, refusing
// one that another user planted in a shared sticky folder (as /tmp is), so
// that a file created through a link lands where open() would put it.
std::optional<Place> FindPlace(const std::string& path) {
    std::string folder_path = DirectoryOf(path);
    std::string name = NameOf(path);
    FileDescriptor base;
    for (int hops = 0; hops <= 40; ++hops) {
        if (name.empty() || name == "." || name == "..") return std::nullopt;
        FileDescriptor folder(::openat(base.get() < 0 ? AT_FDCWD : base.get(), folder_path.c_str(),
                                       O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0) return std::nullopt;
        struct stat link;
        if (::fstatat(folder.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(link.st_mode))
            return Place{std::move(folder), name};
        struct stat shared;
        if (::fstat(folder.get(), &shared) != 0) return std::nullopt;
        if ((shared.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
            link.st_uid != shared.st_uid && link.st_uid != ::geteuid())
            return std::nullopt;
        std::string target(4096, '\0');
        ssize_t length = ::readlinkat(folder.get(), name.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<size_t>(length) == target.size()) return std::nullopt;
        target.resize(static_cast<size_t>(length));
        folder_path = DirectoryOf(target);
        name = NameOf(target);
        base = std::move(folder);  // a relative target starts from the link's folder
    }
    return std::nullopt;
}

// The folder opened for reading, for listing, flags and syncing.
FileDescriptor OpenFolder(int folder) {
    return FileDescriptor(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void SyncFolder(int folder) {
    FileDescriptor directory = OpenFolder(folder);
    if (directory.get() >= 0) ::fsync(directory.get());
}

// A folder marked append-only or immutable takes new names but lets none
// be replaced or removed: a copy made there would stay.
bool FolderRefusesRenames(int folder) {
    FileDescriptor directory = OpenFolder(folder);
    int flags = 0;
    return directory.get() >= 0 && ::ioctl(directory.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// Our copies: this prefix, then 16 random hexadecimal digits.
constexpr std::string_view kCopyPrefix = ".~displaymode-unfinished-save.";
constexpr size_t kCopyDigits = 16;

bool IsCopyName(std::string_view name) {
    if (!name.starts_with(kCopyPrefix)) return false;
    name.remove_prefix(kCopyPrefix.size());
    return name.size() == kCopyDigits && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string NewCopyName() {
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != sizeof random)
        random =
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
                0x9E3779B97F4A7C15u ^
            static_cast<uint64_t>(::getpid());
    char digits[kCopyDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random));
    return std::string(kCopyPrefix) + digits;
}

// Removes the copies that killed saves left in the folder: only ours by
// name, our user's, and only those whose lock we can take, which no live
// save holds, in whatever process, container or machine it runs.
void RemoveStaleCopies(int folder) {
    FileDescriptor listing = OpenFolder(folder);
    if (listing.get() < 0) return;
    DIR* directory = ::fdopendir(listing.get());
    if (!directory) return;
    listing.Release();
    while (const dirent* entry = ::readdir(directory)) {
        if (!IsCopyName(entry->d_name)) continue;
        FileDescriptor copy(::openat(folder, entry->d_name,
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat st, named;
        if (copy.get() < 0 || ::fstat(copy.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || ::flock(copy.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(st, named))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(directory);
}

// A copy of the new content in the folder, locked from the moment anyone
// can see it. Removed when dropped, unless it took the file's place.
class Copy {
public:
    explicit Copy(int folder) : folder_(folder) {}
    ~Copy() {
        if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    // Makes the copy, unnamed when the system allows (so that a kill leaves
    // nothing), else under a name of ours; `mode` as open(O_CREAT) takes it.
    bool Make(mode_t mode, bool unnamed) {
        if (unnamed) {
            fd_.Reset(::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
            if (fd_.get() >= 0) return LockFile(fd_.get());
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
                return false;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = NewCopyName();
            fd_.Reset(::openat(folder_, name.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (fd_.get() < 0 && errno == EEXIST) continue;
            if (fd_.get() < 0) return false;
            name_ = name;
            // Another save may have taken it for a leftover before the lock
            // was ours: then the name is gone, and we start again.
            struct stat st, named;
            if (!LockFile(fd_.get()) || ::fstat(fd_.get(), &st) != 0) return false;
            if (::fstatat(folder_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                SameFile(st, named))
                return true;
            name_.clear();
        }
        errno = EEXIST;
        return false;
    }

    bool Write(const std::string& bytes) {
        return WriteAllAt(fd_.get(), bytes, 0) && ::fsync(fd_.get()) == 0;
    }

    // Gives an unnamed copy a name of ours; false with errno when links
    // cannot be made from a descriptor here.
    bool Name() {
        if (!name_.empty()) return true;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = NewCopyName();
            if (::linkat(fd_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0) {
                name_ = name;
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    bool named() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    int fd() const { return fd_.get(); }
    // The copy has taken its place: it is no longer ours to remove.
    void Keep() { name_.clear(); }

private:
    int folder_;
    FileDescriptor fd_;
    std::string name_;
};

bool Absent(int error) {
    return error == ENOTSUP || error == ENOSYS || error == ENODATA;
}

std::vector<std::string> AttributeNames(int fd) {
    std::vector<std::string> names;
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size <= 0) return names;
    std::string list(static_cast<size_t>(size), '\0');
    size = ::flistxattr(fd, list.data(), list.size());
    if (size <= 0) return names;
    for (size_t at = 0; at < static_cast<size_t>(size);) {
        names.emplace_back(list.c_str() + at);
        at += names.back().size() + 1;
    }
    return names;
}

std::optional<std::string> Attribute(int fd, const std::string& name) {
    ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string value(static_cast<size_t>(size), '\0');
    size = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (size < 0) return std::nullopt;
    value.resize(static_cast<size_t>(size));
    return value;
}

// Attributes that some file systems keep but do not list: NTFS's own
// (hidden, system, archive) through ntfs-3g.
constexpr const char* kUnlistedAttributes[] = {"system.ntfs_attrib_be"};

// The file flags (chattr) that a user sets and a copy can take.
constexpr int kCopiedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                             FS_NOATIME_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL |
                             FS_PROJINHERIT_FL | FS_JOURNAL_DATA_FL;

// Gives the (still empty) copy everything the file carries besides its
// bytes: owner and group, extended attributes (the ACL among them), file
// flags and mode. False when any of it cannot be given.
bool CopyAttributes(int from, const struct stat& st, int to) {
    struct stat copy;
    if (::fstat(to, &copy) != 0) return false;
    if ((copy.st_uid != st.st_uid || copy.st_gid != st.st_gid) &&
        ::fchown(to, st.st_uid, st.st_gid) != 0)
        return false;

    std::vector<std::string> names = AttributeNames(from);
    for (const char* unlisted : kUnlistedAttributes)
        if (std::find(names.begin(), names.end(), unlisted) == names.end() &&
            Attribute(from, unlisted))
            names.emplace_back(unlisted);
    for (const std::string& name : AttributeNames(to))  // inherited from the folder
        if (std::find(names.begin(), names.end(), name) == names.end() &&
            ::fremovexattr(to, name.c_str()) != 0 && !Absent(errno))
            return false;
    for (const std::string& name : names) {
        std::optional<std::string> value = Attribute(from, name);
        if (!value) {
            if (Absent(errno)) continue;  // gone meanwhile
            return false;
        }
        if (Attribute(to, name) == value) continue;
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) return false;
    }

    int flags = 0, copy_flags = 0;
    if (::ioctl(from, FS_IOC_GETFLAGS, &flags) == 0 &&
        ::ioctl(to, FS_IOC_GETFLAGS, &copy_flags) == 0 &&
        (flags & kCopiedFlags) != (copy_flags & kCopiedFlags)) {
        int wanted = (copy_flags & ~kCopiedFlags) | (flags & kCopiedFlags);
        if (::ioctl(to, FS_IOC_SETFLAGS, &wanted) != 0) return false;
    }

    // A file system without modes (FAT) gives both files the same one.
    const mode_t mode = st.st_mode & 07777;
    return ::fchmod(to, mode) == 0 || (::fstat(to, &copy) == 0 && (copy.st_mode & 07777) == mode);
}

// Failures that writing in place may still get round: the folder closed to
// us, no room for a second copy, links or renames that this file system or
// this mount does not allow.
bool InPlaceMayDo(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC ||
           error == EDQUOT || error == EBUSY || error == EXDEV || error == EMLINK ||
           error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

enum class Outcome { Done, WriteInPlace, Failed, Retry };

// A finished copy of `bytes`, named in the folder. `from` gives the
// attributes to keep, or none for a new file.
Outcome MakeNamedCopy(Copy& copy, const std::string& bytes, int from, const struct stat* st) {
    const mode_t mode = from >= 0 ? 0600 : 0666;  // a new file's mode comes from umask and ACL
    bool unnamed = true;
    for (;;) {
        if (!copy.Make(mode, unnamed))
            return InPlaceMayDo(errno) ? Outcome::WriteInPlace : Outcome::Failed;
        if (from >= 0 && !CopyAttributes(from, *st, copy.fd())) return Outcome::WriteInPlace;
        if (!copy.Write(bytes))
            return errno == ENOSPC || errno == EDQUOT ? Outcome::WriteInPlace : Outcome::Failed;
        if (copy.Name()) return Outcome::Done;
        if (!unnamed || copy.named()) return Outcome::Failed;
        unnamed = false;  // no links from a descriptor here: a named copy from the start
    }
}

// Replaces the file by renaming a finished copy over it.
Outcome ReplaceByRename(int fd, const struct stat& st, const Place& place,
                        const std::string& bytes) {
    if (st.st_nlink != 1) return Outcome::WriteInPlace;
    if (st.st_uid != ::geteuid() && ::geteuid() != 0) return Outcome::WriteInPlace;
    const int folder = place.folder.get();
    if (FolderRefusesRenames(folder)) return Outcome::WriteInPlace;
    Copy copy(folder);
    Outcome made = MakeNamedCopy(copy, bytes, fd, &st);
    if (made != Outcome::Done) return made;
    RemoveStaleCopies(folder);
    struct stat named;
    if (::fstatat(folder, place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(named, st))
        return Outcome::Retry;  // someone else put another file there meanwhile
    if (::renameat(folder, copy.name().c_str(), folder, place.name.c_str()) != 0)
        return InPlaceMayDo(errno) ? Outcome::WriteInPlace : Outcome::Failed;
    copy.Keep();
    SyncFolder(folder);  // the data is in place; this makes the rename last
    return Outcome::Done;
}

// Copy-on-write file systems need new blocks even to overwrite old bytes.
bool CopiesOnWrite(int fd) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    constexpr long kBtrfs = 0x9123683E, kBcachefs = 0xca451a4e, kZfs = 0x2fc12fc1;
    return fs.f_type == kBtrfs || fs.f_type == kBcachefs || fs.f_type == kZfs;
}

// Whether the new content can be written before the first byte changes:
// the file-size limit, the room for growth (reserved past the end, which
// leaves the file's size as it is), and on copy-on-write file systems the
// free space for the rewritten blocks.
bool RoomFor(int fd, uint64_t old_size, uint64_t new_size, uint64_t changed) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        new_size > limit.rlim_cur)
        return false;
    if (new_size > old_size) {
        int error = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(old_size),
                                static_cast<off_t>(new_size - old_size));
        if (error != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return false;
    }
    if (CopiesOnWrite(fd)) {
        struct statvfs vfs;
        constexpr uint64_t kMargin = 1 << 20;  // for the metadata the rewrite touches
        if (::fstatvfs(fd, &vfs) != 0 ||
            uint64_t{vfs.f_bavail} * vfs.f_frsize < 2 * (changed + 4096) + kMargin)
            return false;
    }
    return true;
}

// Writes the new content over the old in the same file, changing only the
// bytes that differ, in one write. A kill leaves the old or the new bytes
// when that write stays within one page and the file does not shrink; a
// failed write is undone. True only when the file holds the new content.
bool WriteInPlace(int fd, const std::string& old, const std::string& bytes) {
    const size_t common = std::min(old.size(), bytes.size());
    size_t begin = 0;
    while (begin < common && old[begin] == bytes[begin]) ++begin;
    size_t end = bytes.size();
    if (old.size() == bytes.size())
        while (end > begin && old[end - 1] == bytes[end - 1]) --end;
    if (begin == end && old.size() == bytes.size()) return true;  // nothing changes
    if (!RoomFor(fd, old.size(), bytes.size(), end - begin)) return false;

    size_t written = 0;
    bool done =
        WriteAllAt(fd, std::string_view(bytes).substr(begin, end - begin),
                   static_cast<off_t>(begin), &written) &&
        (bytes.size() >= old.size() || ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0) &&
        ::fdatasync(fd) == 0;
    if (done) return true;
    // Put the old bytes back, so that the failure reported is the truth.
    if (written > 0 || bytes.size() != old.size()) {
        WriteAllAt(fd, std::string_view(old).substr(begin), static_cast<off_t>(begin));
        [[maybe_unused]] int ignored = ::ftruncate(fd, static_cast<off_t>(old.size()));
        ::fdatasync(fd);
    }
    return false;
}

// Names a finished copy where no file is, and only if none has come
// meanwhile: a rename that refuses to replace, else a link; where neither
// exists (FAT through FUSE), an empty file of ours made first, then replaced.
Outcome NameNewFile(Copy& copy, const Place& place) {
    const int folder = place.folder.get();
    const char* name = place.name.c_str();
    if (::renameat2(folder, copy.name().c_str(), folder, name, RENAME_NOREPLACE) == 0) {
        copy.Keep();
        return Outcome::Done;
    }
    if (errno == EEXIST) return Outcome::Retry;
    if (::linkat(folder, copy.name().c_str(), folder, name, 0) == 0) return Outcome::Done;
    if (errno == EEXIST) return Outcome::Retry;
    FileDescriptor held(
        ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (held.get() < 0) return errno == EEXIST ? Outcome::Retry : Outcome::Failed;
    struct stat ours;
    ::fstat(held.get(), &ours);
    if (::renameat(folder, copy.name().c_str(), folder, name) == 0) {
        copy.Keep();
        return Outcome::Done;
    }
    struct stat named;
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, ours))
        ::unlinkat(folder, name, 0);
    return Outcome::Failed;
}

// A file where there was none: a finished copy takes the name, whole.
Outcome CreateFile(const std::string& path,
                   const std::function<std::string(const std::optional<std::string>&)>& edit) {
    std::optional<Place> place = FindPlace(path);
    if (!place) return Outcome::Failed;
    struct stat st;
    if (::fstatat(place->folder.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return Outcome::Retry;  // made meanwhile
    const int folder = place->folder.get();
    Copy copy(folder);
    const std::string bytes = edit(std::nullopt);
    if (MakeNamedCopy(copy, bytes, -1, nullptr) != Outcome::Done) return Outcome::Failed;
    RemoveStaleCopies(folder);
    Outcome named = NameNewFile(copy, *place);
    if (named == Outcome::Done) SyncFolder(folder);
    return named;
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
    // Saves of the same file by others may keep putting new files in its
    // place while we wait; each time, the new one is the file to change.
    const Deadline deadline = LockDeadline();
    while (std::chrono::steady_clock::now() <= deadline) {
        FileDescriptor fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (fd.get() < 0) {
            if (errno != ENOENT) return false;
            Outcome created = CreateFile(path, edit);
            if (created == Outcome::Retry) continue;
            return created == Outcome::Done;
        }
        struct stat st;
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !LockFile(fd.get(), deadline))
            return false;
        // While we waited for the lock, another save may have put a new file
        // in this one's place: that one is the file to change.
        std::optional<Place> place = FindPlace(path);
        struct stat named;
        if (place && (::fstatat(place->folder.get(), place->name.c_str(), &named,
                                AT_SYMLINK_NOFOLLOW) != 0 ||
                      !SameFile(named, st)))
            continue;
        if (::fstat(fd.get(), &st) != 0 || static_cast<uint64_t>(st.st_size) > kMaxRewriteSize)
            return false;
        std::optional<std::string> old = ReadAll(fd.get(), static_cast<uint64_t>(st.st_size));
        if (!old) return false;
        const std::string bytes = edit(old);
        if (place) {
            switch (ReplaceByRename(fd.get(), st, *place, bytes)) {
                case Outcome::Done:
                    return true;
                case Outcome::Failed:
                    return false;
                case Outcome::Retry:
                    continue;
                case Outcome::WriteInPlace:
                    break;
            }
        }
        return WriteInPlace(fd.get(), *old, bytes);
    }
    return false;
}
