// Where a rewritten file lives: its folder held open and its name there.
// Every step of a rewrite goes through the folder held open, relative to
// it, so that swapping the folder for a link while a save runs cannot steer
// the save elsewhere.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/storage/posix/file_descriptor_posix.h"

namespace posix_storage {

// The folder that holds a path's file, held open, and the file's name in it.
struct Place {
    FileDescriptor folder;
    std::string name;
};

// Follows symbolic links at the end of `path` as the kernel does, refusing
// one that another user planted in a shared sticky folder (as /tmp is), so
// that a file created through a link lands where open() would put it.
std::optional<Place> FindPlace(const std::string& path);

inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in `folder` is the file that `st` describes, itself and
// not a link to it: another save may have put a new file under the name.
bool NamesFile(int folder, const char* name, const struct stat& st);

// The folder opened for reading, for listing, flags and syncing.
FileDescriptor OpenFolder(int folder);

// Makes a change to the folder's names last: false when the file system
// fails the sync (a file system that cannot sync a folder at all counts as
// done, as it keeps its names by other means or not at all).
bool SyncFolder(int folder);

}  // namespace posix_storage
