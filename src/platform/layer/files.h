// Whole-file storage: the only way the program's own code touches a file's
// bytes. The backend guarantees that a rewrite never leaves a mix of old
// and new content, nor any file of its own behind.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The largest file that is rewritten: the old and the new content are
// held in memory at once. A larger file is refused for writing.
constexpr uint64_t kMaxRewriteSize = 64 << 20;

// Reads a regular file in pieces, so that a file of any size is read in
// bounded memory: `bytes` gets each piece in order, and `zeros` stands for
// a run of zero bytes that the file does not store (a hole in a sparse
// file). Either returns false to stop early. Gives false when the path
// names no regular file (a folder, a pipe, a device) or it cannot be read.
bool ReadFileInPieces(const std::string& path, const std::function<bool(std::string_view)>& bytes,
                      const std::function<bool(uint64_t)>& zeros);

// Rewrites a file: hands `edit` the file's bytes (nothing when there is no
// file) and stores what it gives back. A symbolic link is followed to the
// file it names; the file keeps its permission bits, owner, group and
// links. Returns false, leaving everything as it was, when the file exists
// but cannot be read or written, is larger than kMaxRewriteSize, or the
// system refuses.
bool RewriteFile(const std::string& path,
                 const std::function<std::string(const std::optional<std::string>&)>& edit);
