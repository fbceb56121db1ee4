// Making, naming and cleaning up our copies.
#include "platform/storage/posix/rewrite_copy_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

// Removes the copy `name` if a killed save left it: a regular file of our
// user's whose lock we can take, still under that name.
void RemoveIfStale(int folder, const char* name) {
    FileDescriptor copy(
        ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (copy.get() < 0 || ::fstat(copy.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || ::flock(copy.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    if (NamesFile(folder, name, st)) ::unlinkat(folder, name, 0);
}

// Errors of an unnamed copy that mean this system or file system makes
// none, so a named one is made instead.
bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

}  // namespace

void RemoveStaleCopies(int folder) {
    FileDescriptor listing = OpenFolder(folder);
    if (listing.get() < 0) return;
    DIR* directory = ::fdopendir(listing.get());
    if (!directory) return;
    listing.Release();
    while (const dirent* entry = ::readdir(directory))
        if (IsCopyName(entry->d_name)) RemoveIfStale(folder, entry->d_name);
    ::closedir(directory);
}

Copy::~Copy() {
    if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
}

bool Copy::Make(mode_t mode, bool unnamed) {
    if (unnamed) {
        fd_.Reset(::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (fd_.get() >= 0) return LockFile(fd_.get());
        if (!NoUnnamedFiles(errno)) return false;
    }
    return MakeNamed(mode);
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

bool Copy::Write(const std::string& bytes) {
    return WriteAllAt(fd_.get(), bytes, 0) && ::fsync(fd_.get()) == 0;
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
