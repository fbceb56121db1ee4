// Rewriting in place on Windows, for the files that no copy can replace.
#pragma once

#include <string>

#include "platform/win32/win32.h"

namespace win32_storage {

// Writes the new content over the old in the same file. Room is taken
// first, so that a full disk stops it before any byte changes; should a
// write still fail, the old content is put back.
bool WriteInPlace(HANDLE file, const std::string& old, const std::string& bytes);

}  // namespace win32_storage
