// The journal of a save in place: before the first byte of the file
// changes, the old bytes of the range the save changes, and the file's old
// length, are written and synced to a journal beside the file; the journal
// goes once the file holds the new content. A save killed in between (or a
// machine that stopped) leaves the journal, and the next load or save of
// the file puts the old content back, whole, from it.
//
// The journal is named after the file's inode (so that every name of a
// hard-linked file in the folder finds it) and is ours by its content: a
// mark, the file's identity (device, inode, birth time, file system), the
// sizes and a checksum. A file of the user's under the same name is never
// touched, and a journal whose checksum fails was cut short by a kill before
// it was synced, so before the file was touched: it is dropped.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace posix_storage {

// The journal's name in the folder of the file `st` describes.
std::string JournalName(const struct stat& st);

// Whether the folder holds anything under the journal's name of the file.
bool JournalNamed(int folder, const struct stat& st);

// A journal being written for a save in place of the file open as `fd`.
class Journal {
public:
    Journal() = default;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Writes and syncs the journal of a change of the file (`st`, whose
    // content is `old`) that will hold `new_size` bytes and differ from
    // `begin` to `old_end` of the old bytes. False, leaving nothing, when
    // it cannot be made here (a folder closed to us or append-only, no
    // room, a name taken by a file not ours).
    bool Write(int folder, int fd, const struct stat& st, const std::string& old, size_t begin,
               size_t old_end, size_t new_size);

    // The file holds the new content: the journal goes, and the removal is
    // synced. False when it could not be removed.
    bool Remove();

private:
    int folder_ = -1;
    std::string name_;
    struct stat journal_ {};
};

// What a load or a save found of a journal for its file.
enum class Recovery {
    None,        // no journal of ours for this file
    RolledBack,  // the old content is back and the journal is gone
    Failed,      // a journal is there but the file could not be rolled back
};

// Rolls the file open as `fd` (writable, locked by us, so that no live save
// holds the journal) back from the journal that a killed save left in
// `folder`, and removes the journal. A journal cut short by a kill, or one
// left for a file that is gone, is removed; a file of the user's is not.
Recovery RollBack(int folder, int fd, const struct stat& st);

// The old content of the file open as `fd`, by the journal in `folder`,
// for a load that may not write the file: the file's bytes with the
// journal's put over them. Nothing when there is no valid journal for it.
std::optional<std::string> ContentBeforeJournal(int folder, int fd, const struct stat& st);

// Removes the journals in `folder` left for files no longer in it (a killed
// save's file replaced or deleted since): only ours, by their content.
void RemoveOrphanJournals(int folder, const struct stat& own);

}  // namespace posix_storage
