// Writing the new content over the old: the room it needs is made sure of
// before the first byte changes, and a failed write is undone.
#include "platform/storage/posix/rewrite_in_place_posix.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "platform/storage/posix/rewrite_io_posix.h"

namespace posix_storage {

namespace {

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
void PutBack(int fd, const std::string& old, size_t begin) {
    WriteAllAt(fd, std::string_view(old).substr(begin), static_cast<off_t>(begin));
    [[maybe_unused]] int ignored = ::ftruncate(fd, static_cast<off_t>(old.size()));
    ::fdatasync(fd);
}

}  // namespace

bool WriteInPlace(int fd, const std::string& old, const std::string& bytes) {
    const Span changed = Changed(old, bytes);
    if (changed.begin == changed.end && old.size() == bytes.size()) return true;  // nothing changes
    if (!RoomFor(fd, old.size(), bytes.size(), changed.end - changed.begin)) return false;

    size_t written = 0;
    bool done =
        WriteAllAt(fd, std::string_view(bytes).substr(changed.begin, changed.end - changed.begin),
                   static_cast<off_t>(changed.begin), &written) &&
        (bytes.size() >= old.size() || ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0) &&
        ::fdatasync(fd) == 0;
    if (done) return true;
    if (written > 0 || bytes.size() != old.size()) PutBack(fd, old, changed.begin);
    return false;
}

}  // namespace posix_storage
