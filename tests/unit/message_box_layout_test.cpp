// The error box's layout: its text is wrapped to the room it is drawn in,
// beside the scroll bar when it scrolls, and the box fits the screen.

// Google Test first: Xlib's macros (None) would clash with its names.
#include <gtest/gtest.h>

#include "XMessageBoxLayout.h"

#include <string>

namespace
{

// The metrics of a fixed font of 6 x 13 pixels, as the X server's "fixed".
XFontStruct fixedFont()
{
    XFontStruct font{};
    font.ascent = 11;
    font.descent = 2;
    font.max_bounds.width = 6;
    return font;
}

// `count` rows of `words` words of `letters` letters each.
std::string rows(int count, int words, int letters = 5)
{
    std::string text;
    for (int row = 0; row < count; ++row)
    {
        for (int word = 0; word < words; ++word)
            text += std::string(size_t(letters), char('a' + word % 26)) + " ";
        text += "\n";
    }
    return text;
}

} // namespace

TEST(MessageBoxLayout, TheTextIsWrappedToItsRoomBesideTheScrollBarAndTheBoxFitsTheScreen)
{
    vantrel::platform::CharWidths widths;
    widths.fill(6);
    const XFontStruct font = fixedFont();
    const struct
    {
        const char* what;
        std::string text;
        int screenWidth, screenHeight;
        bool scrolls;
    } cases[] = {
        {"short lines that fit", rows(5, 4), 640, 480, false},
        {"long lines that fit in height", rows(5, 60), 640, 480, false},
        {"long lines that scroll", rows(300, 60), 640, 480, true},
        {"short lines that scroll", rows(300, 2), 640, 480, true},
        {"long lines that scroll on a narrow screen", rows(300, 60), 320, 240, true},
        // Words of one letter fill a line to within a character of its room.
        {"long lines of short words that scroll", rows(300, 150, 1), 640, 480, true},
        {"long lines of short words that scroll on a wide screen", rows(300, 150, 1), 1920, 480, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const vantrel::platform::BoxLayout layout =
            vantrel::platform::layOutMessageBox(c.text, font, widths, c.screenWidth, c.screenHeight);
        EXPECT_EQ(layout.scrolls(), c.scrolls);
        EXPECT_LE(layout.width, c.screenWidth);
        EXPECT_LE(layout.height, c.screenHeight);
        int widest = 0;
        for (const std::string& line : layout.lines)
            widest = std::max(widest, vantrel::platform::textWidth(line, widths));
        EXPECT_LE(widest, layout.text.width) << "a line runs out of the text's room";
        if (c.scrolls)
        {
            EXPECT_LE(layout.text.x + layout.text.width, layout.scrollBar.x) << "the text runs under the scroll bar";
            EXPECT_LE(layout.scrollBar.x + layout.scrollBar.width, layout.width);
        }
    }
}
