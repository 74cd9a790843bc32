#pragma once

// Window sizes that fit the screen, for the settings dialog. The render
// system offers the screen's own video modes, which under a window manager
// (whose frame adds a title bar) or beside a desktop's panels leave part of a
// window off the screen; a virtual screen such as Xvfb has only its own size.
// On Windows the engine makes such a window smaller than asked, to fit.

#include <string>
#include <vector>

namespace vantrel::platform
{

/// The room a window has inside its frame: the screen's work area less the
/// window manager's frame. 0 x 0 when it cannot be told.
struct WindowRoom
{
    unsigned width = 0;
    unsigned height = 0;
};

/// Whether a video mode ("1024 x 768", maybe followed by more) is a size of
/// at most `room`; false for a text that is no size.
bool videoModeFits(const std::string& mode, WindowRoom room);

/// `offered` with the sizes added that fit `room`: the room itself and the
/// common window sizes below it; sorted by width, then height, each once. A
/// mode that is no size stays, after the sizes.
std::vector<std::string> withSizesThatFit(const std::vector<std::string>& offered, WindowRoom room);

/// The largest of `modes` by area that fits `room`, or an empty text.
std::string largestThatFits(const std::vector<std::string>& modes, WindowRoom room);

/// The room on the screen. On X, on the default screen of the display named
/// by $DISPLAY: the work area that the window manager announces
/// (_NET_WORKAREA, else the whole screen) less the frame it puts around a
/// window (_NET_FRAME_EXTENTS, asked for with _NET_REQUEST_FRAME_EXTENTS; none
/// without a window manager). On Windows, the primary monitor's work area
/// (the screen less the taskbar) less the frame of the engine's render
/// window, a window with a title bar and sizing borders.
WindowRoom roomOnTheScreen();

}
