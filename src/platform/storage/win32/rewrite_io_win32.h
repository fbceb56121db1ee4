// Reading and writing an open file whole, for a rewrite.
#pragma once

#include <optional>
#include <string>

#include "platform/win32/win32.h"

namespace win32_storage {

// Writes all of `bytes` at the file's position.
bool WriteAll(HANDLE file, const std::string& bytes);

// The whole content of an open file, when it is no larger than a rewrite
// may hold.
std::optional<std::string> ReadAll(HANDLE file);

}  // namespace win32_storage
