// Our copies: the new content written beside the file before it takes the
// file's place. They have names no user file plausibly has, carry a lock
// while they live, and until they take the file's name end in a mark of
// ours (naming the file they are for) that no user's file has: a save
// removes only copies with that mark (or empty, as a kill right after
// making one leaves them) whose lock it can take, left by a killed save,
// whatever process or container made them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/storage/posix/file_descriptor_posix.h"

namespace posix_storage {

// Settles what killed saves left in the folder: removes their copies, and
// where a save of a new file was killed after an empty file of ours took
// the file's name but before the copy replaced it (FAT, exFAT), finishes
// it, so that the new file is whole.
void RemoveStaleCopies(int folder);

// Settles what killed saves left in the folder of `path`, as above; true
// when the file at `path` was an empty one of ours, replaced by its copy.
bool SettleUnfinishedSave(const std::string& path);

// `bytes` without the mark of a copy for `name`, when a save was killed
// after its copy took the name and before the mark was cut.
std::optional<std::string> WithoutMark(const std::string& bytes, const std::string& name);

// A copy of the new content in the folder, locked from the moment anyone
// can see it. Removed when dropped, unless it took the file's place.
class Copy {
public:
    explicit Copy(int folder) : folder_(folder) {}
    ~Copy();
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    // Makes the copy, unnamed when the system allows (so that a kill leaves
    // nothing), else under a name of ours; `mode` as open(O_CREAT) takes it.
    bool Make(mode_t mode, bool unnamed);

    // Makes the copy unnamed, or nothing: false when the system cannot.
    bool MakeUnnamed(mode_t mode);

    // Writes the whole content, then the mark of a copy for the file
    // `target`, and makes them last.
    bool Write(const std::string& bytes, const std::string& target);

    // Cuts the mark off, leaving the content alone, and makes that last;
    // done after the copy took the file's name, so that a copy is never
    // without its mark (a kill before the cut leaves it at the file's end,
    // past a NUL, as one more line, which the next save takes off).
    bool Cut();

    // Gives an unnamed copy a name of ours; false with errno when links
    // cannot be made from a descriptor here.
    bool Name();

    // Gives an unnamed copy the name `name` in the folder, with no name of
    // ours ever; false with errno when that cannot be done.
    bool LinkAs(const std::string& name);

    bool named() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    int fd() const { return fd_.get(); }
    uint64_t size() const { return size_; }
    // The copy has taken its place: it is no longer ours to remove.
    void Keep() { name_.clear(); }

private:
    bool MakeNamed(mode_t mode);

    int folder_;
    FileDescriptor fd_;
    std::string name_;
    uint64_t size_ = 0;  // of the content, without the mark
    uint64_t mark_size_ = 0;
};

}  // namespace posix_storage
