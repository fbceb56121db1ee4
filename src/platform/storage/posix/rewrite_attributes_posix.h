// What a file carries besides its bytes, handed on to the copy that takes
// its place, so that the copy can be everything the file was.
#pragma once

#include <sys/stat.h>

namespace posix_storage {

// Gives the (still empty) copy `to` everything the file `from` (described
// by `st`) carries besides its bytes: owner and group, extended attributes
// (the ACL among them), file flags and mode. False when any of it cannot
// be given.
bool CopyAttributes(int from, const struct stat& st, int to);

}  // namespace posix_storage
