/* Runs a program in a console of its own, as a user's console window runs
 * what is started from it, and prints what that console then shows:
 *
 *   in_console.exe PROGRAM [ARGS...]
 *
 * The program gets no standard streams (as a GUI program started from a
 * console has none), so what it shows there it has written to the console it
 * was started from. Prints the console's lines up to its cursor, trailing
 * blanks dropped, in UTF-8 on this process's own standard output, and exits
 * with the program's exit code (255 when it could not be run). */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdlib.h>

static void put(HANDLE out, const wchar_t* text, int count)
{
    char buffer[4 * 512];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, count, buffer, sizeof buffer, NULL, NULL);
    DWORD written;
    if (length > 0)
        WriteFile(out, buffer, (DWORD)length, &written, NULL);
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 255;
    /* The output named by whoever started this one, before a console of its
     * own takes the place of the standard streams. */
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    FreeConsole();
    if (!AllocConsole())
        return 255;

    /* The command line after this program's own name, as it was given. */
    wchar_t* line = GetCommandLineW();
    int quoted = 0;
    while (*line && (quoted || (*line != L' ' && *line != L'\t')))
        quoted ^= *line++ == L'"';
    while (*line == L' ' || *line == L'\t')
        ++line;

    /* Detached: Windows gives a GUI program no console, whatever the flags;
     * Wine, unlike Windows, attaches it to its parent's unless it is started
     * detached, and it could then not attach itself to the one it was started
     * from. */
    STARTUPINFOW start = {sizeof start};
    start.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, line, NULL, NULL, FALSE, DETACHED_PROCESS, NULL, NULL, &start, &process))
        return 255;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(process.hProcess, &code);

    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                 OPEN_EXISTING, 0, NULL);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info))
        return 255;
    const int width = info.dwSize.X;
    wchar_t* row = malloc(sizeof(wchar_t) * (size_t)width);
    for (SHORT y = 0; row && y <= info.dwCursorPosition.Y; ++y)
    {
        COORD at = {0, y};
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, row, (DWORD)width, at, &read);
        while (read > 0 && row[read - 1] == L' ')
            --read;
        put(out, row, (int)read);
        put(out, L"\n", 1);
    }
    free(row);
    return (int)code;
}
