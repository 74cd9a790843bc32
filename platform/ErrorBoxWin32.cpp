// The error box on Windows: the system's message box, task-modal, so that the
// program's other windows take no input while it waits, and above them.

#include "ErrorBox.h"

#include "WideTextWin32.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <iostream>

namespace vantrel::platform
{

namespace
{
bool coversItsMonitor(HWND window)
{
    RECT area;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetWindowRect(window, &area) ||
        !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
        return false;
    const RECT& screen = monitor.rcMonitor;
    return area.left <= screen.left && area.top <= screen.top && area.right >= screen.right &&
           area.bottom >= screen.bottom;
}

// The render window, when it is still shown, is made the box's owner: an
// owned window stays above its owner. A full-screen one is a topmost window
// covering the screen in a display mode of its own, above every box that is
// not topmost itself: it is hidden and the desktop's mode put back instead,
// as nothing is drawn in it any more.
BOOL CALLBACK takeOwnerOrHide(HWND window, LPARAM found)
{
    if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER))
        return TRUE;
    if ((GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) || coversItsMonitor(window))
    {
        // Its own procedure would show it again, minimised, when hiding it
        // takes the focus from it.
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
        ShowWindow(window, SW_HIDE);
        ChangeDisplaySettingsW(nullptr, 0);
    }
    else if (!*reinterpret_cast<HWND*>(found))
        *reinterpret_cast<HWND*>(found) = window;
    return TRUE;
}
}

void showErrorBox(const std::string& caption, const std::string& text)
{
    std::cerr << caption << '\n' << text << std::endl;
    HWND owner = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), takeOwnerOrHide, reinterpret_cast<LPARAM>(&owner));
    if (MessageBoxW(owner, wideText(text).c_str(), wideText(caption).c_str(),
                    MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND) == 0)
        std::cerr << "No dialog could be shown (error " << GetLastError() << "); the message is above."
                  << std::endl;
}

}
