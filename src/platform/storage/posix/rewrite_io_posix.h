// Locking, reading and writing an open file for a rewrite, each carried on
// past interruptions by signals.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace posix_storage {

// Waits for an exclusive lock: another save of ours holds one for a few
// milliseconds, so a lock held for long is another program's, and the save
// is refused rather than left hanging. A file system without locks (some
// network and FUSE ones) is written without.
using Deadline = std::chrono::steady_clock::time_point;
Deadline LockDeadline();
bool LockFile(int fd, Deadline deadline = LockDeadline());

// The whole content of an open file that should hold `size` bytes; nothing
// when it cannot be read or has grown past kMaxRewriteSize.
std::optional<std::string> ReadAll(int fd, uint64_t size);

// Writes all of `bytes` at `offset`; `written` counts what reached the file.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset, size_t* written = nullptr);

}  // namespace posix_storage
