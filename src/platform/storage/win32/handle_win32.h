// An open Windows handle that closes itself, for the storage code.
#pragma once

#include "platform/win32/win32.h"

namespace win32_storage {

// Others may read, write, rename or delete a file while a handle opened with this is held.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) ::CloseHandle(handle_);
    }
    // A copy would close the same handle twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // CreateFile fails with INVALID_HANDLE_VALUE, CreateFileMapping with null, so both count as
    // empty.
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    void Reset(HANDLE handle) {
        if (valid()) ::CloseHandle(handle_);
        handle_ = handle;
    }
    bool Close() {
        HANDLE handle = handle_;
        // Emptied first, so the destructor won't close it again, even if CloseHandle fails.
        handle_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

}  // namespace win32_storage
