/*
 * Picks the folder for the program's own files by trying to create a file in the working
 * directory, and falls back to a folder under the user's application data.
 */
#include "UserFiles.h"

#include "WideTextWin32.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shlobj.h>

namespace vantrel::platform
{

namespace
{
bool workingFolderWritable()
{
    // A file made and gone again: the folder's permissions, its medium and
    // the system's policies all answer at once.
    HANDLE probe = CreateFileW(L"vantrel-write-test.tmp", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // CREATE_NEW fails when the name is already taken; that case counts as writable.
    if (probe == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS;
    CloseHandle(probe);
    return true;
}

std::string choose()
{
    if (workingFolderWritable())
        return std::string();
    wchar_t appData[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData)))
        return std::string();
    const std::wstring folder = std::wstring(appData) + L"\\Vantrel";
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return std::string();
    return utf8Text(folder) + "\\";
}
}

std::string userFilesFolder()
{
    // A static local is initialised once, so later calls return the first answer without probing
    // again.
    static const std::string folder = choose();
    return folder;
}

}
