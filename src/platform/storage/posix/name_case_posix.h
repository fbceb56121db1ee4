// Names found as Windows finds them, for the files that the program reads:
// a file system here tells "cur.ini" from "CUR.INI", Windows does not.
#pragma once

#include <string>

namespace posix_names {

// The path to use for `path`: itself when it names something; else, in its
// folder, the one entry whose name matches its last part when ASCII letter
// case is ignored. When no entry or several such entries match, none is
// taken over another and `path` comes back unchanged (naming nothing).
std::string FoundIgnoringCase(const std::string& path);

}  // namespace posix_names
