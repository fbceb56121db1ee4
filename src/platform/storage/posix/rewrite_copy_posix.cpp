// Making, naming and cleaning up our copies.
#include "platform/storage/posix/rewrite_copy_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/storage/posix/rewrite_io_posix.h"
#include "platform/storage/posix/rewrite_place_posix.h"

namespace posix_storage {

namespace {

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

// The mark at the end of a copy for the file `target`: a NUL (where a
// value ends, should a kill leave it on the file) and a line no user's
// file ends in; in UTF-16 when the content is, so that it reads as one
// more line of it.
constexpr std::string_view kMarkEnd = "displaymode: copy of an unfinished save\n";

enum class Encoding { Bytes, Utf16Le, Utf16Be };

Encoding EncodingOf(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return Encoding::Utf16Le;
    if (bytes.starts_with("\xFE\xFF")) return Encoding::Utf16Be;
    return Encoding::Bytes;
}

std::string Mark(const std::string& target, Encoding encoding) {
    std::string mark(1, '\0');
    mark += target;
    mark += '\0';
    mark += kMarkEnd;
    if (encoding == Encoding::Bytes) return mark;
    std::string wide;
    for (char c : mark)
        if (encoding == Encoding::Utf16Le)
            wide += {c, '\0'};
        else
            wide += {'\0', c};
    return wide;
}

// The mark as 8-bit text, from the end of a copy in `encoding`.
std::string Narrowed(const std::string& tail, Encoding encoding) {
    if (encoding == Encoding::Bytes) return tail;
    std::string narrow;
    const size_t first = tail.size() % 2;  // the units end where the file does
    for (size_t at = first; at + 1 < tail.size(); at += 2) {
        const char low = tail[at + (encoding == Encoding::Utf16Le ? 0 : 1)];
        const char high = tail[at + (encoding == Encoding::Utf16Le ? 1 : 0)];
        narrow += high == '\0' ? low : '\x01';
    }
    return narrow;
}

// The file a copy of `size` bytes is for, read from its mark; nothing when
// it has none.
std::optional<std::string> MarkedFor(int fd, uint64_t size, uint64_t* mark_size) {
    const uint64_t tail_size = std::min<uint64_t>(size, 2 * (2 + 255 + kMarkEnd.size()));
    std::string tail(tail_size, '\0');
    const off_t from = static_cast<off_t>(size - tail_size);
    if (::pread(fd, tail.data(), tail.size(), from) != static_cast<ssize_t>(tail.size()))
        return std::nullopt;
    for (Encoding encoding : {Encoding::Bytes, Encoding::Utf16Le, Encoding::Utf16Be}) {
        const std::string narrow = Narrowed(tail, encoding);
        if (narrow.size() < kMarkEnd.size() + 3 || !std::string_view(narrow).ends_with(kMarkEnd))
            continue;
        const size_t end = narrow.size() - kMarkEnd.size() - 1;  // the NUL after the name
        if (narrow[end] != '\0') continue;
        const size_t begin = narrow.rfind('\0', end - 1);
        if (begin == std::string::npos || begin + 1 == end) continue;
        std::string target = narrow.substr(begin + 1, end - begin - 1);
        if (target.find('/') != std::string::npos) continue;
        *mark_size = Mark(target, encoding).size();
        return target;
    }
    return std::nullopt;
}

// A save of a new file killed after an empty file of ours took its name
// and before the copy replaced it: the empty file, made just after the
// copy was finished, is replaced by the copy. True when the copy is gone.
bool FinishNewFile(int folder, const char* name, int fd, const struct stat& st,
                   const std::string& target, uint64_t mark_size) {
    struct stat held;
    if (::fstatat(folder, target.c_str(), &held, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(held.st_mode))
        return false;
    const uint64_t content = static_cast<uint64_t>(st.st_size) - mark_size;
    if (SameFile(held, st)) {  // the copy took the name by a link: the mark and our name go
        if (::ftruncate(fd, static_cast<off_t>(content)) == 0) ::fdatasync(fd);
        ::unlinkat(folder, name, 0);
        return true;
    }
    // FAT keeps times to 2 seconds: the empty file is of the same moment.
    if (held.st_size != 0 || held.st_nlink != 1 || held.st_mtime > st.st_mtime + 4 ||
        held.st_mtime < st.st_mtime - 4)
        return false;
    if (::renameat(folder, name, folder, target.c_str()) != 0) return false;
    if (::ftruncate(fd, static_cast<off_t>(content)) == 0) ::fdatasync(fd);
    SyncFolder(folder);
    return true;
}

// Settles the copy `name` if a killed save left it: a regular file (ours:
// empty, or with our mark), of our user's (root's saves leave copies owned
// by the file's owner), whose lock we can take, still under that name.
void SettleIfStale(int folder, const char* name) {
    FileDescriptor copy(
        ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (copy.get() < 0)
        copy.Reset(
            ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (copy.get() < 0 || ::fstat(copy.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_uid != ::geteuid() && ::geteuid() != 0) ||
        ::flock(copy.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    std::optional<std::string> target;
    uint64_t mark_size = 0;
    if (st.st_size != 0) {
        target = MarkedFor(copy.get(), static_cast<uint64_t>(st.st_size), &mark_size);
        if (!target) return;  // not ours: a file of the user's with a name like ours
    }
    if (!NamesFile(folder, name, st)) return;
    if (target && FinishNewFile(folder, name, copy.get(), st, *target, mark_size)) return;
    ::unlinkat(folder, name, 0);
}

// Errors of an unnamed copy that mean this system or file system makes
// none, so a named one is made instead.
bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

}  // namespace

bool SettleUnfinishedSave(const std::string& path) {
    std::optional<Place> place = FindPlace(path);
    struct stat before, after;
    if (!place ||
        ::fstatat(place->folder.get(), place->name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    RemoveStaleCopies(place->folder.get());
    return ::fstatat(place->folder.get(), place->name.c_str(), &after, AT_SYMLINK_NOFOLLOW) == 0 &&
           !SameFile(before, after);
}

std::optional<std::string> WithoutMark(const std::string& bytes, const std::string& name) {
    // Only at the end, where a killed save leaves it: the same bytes
    // elsewhere are the user's own.
    const std::string mark = Mark(name, EncodingOf(bytes));
    if (!std::string_view(bytes).ends_with(mark)) return std::nullopt;
    return bytes.substr(0, bytes.size() - mark.size());
}

void RemoveStaleCopies(int folder) {
    FileDescriptor listing = OpenFolder(folder);
    if (listing.get() < 0) return;
    DIR* directory = ::fdopendir(listing.get());
    if (!directory) return;
    listing.Release();
    while (const dirent* entry = ::readdir(directory))
        if (IsCopyName(entry->d_name)) SettleIfStale(folder, entry->d_name);
    ::closedir(directory);
}

Copy::~Copy() {
    if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
}

bool Copy::Make(mode_t mode, bool unnamed) {
    if (unnamed) {
        if (MakeUnnamed(mode)) return true;
        if (fd_.get() >= 0 || !NoUnnamedFiles(errno)) return false;
    }
    return MakeNamed(mode);
}

bool Copy::MakeUnnamed(mode_t mode) {
    fd_.Reset(::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    return fd_.get() >= 0 && LockFile(fd_.get());
}

bool Copy::MakeNamed(mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = NewCopyName();
        fd_.Reset(::openat(folder_, name.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd_.get() < 0 && errno == EEXIST) continue;
        if (fd_.get() < 0) return false;
        name_ = name;
        // Another save may have taken it for a leftover before the lock
        // was ours: then the name is gone, and we start again.
        struct stat st;
        if (!LockFile(fd_.get()) || ::fstat(fd_.get(), &st) != 0) return false;
        if (NamesFile(folder_, name.c_str(), st)) return true;
        name_.clear();
    }
    errno = EEXIST;
    return false;
}

bool Copy::Write(const std::string& bytes, const std::string& target) {
    // The content and the mark in one write, from the start to the end
    // (FAT through fusefat loses writes that go back over what it holds):
    // a kill leaves the copy empty or marked, short of a write cut short.
    size_ = bytes.size();
    const std::string mark = Mark(target, EncodingOf(bytes));
    mark_size_ = mark.size();
    size_t done = 0;
    while (done < bytes.size() + mark.size()) {
        iovec pieces[2];
        int count = 0;
        if (done < bytes.size())
            pieces[count++] = {const_cast<char*>(bytes.data()) + done, bytes.size() - done};
        const size_t in_mark = done > bytes.size() ? done - bytes.size() : 0;
        pieces[count++] = {const_cast<char*>(mark.data()) + in_mark, mark.size() - in_mark};
        ssize_t n = ::pwritev(fd_.get(), pieces, count, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::fsync(fd_.get()) == 0;
}

bool Copy::Cut() {
    // Once the copy has the file's name, another program may append to it:
    // then the mark stays amid the file, and the next save takes it out. A
    // failed cut is tried once more before the mark is left at the end.
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat st;
        if (::fstat(fd_.get(), &st) != 0) continue;
        if (static_cast<uint64_t>(st.st_size) != size_ + mark_size_) return true;
        if (::ftruncate(fd_.get(), static_cast<off_t>(size_)) == 0 && ::fdatasync(fd_.get()) == 0)
            return true;
    }
    return false;
}

bool Copy::LinkAs(const std::string& name) {
    if (::linkat(fd_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    // Without the right to link from a descriptor: through /proc, which
    // allows it for an unnamed file.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_.get());
    return ::linkat(AT_FDCWD, self, folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool Copy::Name() {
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

}  // namespace posix_storage
