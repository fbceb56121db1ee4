// Whole-file storage: the only way the program's own code touches a file's
// bytes. The backend guarantees that a replacement is all or nothing.
#pragma once

#include <optional>
#include <string>

// The bytes of a regular file, or nothing when it is missing, cannot be
// read or is no regular file (a folder, a pipe, a device).
std::optional<std::string> ReadWholeFile(const std::string& path);

// Replaces the file's content with `bytes` in one step: afterwards the file
// holds either its old content or the new one, never a mix. A symbolic link
// is followed to the file it names; the old file's permission bits are kept.
// Returns false, leaving everything as it was, when the system refuses.
bool ReplaceWholeFile(const std::string& path, const std::string& bytes);
