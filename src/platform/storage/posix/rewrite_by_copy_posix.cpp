// The steps of a rewrite by copy: the copy made and finished, then renamed
// over the file, or for a new file given its name without replacing one
// that has come meanwhile.
#include "platform/storage/posix/rewrite_by_copy_posix.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cstdio>

#include <cerrno>

#include "platform/storage/posix/rewrite_attributes_posix.h"
#include "platform/storage/posix/rewrite_copy_posix.h"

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

// Where neither a rename that refuses to replace nor a link exists (FAT
// through FUSE): an empty file of ours takes the name first, then the copy
// replaces it; should that fail, our empty file goes.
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
// placeholder of ours replaced.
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
    return ReplacePlaceholder(copy, folder, name);
}

}  // namespace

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
    if (!NamesFile(folder, place.name.c_str(), st))
        return Outcome::Retry;  // someone else put another file there meanwhile
    if (::renameat(folder, copy.name().c_str(), folder, place.name.c_str()) != 0)
        return InPlaceMayDo(errno) ? Outcome::WriteInPlace : Outcome::Failed;
    copy.Keep();
    SyncFolder(folder);  // the data is in place; this makes the rename last
    return Outcome::Done;
}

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

}  // namespace posix_storage
