// Finding a path's folder and name, and checking what a name stands for.
#include "platform/storage/posix/rewrite_place_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace posix_storage {

namespace {

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link that another user planted in a shared sticky folder (as /tmp is):
// the kernel refuses to follow it there, and so do we.
bool PlantedInSharedFolder(int folder, const struct stat& link) {
    struct stat shared;
    if (::fstat(folder, &shared) != 0) return true;
    return (shared.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
           link.st_uid != shared.st_uid && link.st_uid != ::geteuid();
}

// What the link `name` in `folder` points to.
std::optional<std::string> LinkTarget(int folder, const std::string& name) {
    std::string target(4096, '\0');
    ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) == target.size()) return std::nullopt;
    target.resize(static_cast<size_t>(length));
    return target;
}

}  // namespace

std::optional<Place> FindPlace(const std::string& path) {
    std::string folder_path = DirectoryOf(path);
    std::string name = NameOf(path);
    FileDescriptor base;
    for (int hops = 0; hops <= 40; ++hops) {
        if (name.empty() || name == "." || name == "..") return std::nullopt;
        FileDescriptor folder(::openat(base.get() < 0 ? AT_FDCWD : base.get(), folder_path.c_str(),
                                       O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0) return std::nullopt;
        struct stat link;
        if (::fstatat(folder.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(link.st_mode))
            return Place{std::move(folder), name};
        if (PlantedInSharedFolder(folder.get(), link)) return std::nullopt;
        std::optional<std::string> target = LinkTarget(folder.get(), name);
        if (!target) return std::nullopt;
        folder_path = DirectoryOf(*target);
        name = NameOf(*target);
        base = std::move(folder);  // a relative target starts from the link's folder
    }
    return std::nullopt;
}

bool NamesFile(int folder, const char* name, const struct stat& st) {
    struct stat named;
    return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, st);
}

FileDescriptor OpenFolder(int folder) {
    return FileDescriptor(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool SyncFolder(int folder) {
    FileDescriptor directory = OpenFolder(folder);
    if (directory.get() < 0) return errno == EACCES;  // a folder we may only pass through
    while (::fsync(directory.get()) != 0) {
        if (errno == EINTR) continue;
        return errno == EINVAL || errno == EROFS || errno == ENOTSUP || errno == ENOSYS ||
               errno == EBADF;
    }
    return true;
}

}  // namespace posix_storage
