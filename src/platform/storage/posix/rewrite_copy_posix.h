// Our copies: the new content written beside the file before it takes the
// file's place. They have names no user file plausibly has and carry a lock
// while they live; a save removes only copies whose lock it can take (left
// by a killed save), whatever process or container made them.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/storage/posix/file_descriptor_posix.h"

namespace posix_storage {

// Removes the copies that killed saves left in the folder: only ours by
// name, our user's, and only those whose lock we can take, which no live
// save holds, in whatever process, container or machine it runs.
void RemoveStaleCopies(int folder);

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

    // Writes the whole content and makes it last.
    bool Write(const std::string& bytes);

    // Gives an unnamed copy a name of ours; false with errno when links
    // cannot be made from a descriptor here.
    bool Name();

    bool named() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    int fd() const { return fd_.get(); }
    // The copy has taken its place: it is no longer ours to remove.
    void Keep() { name_.clear(); }

private:
    bool MakeNamed(mode_t mode);

    int folder_;
    FileDescriptor fd_;
    std::string name_;
};

}  // namespace posix_storage
