// Owner, extended attributes, file flags and mode, from a file to its copy.
#include "platform/storage/posix/rewrite_attributes_posix.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace posix_storage {

namespace {

bool Absent(int error) {
    return error == ENOTSUP || error == ENOSYS || error == ENODATA;
}

std::vector<std::string> AttributeNames(int fd) {
    std::vector<std::string> names;
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size <= 0) return names;
    std::string list(static_cast<size_t>(size), '\0');
    size = ::flistxattr(fd, list.data(), list.size());
    if (size <= 0) return names;
    for (size_t at = 0; at < static_cast<size_t>(size);) {
        names.emplace_back(list.c_str() + at);
        at += names.back().size() + 1;
    }
    return names;
}

std::optional<std::string> Attribute(int fd, const std::string& name) {
    ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string value(static_cast<size_t>(size), '\0');
    size = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (size < 0) return std::nullopt;
    value.resize(static_cast<size_t>(size));
    return value;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Attributes that some file systems keep but do not list: NTFS's own
// (hidden, system, archive) through ntfs-3g.
constexpr const char* kUnlistedAttributes[] = {"system.ntfs_attrib_be"};

// The file flags (chattr) that a user sets and a copy can take.
constexpr int kCopiedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                             FS_NOATIME_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL |
                             FS_PROJINHERIT_FL | FS_JOURNAL_DATA_FL;

bool CopyOwner(const struct stat& st, int to) {
    struct stat copy;
    if (::fstat(to, &copy) != 0) return false;
    return (copy.st_uid == st.st_uid && copy.st_gid == st.st_gid) ||
           ::fchown(to, st.st_uid, st.st_gid) == 0;
}

// The names of the file's extended attributes, the unlisted ones included.
std::vector<std::string> AllAttributeNames(int from) {
    std::vector<std::string> names = AttributeNames(from);
    for (const char* unlisted : kUnlistedAttributes)
        if (!Has(names, unlisted) && Attribute(from, unlisted)) names.emplace_back(unlisted);
    return names;
}

bool CopyExtendedAttributes(int from, int to) {
    const std::vector<std::string> names = AllAttributeNames(from);
    for (const std::string& name : AttributeNames(to))  // inherited from the folder
        if (!Has(names, name) && ::fremovexattr(to, name.c_str()) != 0 && !Absent(errno))
            return false;
    for (const std::string& name : names) {
        std::optional<std::string> value = Attribute(from, name);
        if (!value) {
            if (Absent(errno)) continue;  // gone meanwhile
            return false;
        }
        if (Attribute(to, name) == value) continue;
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) return false;
    }
    return true;
}

bool CopyFlags(int from, int to) {
    int flags = 0, copy_flags = 0;
    if (::ioctl(from, FS_IOC_GETFLAGS, &flags) == 0 &&
        ::ioctl(to, FS_IOC_GETFLAGS, &copy_flags) == 0 &&
        (flags & kCopiedFlags) != (copy_flags & kCopiedFlags)) {
        int wanted = (copy_flags & ~kCopiedFlags) | (flags & kCopiedFlags);
        if (::ioctl(to, FS_IOC_SETFLAGS, &wanted) != 0) return false;
    }
    return true;
}

// The project (xfs, ext4 with project quotas; `chattr -p`) that the file's
// blocks count towards. Only root may change it: a user's copy that would
// land in another project is no copy of the file.
bool CopyProject(int from, int to) {
    struct fsxattr file {
    }, copy{};
    if (::ioctl(from, FS_IOC_FSGETXATTR, &file) != 0)
        return errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL;
    if (::ioctl(to, FS_IOC_FSGETXATTR, &copy) != 0) return false;
    if (copy.fsx_projid == file.fsx_projid) return true;
    copy.fsx_projid = file.fsx_projid;
    return ::ioctl(to, FS_IOC_FSSETXATTR, &copy) == 0;
}

// A file system without modes (FAT) gives both files the same one.
bool CopyMode(const struct stat& st, int to) {
    const mode_t mode = st.st_mode & 07777;
    struct stat copy;
    return ::fchmod(to, mode) == 0 || (::fstat(to, &copy) == 0 && (copy.st_mode & 07777) == mode);
}

}  // namespace

bool CopyAttributes(int from, const struct stat& st, int to) {
    return CopyOwner(st, to) && CopyExtendedAttributes(from, to) && CopyFlags(from, to) &&
           CopyProject(from, to) && CopyMode(st, to);
}

}  // namespace posix_storage
