// The paths a rewrite works with: the folder where its copy goes, a name
// in a folder, the wide forms of a path, and the path of the open file.
#pragma once

#include <optional>
#include <string>

#include "platform/win32/win32.h"

namespace win32_storage {

// The folder that holds a path's file, where its temporary file goes. A
// drive's root keeps its backslash ("C:\"); a bare name is in ".".
std::string FolderOf(const std::string& path);

// `name` in `folder`: a delimiter between them unless the folder's last
// character is one (its last byte may be the second byte of another).
std::string Joined(const std::string& folder, const std::string& name);

// The ANSI code page's text in the wide form, as the ANSI calls take it.
std::wstring Wide(const std::string& text);

// The path in the wide form that no length limit stops (\\?\ and the full
// path), for our copies, whose names may take a folder past MAX_PATH; empty
// when the system cannot make it whole.
std::wstring Unlimited(const std::string& path);

// `name` in the folder `folder` of the unlimited form.
std::wstring JoinedWide(const std::wstring& folder, const std::wstring& name);

// The length of a path in characters, as the system's MAX_PATH counts it.
size_t CharactersIn(const std::string& path);

// The path of the open file itself, with every link on the way followed
// (a symbolic link's target, not the link), and only when that path
// still names this very file and is no link itself.
std::optional<std::string> PathOfOpenFile(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info);

}  // namespace win32_storage
