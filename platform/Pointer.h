#pragma once

// Where the pointer is, and putting it back there. The input library moves
// the pointer into the render window's top-left corner when it attaches the
// mouse, though the program grabs nothing; the frame listener reads the
// pointer's place first and puts it back afterwards.

namespace Ogre
{
class RenderWindow;
}

namespace vantrel::platform
{

/// A place of the pointer on the screen of a window.
struct PointerPlace
{
    int x = 0;
    int y = 0;
    bool known = false; ///< false when the place could not be read
};

#if defined(_WIN32)
// The input library moves no pointer there.
inline PointerPlace pointerPlace(Ogre::RenderWindow*)
{
    return PointerPlace();
}
inline bool putPointerBack(Ogre::RenderWindow*, const PointerPlace&)
{
    return false;
}
/// Whether the pointer is over the client area of `window` (and no other
/// window is over it there).
bool pointerOverWindow(Ogre::RenderWindow* window);
/// Where the pointer is on the screen (`known` false when it cannot be read).
PointerPlace pointerOnScreen();
#else
// The X server reports the pointer's motion over the window alone.
inline bool pointerOverWindow(Ogre::RenderWindow*)
{
    return true;
}
/// Where the pointer is now, on the screen of `window`.
PointerPlace pointerPlace(Ogre::RenderWindow* window);
/// Moves the pointer to `place` when it is elsewhere now, and waits until the
/// display has done so; true when it was moved.
bool putPointerBack(Ogre::RenderWindow* window, const PointerPlace& place);
#endif

}
