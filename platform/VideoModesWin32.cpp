// The room a render window has on a Windows screen.

#include "VideoModes.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vantrel::platform
{

WindowRoom roomOnTheScreen()
{
    WindowRoom room;
    RECT area;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
        return room;
    // The frame around a client area of nothing: the style the engine's
    // Win32 window has unless told otherwise.
    RECT frame = {0, 0, 0, 0};
    if (!AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE))
        return room;
    const long width = (area.right - area.left) - (frame.right - frame.left);
    const long height = (area.bottom - area.top) - (frame.bottom - frame.top);
    if (width > 0 && height > 0)
    {
        room.width = static_cast<unsigned>(width);
        room.height = static_cast<unsigned>(height);
    }
    return room;
}

}
