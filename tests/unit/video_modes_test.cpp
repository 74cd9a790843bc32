// The window sizes the settings dialog offers beside the render system's own
// video modes: those that fit the room a window has on the screen.

#include "VideoModes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vantrel::platform::WindowRoom;

namespace
{

TEST(VideoModes, TheRoomAndTheCommonSizesBelowItAreAddedSortedAndOnce)
{
    // The expected lists also fix the order, which goes by number: as text, "1024 x 768" would
    // come before "800 x 600". In the room of 1278 x 1001 the common sizes 1280 wide are left out,
    // while the offered 1280 x 1024 stays although it does not fit. A size offered as " 640 x 480"
    // keeps its leading space and still counts as the common one.
    const struct
    {
        const char* name;
        std::vector<std::string> offered;
        WindowRoom room;
        std::vector<std::string> modes;
    } cases[] = {
        {"a virtual screen's one mode, the room the whole screen",
         {"1280 x 1024"},
         {1280, 1024},
         {"640 x 480", "800 x 600", "1024 x 768", "1280 x 720", "1280 x 800", "1280 x 960", "1280 x 1024"}},
        {"inside a frame: the screen's mode stays, the room comes beside it",
         {"1280 x 1024"},
         {1278, 1001},
         {"640 x 480", "800 x 600", "1024 x 768", "1278 x 1001", "1280 x 1024"}},
        {"modes already offered are not doubled, however written",
         {"800 x 600", "1024 x 768", " 640 x 480"},
         {1024, 768},
         {" 640 x 480", "800 x 600", "1024 x 768"}},
        {"a room smaller than every common size",
         {"1920 x 1080"},
         {600, 400},
         {"600 x 400", "1920 x 1080"}},
        {"no room known: the offered modes, sorted",
         {"1920 x 1080", "1024 x 768"},
         {0, 0},
         {"1024 x 768", "1920 x 1080"}},
        {"a mode that is no size stays, last",
         {"whatever", "800 x 600"},
         {800, 600},
         {"640 x 480", "800 x 600", "whatever"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.modes, vantrel::platform::withSizesThatFit(c.offered, c.room));
    }
}

TEST(VideoModes, AModeFitsWhenNeitherSideIsLargerAndTheLargestIsByArea)
{
    // Each side is checked by itself: 1280 x 1000 is two too wide though its height fits, and 1000
    // x 1024 is too high though its width fits.
    const WindowRoom room{1278, 1001};
    EXPECT_TRUE(vantrel::platform::videoModeFits("1278 x 1001", room));
    EXPECT_TRUE(vantrel::platform::videoModeFits("800 x 600", room));
    EXPECT_FALSE(vantrel::platform::videoModeFits("1280 x 1000", room));
    EXPECT_FALSE(vantrel::platform::videoModeFits("1000 x 1024", room));
    EXPECT_FALSE(vantrel::platform::videoModeFits("800x600", room)) << "not the render system's way of writing it";
    EXPECT_FALSE(vantrel::platform::videoModeFits("", room));

    // 1200 x 720 covers 864,000 pixels and 1024 x 768 only 786,432, so the lower but wider mode
    // wins; 1280 x 1024 is larger still but does not fit.
    EXPECT_EQ("1200 x 720", vantrel::platform::largestThatFits({"1024 x 768", "1200 x 720", "1280 x 1024"}, room));
    // One mode is too large and the other is no size, so the result is an empty string.
    EXPECT_EQ("", vantrel::platform::largestThatFits({"1280 x 1024", "none"}, room));
}

}
