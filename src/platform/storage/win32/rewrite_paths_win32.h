// The paths a rewrite works with: the folder where its copy goes, a name
// in a folder, and the path of the open file itself.
#pragma once

#include <optional>
#include <string>

#include "platform/win32/win32.h"

namespace win32_storage {

// The folder that holds a path's file, where its temporary file goes. A
// drive's root keeps its backslash ("C:\"); a bare name is in ".".
std::string FolderOf(const std::string& path);

// `name` in `folder`.
std::string Joined(const std::string& folder, const std::string& name);

// The path of the open file itself, with every link on the way followed
// (a symbolic link's target, not the link), and only when that path
// still names this very file and is no link itself.
std::optional<std::string> PathOfOpenFile(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info);

}  // namespace win32_storage
