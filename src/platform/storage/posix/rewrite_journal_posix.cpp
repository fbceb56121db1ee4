// Writing, checking, rolling back and removing the journals of saves in
// place.
#include "platform/storage/posix/rewrite_journal_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "platform/layer/files.h"
#include "platform/storage/posix/file_descriptor_posix.h"
#include "platform/storage/posix/rewrite_io_posix.h"
#include "platform/storage/posix/rewrite_place_posix.h"

namespace posix_storage {

namespace {

// Journals: this prefix, then the file's inode in 16 hexadecimal digits.
constexpr std::string_view kJournalPrefix = ".~displaymode-journal.";
constexpr size_t kInodeDigits = 16;

// The journal's content: the mark, nine numbers (the file's identity, its
// old and new sizes, where the old bytes were), the old bytes, and a
// checksum of all that comes before it.
constexpr std::string_view kMark = "~displaymode journal v1\n";
constexpr size_t kNumbers = 9;
constexpr size_t kHeaderSize = kMark.size() + 8 * kNumbers;
constexpr size_t kChecksumSize = 8;

// What tells one file from every other: its device and inode, the file
// system's own id (which, unlike the device number, stays the same from
// one boot to the next) and the file's birth time (which tells a file from
// a later one given the same inode), where the file system keeps them.
struct Identity {
    uint64_t dev = 0, ino = 0, fsid = 0, born_seconds = 0, born_nanoseconds = 0;
};

Identity IdentityOf(int fd, const struct stat& st) {
    Identity id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    struct statfs fs;
    if (::fstatfs(fd, &fs) == 0) {
        static_assert(sizeof fs.f_fsid == sizeof id.fsid);
        std::memcpy(&id.fsid, &fs.f_fsid, sizeof id.fsid);
    }
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        id.born_seconds = static_cast<uint64_t>(sx.stx_btime.tv_sec);
        id.born_nanoseconds = sx.stx_btime.tv_nsec;
    }
    return id;
}

bool SameFileSystem(const Identity& a, const Identity& b) {
    return a.dev == b.dev || (a.fsid != 0 && a.fsid == b.fsid);
}

bool BornTogether(const Identity& a, const Identity& b) {
    const bool known =
        (a.born_seconds | a.born_nanoseconds) != 0 && (b.born_seconds | b.born_nanoseconds) != 0;
    return !known || (a.born_seconds == b.born_seconds && a.born_nanoseconds == b.born_nanoseconds);
}

// A checksum that a journal cut short or half written cannot match.
uint64_t Checksum(std::string_view bytes, uint64_t seed) {
    constexpr uint64_t kMultiplier = 0xff51afd7ed558ccdu;
    uint64_t sum = seed ^ (bytes.size() * 0x9E3779B97F4A7C15u);
    size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        sum = (sum ^ word) * kMultiplier;
        sum ^= sum >> 29;
    }
    for (; at < bytes.size(); ++at)
        sum = (sum ^ static_cast<unsigned char>(bytes[at])) * kMultiplier;
    return sum ^ (sum >> 32);
}

void PutNumber(std::string& out, uint64_t number) {
    for (int byte = 0; byte < 8; ++byte) out += static_cast<char>((number >> (8 * byte)) & 0xff);
}

uint64_t GetNumber(std::string_view in, size_t at) {
    uint64_t number = 0;
    for (int byte = 7; byte >= 0; --byte)
        number = number << 8 | static_cast<unsigned char>(in[at + static_cast<size_t>(byte)]);
    return number;
}

// What a journal says.
struct Record {
    Identity file;
    uint64_t old_size = 0, new_size = 0, offset = 0;
    std::string_view old_bytes;
};

std::string Header(const Identity& file, uint64_t old_size, uint64_t new_size, uint64_t offset,
                   uint64_t count) {
    std::string header(kMark);
    for (uint64_t number : {file.dev, file.ino, file.fsid, file.born_seconds, file.born_nanoseconds,
                            old_size, new_size, offset, count})
        PutNumber(header, number);
    return header;
}

enum class Kind {
    NotOurs,  // no journal, or a file of someone else's under the name
    Torn,     // a journal of ours that a kill cut short, before the file was touched
    Whole,
};

Kind Parse(std::string_view content, Record* record) {
    if (!content.starts_with(kMark))
        return !content.empty() && kMark.starts_with(content) ? Kind::Torn : Kind::NotOurs;
    if (content.size() < kHeaderSize + kChecksumSize) return Kind::Torn;
    const size_t at = kMark.size();
    Record r;
    r.file = {GetNumber(content, at), GetNumber(content, at + 8), GetNumber(content, at + 16),
              GetNumber(content, at + 24), GetNumber(content, at + 32)};
    r.old_size = GetNumber(content, at + 40);
    r.new_size = GetNumber(content, at + 48);
    r.offset = GetNumber(content, at + 56);
    const uint64_t count = GetNumber(content, at + 64);
    if (count != content.size() - kHeaderSize - kChecksumSize) return Kind::Torn;
    r.old_bytes = content.substr(kHeaderSize, count);
    const uint64_t sum = Checksum(r.old_bytes, Checksum(content.substr(0, kHeaderSize), 0));
    if (sum != GetNumber(content, content.size() - kChecksumSize)) return Kind::Torn;
    if (r.offset > r.old_size || count > r.old_size - r.offset) return Kind::NotOurs;
    *record = r;
    return Kind::Whole;
}

// A journal as found in a folder: its content, what it is, and what the
// name stood for when it was read (so that only that is removed).
struct Found {
    std::string content;
    struct stat st {};
    Kind kind = Kind::NotOurs;
    Record record;
    bool unreadable = false;  // a file under the name that we may not read
};

Found Read(int folder, const std::string& name) {
    Found found;
    FileDescriptor fd(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        found.unreadable = errno != ENOENT && errno != ELOOP;
        return found;
    }
    if (::fstat(fd.get(), &found.st) != 0 || !S_ISREG(found.st.st_mode) ||
        static_cast<uint64_t>(found.st.st_size) > kHeaderSize + kMaxRewriteSize + kChecksumSize)
        return found;
    found.content.resize(static_cast<size_t>(found.st.st_size));
    size_t done = 0;
    while (done < found.content.size()) {
        ssize_t n = ::pread(fd.get(), found.content.data() + done, found.content.size() - done,
                            static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            found.unreadable = true;
            return found;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    found.content.resize(done);
    // A journal made under its name where no unnamed file can be made, and
    // killed before its first write: empty, and ours.
    if (found.content.empty() && found.st.st_uid == ::geteuid())
        found.kind = Kind::Torn;
    else
        found.kind = Parse(found.content, &found.record);
    return found;
}

// Removes the journal found, if the name still stands for it.
bool RemoveFound(int folder, const std::string& name, const Found& found) {
    if (!NamesFile(folder, name.c_str(), found.st)) return true;
    if (::unlinkat(folder, name.c_str(), 0) != 0) return false;
    SyncFolder(folder);
    return true;
}

// Whether the file could be in a state that a save of this journal's left
// it in: its size between the old and the new one. Another size means the
// file was changed since, by other means, and is not ours to roll back.
bool LeftBySave(const Record& record, const struct stat& st) {
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    return size >= std::min(record.old_size, record.new_size) &&
           size <= std::max(record.old_size, record.new_size);
}

bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

// Gives the unnamed file `fd` the name `name` in `folder`; without the
// privilege to link from a descriptor, through /proc.
bool LinkUnnamed(int fd, int folder, const std::string& name) {
    if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, proc, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool IsJournalName(std::string_view name) {
    if (!name.starts_with(kJournalPrefix)) return false;
    name.remove_prefix(kJournalPrefix.size());
    return name.size() == kInodeDigits && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

std::string JournalName(const struct stat& st) {
    char digits[kInodeDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(st.st_ino));
    return std::string(kJournalPrefix) + digits;
}

bool JournalNamed(int folder, const struct stat& st) {
    struct stat journal;
    return ::fstatat(folder, JournalName(st).c_str(), &journal, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Journal::Write(int folder, int fd, const struct stat& st, const std::string& old, size_t begin,
                    size_t old_end, size_t new_size) {
    const std::string name = JournalName(st);
    // Unnamed until it is whole and synced, where the system allows: then
    // no kill leaves a part of it under its name.
    bool named = false;
    FileDescriptor journal(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (journal.get() < 0) {
        if (!NoUnnamedFiles(errno)) return false;
        named = true;
        journal.Reset(::openat(folder, name.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (journal.get() < 0) return false;
    }
    struct stat made;
    if (::fstat(journal.get(), &made) != 0) return false;
    folder_ = folder;
    if (named) {
        name_ = name;
        journal_ = made;
    }
    // Those who may write the file may roll it back; root's journal of
    // another user's file is that user's.
    ::fchmod(journal.get(), 0600 | (st.st_mode & 0066));
    if (::geteuid() == 0 && st.st_uid != 0) [[maybe_unused]]
        int ignored = ::fchown(journal.get(), st.st_uid, st.st_gid);

    const std::string header =
        Header(IdentityOf(fd, st), old.size(), new_size, begin, old_end - begin);
    const std::string_view bytes = std::string_view(old).substr(begin, old_end - begin);
    std::string checksum;
    PutNumber(checksum, Checksum(bytes, Checksum(header, 0)));
    const off_t after = static_cast<off_t>(header.size() + bytes.size());
    bool written = WriteAllAt(journal.get(), header, 0) &&
                   WriteAllAt(journal.get(), bytes, static_cast<off_t>(header.size())) &&
                   WriteAllAt(journal.get(), checksum, after) && ::fsync(journal.get()) == 0;
    if (written && !named) {
        written = LinkUnnamed(journal.get(), folder, name) && ::fstat(journal.get(), &made) == 0;
        if (written) {
            name_ = name;
            journal_ = made;
        }
    }
    if (!written) {
        const int error = errno;
        Remove();
        name_.clear();
        errno = error;
        return false;
    }
    // The journal's name lasts before the first byte of the file changes.
    SyncFolder(folder);
    return true;
}

bool Journal::Remove() {
    if (name_.empty() || !NamesFile(folder_, name_.c_str(), journal_)) return true;
    if (::unlinkat(folder_, name_.c_str(), 0) != 0) return false;
    name_.clear();
    SyncFolder(folder_);
    return true;
}

Recovery RollBack(int folder, int fd, const struct stat& st) {
    const std::string name = JournalName(st);
    const Found found = Read(folder, name);
    if (found.unreadable) return Recovery::Failed;  // it may hold what the file needs
    if (found.kind == Kind::NotOurs) return Recovery::None;
    if (found.kind == Kind::Torn)
        return RemoveFound(folder, name, found) ? Recovery::None : Recovery::Failed;
    const Record& record = found.record;
    const Identity file = IdentityOf(fd, st);
    if (record.file.ino != file.ino || !SameFileSystem(record.file, file))
        return Recovery::None;  // another file system's file of that inode: not ours to judge
    // The journal's file is gone and a new one has its inode; or the file
    // was changed since by other means. Either way nothing is rolled back.
    if (!BornTogether(record.file, file) || !LeftBySave(record, st))
        return RemoveFound(folder, name, found) ? Recovery::None : Recovery::Failed;
    const bool restored = WriteAllAt(fd, record.old_bytes, static_cast<off_t>(record.offset)) &&
                          ::ftruncate(fd, static_cast<off_t>(record.old_size)) == 0 &&
                          ::fdatasync(fd) == 0;
    if (!restored) return Recovery::Failed;
    return RemoveFound(folder, name, found) ? Recovery::RolledBack : Recovery::Failed;
}

std::optional<std::string> ContentBeforeJournal(int folder, int fd, const struct stat& st) {
    const Found found = Read(folder, JournalName(st));
    if (found.kind != Kind::Whole) return std::nullopt;
    const Record& record = found.record;
    const Identity file = IdentityOf(fd, st);
    if (record.file.ino != file.ino || !SameFileSystem(record.file, file) ||
        !BornTogether(record.file, file) || !LeftBySave(record, st))
        return std::nullopt;
    std::optional<std::string> now = ReadAll(fd, static_cast<uint64_t>(st.st_size));
    if (!now) return std::nullopt;
    // The bytes before the journal's are the file's own; from there on the
    // journal holds them all, unless the size stayed the same.
    std::string old = std::move(*now);
    old.resize(record.old_size);
    old.replace(record.offset, record.old_bytes.size(), record.old_bytes);
    return old;
}

void RemoveOrphanJournals(int folder, const struct stat& own) {
    FileDescriptor listing = OpenFolder(folder);
    if (listing.get() < 0) return;
    DIR* directory = ::fdopendir(listing.get());
    if (!directory) return;
    listing.Release();
    const std::string own_name = JournalName(own);
    std::vector<std::string> journals;
    while (const dirent* entry = ::readdir(directory))
        if (IsJournalName(entry->d_name) && entry->d_name != own_name)
            journals.emplace_back(entry->d_name);
    // Only when there are others' journals: the inodes that the folder's
    // names stand for (a file mounted on a name counts as that file).
    std::set<uint64_t> inodes;
    if (!journals.empty()) {
        ::rewinddir(directory);
        while (const dirent* entry = ::readdir(directory)) {
            struct stat named;
            if (!IsJournalName(entry->d_name) &&
                ::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0)
                inodes.insert(named.st_ino);
        }
    }
    ::closedir(directory);
    for (const std::string& name : journals) {
        const uint64_t inode = std::stoull(name.substr(kJournalPrefix.size()), nullptr, 16);
        if (inodes.count(inode) != 0)
            continue;  // its file is here: its own load or save rolls it back
        const Found found = Read(folder, name);
        if (found.kind != Kind::NotOurs) RemoveFound(folder, name, found);
    }
}

}  // namespace posix_storage
