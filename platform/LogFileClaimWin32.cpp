// The log's claim on Windows: a byte-range lock that no write to the log
// meets, on a handle that shares the file with everyone.

#include "LogFileClaim.h"

#include "WideTextWin32.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vantrel::platform
{

namespace
{
// One byte at the end of the 64-bit range: a log never grows that far, and
// a range past a file's end can be locked.
OVERLAPPED claimedRange()
{
    OVERLAPPED range = {};
    range.Offset = 0xFFFFFFFEu;
    range.OffsetHigh = 0x7FFFFFFFu;
    return range;
}
}

LogFileClaim::Attempt LogFileClaim::lock(const std::string& name, std::intptr_t& handle)
{
    // The engine opens the log for writing, and truncates it, while this
    // handle is open; readers and the user's editor may open it as well. Not
    // inherited by child processes.
    const HANDLE file = CreateFileW(wideText(name).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Attempt::notOpened;
    OVERLAPPED range = claimedRange();
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range) &&
        GetLastError() == ERROR_LOCK_VIOLATION)
    {
        CloseHandle(file);
        return Attempt::heldByAnother;
    }
    // Held now, or on a file system without such locks, where nothing better
    // can be done than taking the name.
    handle = reinterpret_cast<std::intptr_t>(file);
    return Attempt::held;
}

void LogFileClaim::release(std::intptr_t handle)
{
    // Closing the handle drops its locks.
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}
