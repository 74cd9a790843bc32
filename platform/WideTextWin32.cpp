/*
 * Converts text between UTF-8 and UTF-16 in two system calls each way: one measures the result,
 * the next fills a string of exactly that length.
 */
#include "WideTextWin32.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vantrel::platform
{

namespace
{
// The result is empty when the text cannot be read in `codePage` under `flags`.
std::wstring widened(UINT codePage, DWORD flags, const std::string& text)
{
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), length);
    return wide;
}
}

std::wstring wideText(const std::string& text)
{
    // Empty text leaves here, so an empty result below means a failed conversion and calls for the
    // second code page.
    if (text.empty())
        return std::wstring();
    std::wstring wide = widened(CP_UTF8, MB_ERR_INVALID_CHARS, text);
    return wide.empty() ? widened(CP_ACP, 0, text) : wide;
}

std::string utf8Text(const std::wstring& text)
{
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

}
