// Writing the new content over the old: the room it needs is made sure of
// and the old bytes are kept in a journal before the first byte changes,
// and a failed write is undone.
#include "platform/storage/posix/rewrite_in_place_posix.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "platform/storage/posix/rewrite_io_posix.h"
#include "platform/storage/posix/rewrite_journal_posix.h"
#include "platform/storage/posix/rewrite_place_posix.h"

namespace posix_storage {

namespace {

// A folder marked append-only or immutable: a journal made there could
// never be removed, and would roll every later save back.
bool FolderRefusesRemovals(int folder) {
    FileDescriptor directory = OpenFolder(folder);
    int flags = 0;
    return directory.get() < 0 || (::ioctl(directory.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
                                   (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0);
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

// The bytes to write: from the first that differs to the last that does
// when the size stays, else to the new end.
struct Span {
    size_t begin;
    size_t end;
};

Span Changed(const std::string& old, const std::string& bytes) {
    const size_t common = std::min(old.size(), bytes.size());
    size_t begin = 0;
    while (begin < common && old[begin] == bytes[begin]) ++begin;
    size_t end = bytes.size();
    if (old.size() == bytes.size())
        while (end > begin && old[end - 1] == bytes[end - 1]) --end;
    return {begin, end};
}

// Puts the old bytes back from `begin` on, so that the failure reported is
// the truth.
bool PutBack(int fd, const std::string& old, size_t begin) {
    return WriteAllAt(fd, std::string_view(old).substr(begin), static_cast<off_t>(begin)) &&
           ::ftruncate(fd, static_cast<off_t>(old.size())) == 0 && ::fdatasync(fd) == 0;
}

// Whether a kill cannot tear the change without a journal: one write
// within one page, which the kernel copies whole or not at all, and no cut
// after it.
bool KillCannotTear(const Span& changed, size_t old_size, size_t new_size) {
    if (new_size < old_size) return false;
    const long page = ::sysconf(_SC_PAGESIZE);
    const size_t size = page > 0 ? static_cast<size_t>(page) : 4096;
    return changed.begin / size == (changed.end - 1) / size;
}

}  // namespace

bool WriteInPlace(int fd, const struct stat& st, int folder, const std::string& old,
                  const std::string& bytes) {
    const Span changed = Changed(old, bytes);
    if (changed.begin == changed.end && old.size() == bytes.size()) return true;  // nothing changes
    if (!RoomFor(fd, old.size(), bytes.size(), changed.end - changed.begin)) return false;

    // The old bytes that the write and the cut replace, kept first.
    const size_t old_end = old.size() == bytes.size() ? changed.end : old.size();
    Journal journal;
    const bool kept = folder >= 0 && !FolderRefusesRemovals(folder) &&
                      journal.Write(folder, fd, st, old, changed.begin, old_end, bytes.size());
    if (!kept && !KillCannotTear(changed, old.size(), bytes.size())) return false;

    size_t written = 0;
    bool done =
        WriteAllAt(fd, std::string_view(bytes).substr(changed.begin, changed.end - changed.begin),
                   static_cast<off_t>(changed.begin), &written) &&
        (bytes.size() >= old.size() || ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0) &&
        ::fdatasync(fd) == 0;
    // Once the journal is gone, the next load keeps the new content.
    if (done && journal.Remove()) return true;
    // The journal stays when the old bytes cannot be put back: the next
    // load or save rolls the file back from it.
    if ((written == 0 && bytes.size() == old.size()) || PutBack(fd, old, changed.begin))
        journal.Remove();
    return false;
}

}  // namespace posix_storage
