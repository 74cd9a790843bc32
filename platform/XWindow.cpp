#include "XWindow.h"

#include <OgreRenderWindow.h>

namespace vantrel::platform
{

XWindow xWindowOf(Ogre::RenderWindow& window)
{
    XWindow x;
    window.getCustomAttribute("XDISPLAY", &x.display);
    window.getCustomAttribute("WINDOW", &x.handle);
    return x;
}

}
