// Rewriting a whole file on POSIX. A rewrite opens the path through the
// kernel (so that its checks on links in shared folders apply), takes an
// exclusive lock on the file for the whole read-change-write (so that saves
// of the same file run one after the other and none is lost), and then
// either replaces the file by renaming a finished copy over it or writes it
// in place. A file that does not exist yet is made by copy. A journal that
// a killed save in place left is rolled back first.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/layer/files.h"
#include "platform/storage/posix/file_descriptor_posix.h"
#include "platform/storage/posix/rewrite_by_copy_posix.h"
#include "platform/storage/posix/rewrite_copy_posix.h"
#include "platform/storage/posix/rewrite_in_place_posix.h"
#include "platform/storage/posix/rewrite_io_posix.h"
#include "platform/storage/posix/rewrite_journal_posix.h"
#include "platform/storage/posix/rewrite_place_posix.h"

namespace posix_storage {

namespace {

using Edit = std::function<std::string(const std::optional<std::string>&)>;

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

// Whether the file open as `fd` holds exactly `bytes`, read back from the
// file system itself rather than from what the system keeps of our write
// (synced, so dropped): some (FAT through fusefat) report a write done
// that went elsewhere in the file.
bool Holds(int fd, const std::string& bytes) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    struct stat st;
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != bytes.size()) return false;
    std::optional<std::string> now = ReadAll(fd, bytes.size());
    return now && *now == bytes;
}

// Writes all of `bytes` over the file, cuts it there, and reads it back.
bool WriteWhole(int fd, const std::string& bytes) {
    return WriteAllAt(fd, bytes, 0) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
           ::fdatasync(fd) == 0 && Holds(fd, bytes);
}

// FAT through fusefat takes only writes that go past what a file holds: a
// write over its bytes is reported done and lost (or lands elsewhere), so
// no file there is written in place.
bool LosesOverwrites(int fd) {
    struct statfs fs;
    struct stat st;
    constexpr long kFuse = 0x65735546;
    if (::fstatfs(fd, &fs) != 0 || fs.f_type != kFuse || ::fstat(fd, &st) != 0) return false;
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string device =
        std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        fields >> id >> parent >> numbers;
        const size_t separator = line.find(" - ");
        if (numbers == device && separator != std::string::npos)
            return line.compare(separator + 3, 13, "fuse.fusefat ") == 0;
    }
    return false;
}

// Writes in place and reads the file back: done only when it holds the new
// content, failed only when it holds the old. A file that holds neither
// (a write the file system misplaced) is written whole again, with the new
// content, else with the old.
bool WriteInPlaceChecked(int fd, const struct stat& st, int folder, const std::string& old,
                         const std::string& bytes) {
    if (LosesOverwrites(fd)) return false;
    const bool written = WriteInPlace(fd, st, folder, old, bytes);
    if (Holds(fd, written ? bytes : old)) return written;
    if (Holds(fd, written ? old : bytes)) return !written;
    if (WriteWhole(fd, bytes)) return true;
    WriteWhole(fd, old);
    return false;
}

// Rewrites the file open as `fd` at `path` under its lock: by copy where a
// copy can be everything the file was, else in place.
Outcome RewriteOpenFile(int fd, const std::string& path, const Edit& edit) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !LockFile(fd)) return Outcome::Failed;
    // While we waited for the lock, another save may have put a new file
    // in this one's place: that one is the file to change.
    std::optional<Place> place = FindPlace(path);
    if (place && !NamesFile(place->folder.get(), place->name.c_str(), st)) return Outcome::Retry;
    // A save in place that was killed left its journal: the file gets its
    // old content back first, whole.
    if (place) {
        if (RollBack(place->folder.get(), fd, st) == Recovery::Failed) return Outcome::Failed;
        RemoveOrphanJournals(place->folder.get(), st);
    }
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) > kMaxRewriteSize)
        return Outcome::Failed;
    std::optional<std::string> old = ReadAll(fd, static_cast<uint64_t>(st.st_size));
    if (!old) return Outcome::Failed;
    // A new file whose save was killed before it cut its copy's mark off.
    std::optional<std::string> unmarked = place ? WithoutMark(*old, place->name) : std::nullopt;
    const std::string bytes = edit(unmarked ? unmarked : old);
    if (place) {
        Outcome replaced = ReplaceByRename(fd, st, *place, old->size(), bytes);
        if (replaced != Outcome::WriteInPlace) return replaced;
    }
    return WriteInPlaceChecked(fd, st, place ? place->folder.get() : -1, *old, bytes)
               ? Outcome::Done
               : Outcome::Failed;
}

// One try at the file now at `path`, or at making it when there is none.
Outcome RewriteOnce(const std::string& path, const Edit& edit) {
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() >= 0) return RewriteOpenFile(fd.get(), path, edit);
    return errno == ENOENT ? CreateFile(path, edit) : Outcome::Failed;
}

// A try is made again only when another save (or a program writing to the
// file) changed it meanwhile, so each retry follows someone's progress;
// this bounds a loop that would never settle all the same.
constexpr int kMaxTries = 100000;

}  // namespace

}  // namespace posix_storage

bool RewriteFile(const std::string& path,
                 const std::function<std::string(const std::optional<std::string>&)>& edit) {
    using posix_storage::Outcome;
    posix_storage::IgnoreFileSizeSignal size_limit_fails_writes;
    // Saves of the same file by others may keep putting new files in its
    // place while we wait; each time, the new one is the file to change,
    // and each wait for its lock has a deadline of its own.
    for (int tries = 0; tries < posix_storage::kMaxTries; ++tries) {
        const Outcome outcome = posix_storage::RewriteOnce(path, edit);
        if (outcome != Outcome::Retry) return outcome == Outcome::Done;
    }
    return false;
}
