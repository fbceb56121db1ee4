// Rewriting in place: the new content written over the old in the same
// file, for the files that no copy can replace (more than one link, another
// user's file, a folder closed to us or full, no renames).
#pragma once

#include <string>

namespace posix_storage {

// Writes the new content over the old in the same file, changing only the
// bytes that differ, in one write. A kill leaves the old or the new bytes
// when that write stays within one page and the file does not shrink; a
// failed write is undone. True only when the file holds the new content.
bool WriteInPlace(int fd, const std::string& old, const std::string& bytes);

}  // namespace posix_storage
