// Rewriting by copy on Windows: a finished copy of the new content is
// written beside the file and moved over it.
#pragma once

#include <string>

#include "platform/storage/win32/handle_win32.h"

namespace win32_storage {

// Deletes the copies that killed saves left in `folder`. A save in progress
// holds its copy open; the copy is deleted only through a handle that no
// one else shares, so a live copy cannot be, and a look-alike name is never
// touched. Copies are found by their names in the wide form, which no
// length limit stops.
void RemoveAbandonedCopies(const std::string& folder);

// The attributes that the new content takes from the old file: given to
// the copy when it is made, they go with it into the old file's place
// (Wine's ReplaceFile does not carry them over). The read-only mark never
// gets this far; a new file takes none.
DWORD CopyAttributes(DWORD old_attributes);

enum class Copy { Made, CannotMake, Failed };

// Where a copy may be made: only where its path stays under MAX_PATH (the
// system's replacing of an existing file makes names of its own there), or
// at any length (a new file, which the copy is simply moved to).
enum class Room { WithinMaxPath, AnyLength };

// A finished copy, still open so that no other save deletes it as
// abandoned. Close it only to put it in place.
class OpenCopy {
public:
    // Writes `bytes` to a new copy in `folder`. CannotMake when the folder
    // takes no new file or leaves no room for the copy's name; Failed when
    // the writing itself failed.
    Copy Make(const std::string& folder, const std::string& bytes, DWORD attributes, Room room);
    ~OpenCopy() { Discard(); }

    // Puts the copy at `path`, over the old file there whose content was
    // `old` (none for a new file). The copy is closed first: the system's
    // replacing opens it itself and shares it with no one. Should another
    // save take it for abandoned in that moment, this save fails and the
    // old file stays. True only when `path` holds the new content.
    bool PutAt(const std::string& path, const std::string* old);

private:
    void Discard();

    Handle file_{INVALID_HANDLE_VALUE};
    std::wstring path_;  // in the unlimited form
    bool kept_ = false;  // placed, or the one thing left that holds the content
};

// Writes `bytes` to a temporary file beside `path`, where no file is, and
// puts it there.
bool StoreBeside(const std::string& path, const std::string& bytes);

}  // namespace win32_storage
