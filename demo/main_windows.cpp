// Entry point on Windows: the GUI entry function. The error box is the
// system's message box (and standard error).

#include "DemoOptions.h"
#include "RunDemo.h"
#include "WideTextWin32.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

namespace
{
bool writeAll(HANDLE file, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();)
    {
        DWORD written = 0;
        if (!WriteFile(file, text.data() + done, static_cast<DWORD>(text.size() - done), &written, nullptr) ||
            written == 0)
            return false;
        done += written;
    }
    return true;
}

// The usage or a bad command line's error, where the user sees it. A GUI
// program has no standard streams of its own: those it was given (redirected
// to a file or a pipe) are used as they are; else the text goes to the
// console the program was started from; started without one (from the
// desktop, a shortcut), it is shown in a box.
void tellUser(const std::string& text, bool error)
{
    HANDLE given = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (given && given != INVALID_HANDLE_VALUE && GetFileType(given) != FILE_TYPE_UNKNOWN)
    {
        DWORD mode = 0;
        const std::wstring wide = vantrel::platform::wideText(text);
        DWORD written = 0;
        if (GetConsoleMode(given, &mode)
                ? WriteConsoleW(given, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0
                : writeAll(given, text))
            return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS))
    {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE)
        {
            // The console's prompt was written before: the text starts on a
            // line of its own.
            const std::wstring wide = vantrel::platform::wideText("\n" + text);
            DWORD written = 0;
            const bool shown =
                WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
            CloseHandle(console);
            FreeConsole();
            if (shown)
                return;
        }
        else
            FreeConsole();
    }
    MessageBoxW(nullptr, vantrel::platform::wideText(text).c_str(), L"vantrel",
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}
}

INT WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, INT)
{
    // The C runtime has already split the command line into __argc and
    // __argv, as it does for main, so both entry points read the same options.
    DemoOptions options;
    std::string message, usage;
    switch (DemoOptions::parse(__argc, __argv, options, message, usage))
    {
    case DemoOptions::Outcome::Run:
        break;
    case DemoOptions::Outcome::Help:
        tellUser(usage, false);
        return 0;
    case DemoOptions::Outcome::Error:
        tellUser("vantrel: " + message + "\n" + usage, true);
        return 2;
    }
    return runDemo(options, "The demo reads them from its working directory: start it in the folder "
                            "that holds vantrel.exe");
}
