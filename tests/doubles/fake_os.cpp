/*
 * Answers display, directory and file-attribute calls from one shared FakeOs. A test sets the
 * script before the code under test runs and reads the recorded calls afterwards.
 */
#include "doubles/fake_os.h"

#include <cstring>

FakeOs& TheFakeOs() {
    static FakeOs fake;
    return fake;
}

void ResetFakeOs() {
    TheFakeOs() = FakeOs();
}

namespace winapi {

const char PathDelim = '/';

BOOL EnumDisplaySettingsA(const char* lpszDeviceName, DWORD iModeNum, DEVMODEA* lpDevMode) {
    FakeOs& fake = TheFakeOs();
    // Logged before the copy below overwrites the record, and also when the query is scripted to
    // fail.
    fake.queries.push_back({lpszDeviceName == nullptr, iModeNum, *lpDevMode});
    if (!fake.query_succeeds) return 0;
    // Both sizes describe the caller's own record, so they must survive the copy of the scripted
    // one.
    WORD size = lpDevMode->dmSize, extra = lpDevMode->dmDriverExtra;
    *lpDevMode = fake.display;
    lpDevMode->dmSize = size;
    lpDevMode->dmDriverExtra = extra;
    return 1;
}

LONG ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags) {
    FakeOs& fake = TheFakeOs();
    fake.changes.push_back({*lpDevMode, dwFlags});
    return fake.change_result;
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, char* lpBuffer) {
    FakeOs& fake = TheFakeOs();
    if (!fake.current_directory) return 0;
    const std::string& directory = *fake.current_directory;
    // The size asked for counts the closing zero, the length returned on success does not: for
    // "/home/user" a buffer of 10 stays untouched and gives 11, one of 11 is filled and gives 10.
    if (directory.size() + 1 > nBufferLength) return static_cast<DWORD>(directory.size() + 1);
    std::memcpy(lpBuffer, directory.c_str(), directory.size() + 1);
    return static_cast<DWORD>(directory.size());
}

DWORD GetFileAttributesA(const char* lpFileName) {
    FakeOs& fake = TheFakeOs();
    fake.attribute_lookups.push_back(lpFileName);
    auto found = fake.attributes.find(lpFileName);
    return found == fake.attributes.end() ? INVALID_FILE_ATTRIBUTES : found->second;
}

}  // namespace winapi
