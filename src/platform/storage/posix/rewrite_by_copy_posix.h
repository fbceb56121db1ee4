// Rewriting by copy: a finished copy of the new content takes the file's
// name, so that the file holds the old or the new content whatever
// happens. Done only when the copy can be everything the file was: one
// link, the same owner and group, mode, extended attributes (the ACL is
// one) and file flags, in a folder where a rename may happen.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/storage/posix/rewrite_place_posix.h"

namespace posix_storage {

enum class Outcome {
    Done,
    WriteInPlace,  // no copy can take the file's place: write over the file itself
    Failed,
    Retry,  // another file took the name meanwhile: start over with it
};

// Replaces the open file `fd` (described by `st` before its `size` bytes
// were read) at `place` by renaming a finished copy of `bytes` over it.
Outcome ReplaceByRename(int fd, const struct stat& st, const Place& place, uint64_t size,
                        const std::string& bytes);

// A file where there was none: a finished copy takes the name, whole.
Outcome CreateFile(const std::string& path,
                   const std::function<std::string(const std::optional<std::string>&)>& edit);

}  // namespace posix_storage
