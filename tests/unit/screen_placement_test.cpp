// A render window larger than the screen, in either direction or both, is
// moved so that its top-left corner lies on the screen, and keeps its size;
// one that fits stays where the engine put it.

#include "ScreenPlacement.h"
#include "TestApplication.h"
#include "Workspace.h"

#include <OgreRenderWindow.h>
#include <OgreRoot.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

using testing_support::TestApplication;
using testing_support::Workspace;

namespace
{

struct Place
{
    int left = 0, top = 0;
    unsigned width = 0, height = 0;
};

// Where the window lies on its screen, as the X server has it.
Place placeOf(Ogre::RenderWindow* window)
{
    Display* display = nullptr;
    ::Window handle = 0;
    window->getCustomAttribute("XDISPLAY", &display);
    window->getCustomAttribute("WINDOW", &handle);
    Place place;
    XWindowAttributes attributes;
    ::Window child = 0;
    if (display && handle && XGetWindowAttributes(display, handle, &attributes) &&
        XTranslateCoordinates(display, handle, attributes.root, 0, 0, &place.left, &place.top, &child))
    {
        place.width = unsigned(attributes.width);
        place.height = unsigned(attributes.height);
    }
    return place;
}

} // namespace

TEST(ScreenPlacement, AWindowLargerThanTheScreenInAnyDirectionGetsItsCornerOnTheScreen)
{
    Workspace workspace;
    TestApplication app;
    ASSERT_TRUE(app.start());
    const vantrel::platform::ScreenFit screen = vantrel::platform::keepTopLeftCornerOnScreen(app.window);
    ASSERT_GT(screen.screenWidth, 0u);
    ASSERT_FALSE(screen.larger);

    const struct
    {
        const char* what;
        unsigned width, height;
        bool larger;
    } cases[] = {
        {"wider, not taller", screen.screenWidth + 300, 200, true},
        {"taller, not wider", 200, screen.screenHeight + 300, true},
        {"wider and taller", screen.screenWidth + 300, screen.screenHeight + 300, true},
        {"smaller", 300, 200, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Ogre::RenderWindow* window =
            app.root->createRenderWindow(std::string("placed ") + c.what, c.width, c.height, false);
        const Place before = placeOf(window);
        if (c.larger) // the engine centres it, so the case proves something
        {
            EXPECT_TRUE(before.left < 0 || before.top < 0) << "it started on the screen";
        }
        const vantrel::platform::ScreenFit fit = vantrel::platform::keepTopLeftCornerOnScreen(window);
        const Place after = placeOf(window);
        EXPECT_EQ(fit.larger, c.larger);
        EXPECT_GE(after.left, 0);
        EXPECT_GE(after.top, 0);
        EXPECT_EQ(after.width, c.width);
        EXPECT_EQ(after.height, c.height);
        if (!c.larger)
        {
            EXPECT_EQ(after.left, before.left) << "a window that fits was moved";
            EXPECT_EQ(after.top, before.top);
        }
        app.root->destroyRenderTarget(window);
    }
}
