#pragma once

namespace Ogre
{
class RenderWindow;
}

namespace vantrel::platform
{

/// How a render window lies on the screen it was opened on.
struct ScreenFit
{
    unsigned screenWidth = 0; ///< 0 when the screen's size cannot be told
    unsigned screenHeight = 0;
    bool larger = false;      ///< the window is wider or taller than the screen
};

/// The engine centres a new window on the screen, so one larger than the
/// screen starts with its top-left corner off it. The input library puts the
/// pointer just inside that corner when it attaches the mouse; off the screen
/// the pointer lands elsewhere instead, and that jump reaches the program as
/// mouse motion. This moves such a window so that its top-left corner is on
/// the screen (its size stays), and waits until the display has done so.
/// Under a window manager, a window that fits the work area with the frame
/// the manager gives it is moved, centred, into the work area: centred on the
/// screen without its frame, its lower edge could be off the screen.
#if defined(_WIN32)
inline ScreenFit keepTopLeftCornerOnScreen(Ogre::RenderWindow*)
{
    return ScreenFit(); // not needed there: nothing warps the pointer to the corner
}
#else
ScreenFit keepTopLeftCornerOnScreen(Ogre::RenderWindow* window);
#endif

}
