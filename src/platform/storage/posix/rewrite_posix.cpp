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

#include <cerrno>
#include <chrono>

#include "platform/layer/files.h"
#include "platform/storage/posix/file_descriptor_posix.h"
#include "platform/storage/posix/rewrite_by_copy_posix.h"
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

// Rewrites the file open as `fd` at `path` under its lock: by copy where a
// copy can be everything the file was, else in place.
Outcome RewriteOpenFile(int fd, const std::string& path, const Edit& edit, Deadline deadline) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !LockFile(fd, deadline))
        return Outcome::Failed;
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
    const std::string bytes = edit(old);
    if (place) {
        Outcome replaced = ReplaceByRename(fd, st, *place, bytes);
        if (replaced != Outcome::WriteInPlace) return replaced;
    }
    return WriteInPlace(fd, st, place ? place->folder.get() : -1, *old, bytes) ? Outcome::Done
                                                                               : Outcome::Failed;
}

// One try at the file now at `path`, or at making it when there is none.
Outcome RewriteOnce(const std::string& path, const Edit& edit, Deadline deadline) {
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() >= 0) return RewriteOpenFile(fd.get(), path, edit, deadline);
    return errno == ENOENT ? CreateFile(path, edit) : Outcome::Failed;
}

}  // namespace

}  // namespace posix_storage

bool RewriteFile(const std::string& path,
                 const std::function<std::string(const std::optional<std::string>&)>& edit) {
    using posix_storage::Outcome;
    posix_storage::IgnoreFileSizeSignal size_limit_fails_writes;
    // Saves of the same file by others may keep putting new files in its
    // place while we wait; each time, the new one is the file to change.
    const posix_storage::Deadline deadline = posix_storage::LockDeadline();
    while (std::chrono::steady_clock::now() <= deadline) {
        const Outcome outcome = posix_storage::RewriteOnce(path, edit, deadline);
        if (outcome != Outcome::Retry) return outcome == Outcome::Done;
    }
    return false;
}
