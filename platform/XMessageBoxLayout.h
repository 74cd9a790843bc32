#pragma once

// Where the message box of XMessageBox.h puts its text, scroll bar and
// button, for a text, a font and a screen size.

#include "TextWrap.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace vantrel::platform
{

struct BoxRect
{
    int x, y, width, height;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

struct BoxLayout
{
    std::vector<std::string> lines; // the text, wrapped to the text's width
    int lineHeight = 0;
    int visibleLines = 0; // lines the box has room for; fewer than lines.size() when it scrolls
    int width = 0;
    int height = 0;
    BoxRect text{};
    BoxRect scrollBar{};
    BoxRect button{};

    bool scrolls() const { return visibleLines < static_cast<int>(lines.size()); }
};

/// The box for `text` in `font` (whose characters are `widths` wide) on a
/// screen of the given size: no wider or taller than the screen less a margin,
/// the text wrapped to the room beside the scroll bar when it scrolls.
BoxLayout layOutMessageBox(const std::string& text, const XFontStruct& font, const CharWidths& widths,
                           int screenWidth, int screenHeight);

}
