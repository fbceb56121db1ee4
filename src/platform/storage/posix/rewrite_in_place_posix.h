// Rewriting in place: the new content written over the old in the same
// file, for the files that no copy can replace (more than one link, another
// user's file, a folder closed to us or full, no renames).
#pragma once

#include <sys/stat.h>

#include <string>

namespace posix_storage {

// Writes the new content over the old in the same file (`st`, in `folder`,
// -1 when unknown), changing only the bytes that differ, in one write, the
// old ones kept in a journal first: a kill leaves the old or the new bytes,
// or a journal that the next load or save rolls the file back by. Where no
// journal can be made (a folder closed to us or append-only, no room), only
// a change that a kill cannot tear is written: one write within one page,
// the file not shrinking; any other is refused. A failed write is undone.
// True only when the file holds the new content.
bool WriteInPlace(int fd, const struct stat& st, int folder, const std::string& old,
                  const std::string& bytes);

}  // namespace posix_storage
