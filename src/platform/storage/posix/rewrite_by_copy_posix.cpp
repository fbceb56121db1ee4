// The steps of a rewrite by copy: the copy made and finished, then renamed
// over the file, or for a new file given its name without replacing one
// that has come meanwhile.
#include "platform/storage/posix/rewrite_by_copy_posix.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/storage/posix/rewrite_attributes_posix.h"
#include "platform/storage/posix/rewrite_copy_posix.h"
#include "platform/storage/posix/rewrite_io_posix.h"

namespace posix_storage {

namespace {

// A folder marked append-only or immutable takes new names but lets none
// be replaced or removed: a copy made there would stay.
bool FolderRefusesRenames(int folder) {
    FileDescriptor directory = OpenFolder(folder);
    int flags = 0;
    return directory.get() >= 0 && ::ioctl(directory.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// Failures that writing in place may still get round: the folder closed to
// us, no room for a second copy, links or renames that this file system or
// this mount does not allow.
bool InPlaceMayDo(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC ||
           error == EDQUOT || error == EBUSY || error == EXDEV || error == EMLINK ||
           error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

// A finished copy of `bytes` for the file `target`, named in the folder.
// `from` gives the attributes to keep, or none for a new file.
Outcome MakeNamedCopy(Copy& copy, const std::string& bytes, const std::string& target, int from,
                      const struct stat* st) {
    const mode_t mode = from >= 0 ? 0600 : 0666;  // a new file's mode comes from umask and ACL
    bool unnamed = true;
    for (;;) {
        if (!copy.Make(mode, unnamed))
            return InPlaceMayDo(errno) ? Outcome::WriteInPlace : Outcome::Failed;
        if (from >= 0 && !CopyAttributes(from, *st, copy.fd())) return Outcome::WriteInPlace;
        if (!copy.Write(bytes, target))
            return errno == ENOSPC || errno == EDQUOT ? Outcome::WriteInPlace : Outcome::Failed;
        if (copy.Name()) return Outcome::Done;
        if (!unnamed || copy.named()) return Outcome::Failed;
        unnamed = false;  // no links from a descriptor here: a named copy from the start
    }
}

// Where neither a rename that refuses to replace nor a link exists (FAT
// through FUSE): an empty file of ours takes the name first, then the copy
// replaces it; should that fail, our empty file goes. A kill between the
// two leaves the copy, whose mark names the file: the next save in the
// folder puts it in the empty file's place.
Outcome ReplacePlaceholder(Copy& copy, int folder, const char* name) {
    FileDescriptor held(
        ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (held.get() < 0) return errno == EEXIST ? Outcome::Retry : Outcome::Failed;
    struct stat ours;
    ::fstat(held.get(), &ours);
    if (::renameat(folder, copy.name().c_str(), folder, name) == 0) {
        copy.Keep();
        return Outcome::Done;
    }
    if (NamesFile(folder, name, ours)) ::unlinkat(folder, name, 0);
    return Outcome::Failed;
}

// Names a finished copy where no file is, and only if none has come
// meanwhile: a rename that refuses to replace, else a link, else a
// placeholder of ours replaced. The mark is cut once the file has its name
// (a kill before leaves it at the file's end, past a NUL, where the next
// save takes it off).
Outcome NameNewFile(Copy& copy, const Place& place) {
    const int folder = place.folder.get();
    const char* name = place.name.c_str();
    Outcome named = Outcome::Done;
    if (::renameat2(folder, copy.name().c_str(), folder, name, RENAME_NOREPLACE) == 0)
        copy.Keep();
    else if (errno == EEXIST)
        return Outcome::Retry;
    else if (::linkat(folder, copy.name().c_str(), folder, name, 0) != 0)
        named = errno == EEXIST ? Outcome::Retry : ReplacePlaceholder(copy, folder, name);
    if (named == Outcome::Done) copy.Cut();
    return named;
}

// A new file in a folder where names can be added but never removed
// (append-only): a copy with a name of ours would stay there for good, so
// an unnamed one takes the file's name directly, whole, or nothing is made.
Outcome CreateInAppendOnlyFolder(const Place& place, const std::string& bytes) {
    Copy copy(place.folder.get());
    if (!copy.MakeUnnamed(0666) || !copy.Write(bytes, place.name) || !copy.Cut())
        return Outcome::Failed;
    if (copy.LinkAs(place.name)) return Outcome::Done;
    return errno == EEXIST ? Outcome::Retry : Outcome::Failed;
}

// Whether the file is as it was read: another program that wrote to it
// meanwhile (one that appends lines, which takes no lock) would lose what
// it wrote to the rename.
bool Unchanged(int fd, const struct stat& st, uint64_t size) {
    struct stat now;
    return ::fstat(fd, &now) == 0 && static_cast<uint64_t>(now.st_size) == size &&
           now.st_size == st.st_size && now.st_mtim.tv_sec == st.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
}

// What another program appended to the old file since `checked` (the last
// check, or the last carry) goes on at the new file's end (appended, not
// written at an offset, should it append to the new file meanwhile), as it
// would have.
void CarryOverLateAppends(int old_fd, uint64_t& checked, int new_fd) {
    struct stat now;
    if (::fstat(old_fd, &now) != 0 || static_cast<uint64_t>(now.st_size) <= checked) return;
    std::string late(static_cast<size_t>(static_cast<uint64_t>(now.st_size) - checked), '\0');
    if (::pread(old_fd, late.data(), late.size(), static_cast<off_t>(checked)) !=
        static_cast<ssize_t>(late.size()))
        return;
    const int flags = ::fcntl(new_fd, F_GETFL);
    if (flags >= 0 && ::fcntl(new_fd, F_SETFL, flags | O_APPEND) == 0 &&
        WriteAllAt(new_fd, late, 0))
        ::fdatasync(new_fd);
    checked = static_cast<uint64_t>(now.st_size);
}

}  // namespace

Outcome ReplaceByRename(int fd, const struct stat& st, const Place& place, uint64_t size,
                        const std::string& bytes) {
    if (st.st_nlink != 1) return Outcome::WriteInPlace;
    if (st.st_uid != ::geteuid() && ::geteuid() != 0) return Outcome::WriteInPlace;
    const int folder = place.folder.get();
    if (FolderRefusesRenames(folder)) return Outcome::WriteInPlace;
    Copy copy(folder);
    Outcome made = MakeNamedCopy(copy, bytes, place.name, fd, &st);
    if (made != Outcome::Done) return made;
    RemoveStaleCopies(folder);
    if (!NamesFile(folder, place.name.c_str(), st))
        return Outcome::Retry;  // someone else put another file there meanwhile
    if (!Unchanged(fd, st, size)) return Outcome::Retry;  // read it again, with what was added
    if (::renameat(folder, copy.name().c_str(), folder, place.name.c_str()) != 0)
        return InPlaceMayDo(errno) ? Outcome::WriteInPlace : Outcome::Failed;
    copy.Keep();
    copy.Cut();
    uint64_t carried = size;
    CarryOverLateAppends(fd, carried, copy.fd());
    // The data is in place; the folder's sync makes the rename last. When
    // it fails, a crash may bring back the old file, so the save is not
    // reported as done.
    const bool lasting = SyncFolder(folder);
    CarryOverLateAppends(fd, carried, copy.fd());  // a program that opened the old file late
    return lasting ? Outcome::Done : Outcome::Failed;
}

Outcome CreateFile(const std::string& path,
                   const std::function<std::string(const std::optional<std::string>&)>& edit) {
    std::optional<Place> place = FindPlace(path);
    if (!place) return Outcome::Failed;
    struct stat st;
    if (::fstatat(place->folder.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return Outcome::Retry;  // made meanwhile
    const int folder = place->folder.get();
    const std::string bytes = edit(std::nullopt);
    if (FolderRefusesRenames(folder)) {
        Outcome made = CreateInAppendOnlyFolder(*place, bytes);
        return made == Outcome::Done && !SyncFolder(folder) ? Outcome::Failed : made;
    }
    Copy copy(folder);
    if (MakeNamedCopy(copy, bytes, place->name, -1, nullptr) != Outcome::Done)
        return Outcome::Failed;
    RemoveStaleCopies(folder);
    Outcome named = NameNewFile(copy, *place);
    return named == Outcome::Done && !SyncFolder(folder) ? Outcome::Failed : named;
}

}  // namespace posix_storage
