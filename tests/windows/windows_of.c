/* What Windows itself holds of a program's top-level windows, for the tests:
 *
 *   windows_of.exe
 *
 * prints one line per visible top-level window, topmost first (the system's
 * z-order), in UTF-8:  TITLE<TAB>STATE<TAB>OWNER'S TITLE<TAB>TEXT
 * where STATE is "minimized" or "shown", TEXT that of its first static
 * control (a message box's message), line breaks as "\n". Run under the same
 * Wine prefix as the program. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static void put(const wchar_t* text)
{
    char buffer[8192];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
    DWORD written;
    if (length > 1)
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buffer, (DWORD)(length - 1), &written, NULL);
}

static BOOL CALLBACK firstStatic(HWND child, LPARAM found)
{
    wchar_t name[64];
    if (GetClassNameW(child, name, 64) && lstrcmpiW(name, L"Static") == 0 && GetWindowTextLengthW(child) > 0)
    {
        *(HWND*)found = child;
        return FALSE;
    }
    return TRUE;
}

static void putEscaped(const wchar_t* text)
{
    wchar_t one[2] = {0, 0};
    for (; *text; ++text)
    {
        if (*text == L'\r')
            continue;
        one[0] = *text;
        put(*text == L'\n' ? L"\\n" : *text == L'\t' ? L" " : one);
    }
}

static BOOL CALLBACK each(HWND window, LPARAM unused)
{
    static wchar_t text[4096];
    HWND owner = GetWindow(window, GW_OWNER), label = NULL;
    (void)unused;
    if (!IsWindowVisible(window))
        return TRUE;
    text[0] = 0;
    GetWindowTextW(window, text, 4096);
    putEscaped(text);
    put(IsIconic(window) ? L"\tminimized\t" : L"\tshown\t");
    text[0] = 0;
    if (owner)
        GetWindowTextW(owner, text, 4096);
    putEscaped(text);
    put(L"\t");
    EnumChildWindows(window, firstStatic, (LPARAM)&label);
    text[0] = 0;
    if (label)
        GetWindowTextW(label, text, 4096);
    putEscaped(text);
    put(L"\n");
    return TRUE;
}

int main(void)
{
    EnumWindows(each, 0);
    return 0;
}
