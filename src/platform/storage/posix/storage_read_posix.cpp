// Reading a whole file on POSIX: it is streamed in pieces, and the holes of
// a sparse file are handed on as runs of zeros instead of being read. A
// file that a killed save in place left half written is first rolled back.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/layer/files.h"
#include "platform/storage/posix/file_descriptor_posix.h"
#include "platform/storage/posix/name_case_posix.h"
#include "platform/storage/posix/rewrite_copy_posix.h"
#include "platform/storage/posix/rewrite_io_posix.h"
#include "platform/storage/posix/rewrite_journal_posix.h"
#include "platform/storage/posix/rewrite_place_posix.h"

namespace {

using posix_storage::FileDescriptor;

// Only regular files: a pipe or a device could block or never end.
// O_NONBLOCK keeps the open itself from waiting on a pipe. A file is
// read under its name in another letter case as Windows would read it.
FileDescriptor OpenRegularFile(const std::string& found, struct stat* st, bool settle = true) {
    FileDescriptor fd(::open(found.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0 || ::fstat(fd.get(), st) != 0 || !S_ISREG(st->st_mode))
        return FileDescriptor();
    // An empty file may be the name a killed save of a new file held: its
    // copy then takes the name, whole, and that is the file read.
    if (settle && st->st_size == 0 && posix_storage::SettleUnfinishedSave(found))
        return OpenRegularFile(found, st, false);
    return fd;
}

// A save in place that was killed left a journal beside the file: under
// the file's lock (so that a live save finishes first), the file is rolled
// back to its old content. Where we may not write it, the old content is
// read through the journal instead, and given back.
std::optional<std::string> RecoverFromJournal(const std::string& found, int fd, struct stat* st) {
    using namespace posix_storage;
    std::optional<Place> place = FindPlace(found);
    if (!place || !JournalNamed(place->folder.get(), *st)) return std::nullopt;
    const bool locked = LockFile(fd);
    std::optional<std::string> old;
    FileDescriptor writable(::openat(place->folder.get(), place->name.c_str(),
                                     O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat same;
    const bool ours =
        locked && writable.get() >= 0 && ::fstat(writable.get(), &same) == 0 && SameFile(same, *st);
    if (!ours || RollBack(place->folder.get(), writable.get(), *st) == Recovery::Failed)
        old = ContentBeforeJournal(place->folder.get(), fd, *st);
    if (locked) ::flock(fd, LOCK_UN);
    ::fstat(fd, st);
    return old;
}

// Where a read stands in a file.
struct Position {
    int fd;
    bool sparse;          // holes are looked for, not read
    off_t offset = 0;     // the next byte to read
    off_t data_end = -1;  // where the stored run being read ends, when sparse
};

enum class Step { Read, Finished };

// Moves past the hole that starts at the read's offset, `zeros` getting its
// length, to the next stored run. Finished at a hole up to the end of the
// file, or when `zeros` stops the read.
Step SkipHole(Position& at, const std::function<bool(uint64_t)>& zeros) {
    off_t data = ::lseek(at.fd, at.offset, SEEK_DATA);
    if (data < 0 && errno == ENXIO) {  // a hole up to the end
        struct stat now;
        if (::fstat(at.fd, &now) == 0 && now.st_size > at.offset)
            zeros(static_cast<uint64_t>(now.st_size - at.offset));
        return Step::Finished;
    }
    if (data < 0) {
        at.sparse = false;  // the file system cannot tell
        return Step::Read;
    }
    if (data > at.offset && !zeros(static_cast<uint64_t>(data - at.offset))) return Step::Finished;
    at.offset = data;
    at.data_end = ::lseek(at.fd, at.offset, SEEK_HOLE);
    if (at.data_end <= at.offset) at.sparse = false;
    return Step::Read;
}

}  // namespace

bool ReadFileInPieces(const std::string& path, const std::function<bool(std::string_view)>& bytes,
                      const std::function<bool(uint64_t)>& zeros) {
    struct stat st;
    const std::string found = posix_names::FoundIgnoringCase(path);
    const FileDescriptor fd = OpenRegularFile(found, &st);
    if (fd.get() < 0) return false;
    if (std::optional<std::string> old = RecoverFromJournal(found, fd.get(), &st)) {
        for (size_t at = 0; at < old->size(); at += 256 * 1024)
            if (!bytes(std::string_view(*old).substr(at, 256 * 1024))) break;
        return true;
    }
    Position at{fd.get(), st.st_blocks * 512 < st.st_size};
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        if (at.sparse && at.offset >= at.data_end && SkipHole(at, zeros) == Step::Finished)
            return true;
        size_t want = buffer.size();
        if (at.sparse) want = std::min<size_t>(want, static_cast<size_t>(at.data_end - at.offset));
        ssize_t n = ::pread(at.fd, buffer.data(), want, at.offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        at.offset += n;
        if (!bytes(std::string_view(buffer.data(), static_cast<size_t>(n)))) return true;
    }
}
