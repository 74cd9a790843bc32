/*
 * Shows a text with an OK button in a plain Xlib window and blocks until the user dismisses it or
 * a stop signal arrives. showXMessageBox opens a connection of its own and loads the font; the
 * text is then wrapped and every rectangle placed once, before the window exists. After that the
 * event loop changes only the first visible line and the button's state, and each redraw paints
 * the whole box from these. The box has to be gone before the font is freed and the connection
 * closed.
 */
#include "XMessageBox.h"

#include "StopSignals.h"
#include "TextWrap.h"
#include "XMessageBoxLayout.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace vantrel::platform
{

namespace
{
// Spacing, in pixels.
const int screenMargin = 8; // kept free at every edge of the screen
const int padding = 12;     // inside the box, around the text and the button
const int scrollBarWidth = 8;
const int longestLine = 100; // characters; longer lines are hard to follow

const char* const buttonLabel = "OK";

// Errors of requests the box makes (focus on a window that is not viewable
// yet, a window destroyed from outside) must not end the program, which is
// what Xlib's default handler does.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Tabulates the font's widths in pixels, so that wrapping and measuring need no calls to Xlib for
// each piece of text.
CharWidths charWidths(const XFontStruct& font)
{
    auto widthOf = [&font](unsigned int c) {
        // Xlib leaves per_char null when all characters of a font have the same metrics, which
        // max_bounds then holds.
        if (!font.per_char)
            return static_cast<int>(font.max_bounds.width);
        // -1 marks a character the font lacks. The range is checked first because per_char starts
        // at the font's first character: if that is 32, "A" (65) is entry 33. A font whose rows
        // start above 0 has no single-byte characters.
        if (font.min_byte1 != 0 || c < font.min_char_or_byte2 || c > font.max_char_or_byte2)
            return -1;
        const XCharStruct& metrics = font.per_char[c - font.min_char_or_byte2];
        // X describes a missing character inside the range by metrics that are all zero. A space
        // draws nothing but has a width, so it counts as present.
        const bool exists = metrics.width || metrics.lbearing || metrics.rbearing || metrics.ascent ||
                            metrics.descent;
        return exists ? static_cast<int>(metrics.width) : -1;
    };
    // A character that the font lacks is drawn as its default character.
    const int fallback = std::max(0, widthOf(font.default_char));
    // When the default character is missing too, the fallback is 0, since X then draws nothing; no
    // entry is ever negative.
    CharWidths widths{};
    for (unsigned int c = 0; c < widths.size(); ++c)
    {
        const int width = widthOf(c);
        widths[c] = width >= 0 ? width : fallback;
    }
    return widths;
}

// The pixel value of a colour given in 16-bit parts. If the colormap cannot supply it, `fallback`
// is used, so the box can still be drawn in black and white.
unsigned long colour(Display* display, int screen, unsigned short red, unsigned short green, unsigned short blue,
                     unsigned long fallback)
{
    XColor wanted{};
    wanted.red = red;
    wanted.green = green;
    wanted.blue = blue;
    wanted.flags = DoRed | DoGreen | DoBlue;
    return XAllocColor(display, DefaultColormap(display, screen), &wanted) ? wanted.pixel : fallback;
}

using Rect = BoxRect;
using Layout = BoxLayout;
}

// Works out the box from the text, the font's measures and the screen's size alone, without a
// window. The examples below take a font 6 pixels wide and 13 high on a screen of 1024 x 768. The
// font's height must be positive, since the free height is divided by it.
BoxLayout layOutMessageBox(const std::string& text, const XFontStruct& font, const CharWidths& widths,
                           int screenWidth, int screenHeight)
{
    Layout layout;
    layout.lineHeight = font.ascent + font.descent;
    const int charWidth = std::max(1, static_cast<int>(font.max_bounds.width));
    // Two characters of space on each side of the label, but never less than eight characters in
    // all: here max(48, 12 + 24) = 48.
    const int buttonWidth = std::max(8 * charWidth, textWidth(buttonLabel, widths) + 4 * charWidth);
    const int buttonHeight = layout.lineHeight + 12;

    // The 16 characters are kept even on a narrower screen, where the box then runs past the edge.
    const int widest = std::max(screenWidth - 2 * screenMargin, 16 * charWidth);
    const int tallest = std::max(screenHeight - 2 * screenMargin, 0);
    // The three paddings lie above the text, between text and button, and below the button. Here
    // (752 - 36 - 25) / 13 gives 53 lines. At least one line is shown, however low the screen.
    const int room = std::max(1, (tallest - 3 * padding - buttonHeight) / layout.lineHeight);

    int textRoom = std::min(widest - 2 * padding, longestLine * charWidth);
    layout.lines = wrapText(text, textRoom, widths);
    int barRoom = 0;
    // Whether the text scrolls is known only after a first wrapping at full width. The bar then
    // takes 8 + 6 = 14 pixels, so the text is wrapped again at 586 instead of 600; keeping the
    // first lines would let them run under the bar.
    if (static_cast<int>(layout.lines.size()) > room)
    {
        // It scrolls: make room for the scroll bar beside the text.
        barRoom = scrollBarWidth + padding / 2;
        textRoom -= barRoom;
        layout.lines = wrapText(text, textRoom, widths);
    }
    layout.visibleLines = std::min(room, static_cast<int>(layout.lines.size()));

    int longest = 0;
    for (const std::string& line : layout.lines)
        longest = std::max(longest, textWidth(line, widths));
    // A scrolling box shows a line counter to the left of the button, in the same row. The sample
    // text reserves room for five-digit numbers, so that the counter does not reach the button.
    if (layout.scrolls())
        longest = std::max(longest, textWidth("Lines 00000-00000 of 00000", widths) + padding + buttonWidth);
    // The box shrinks to its longest line, within limits: 300 pixels of text without a bar give
    // max(300, 48, 144) + 24 = 324.
    layout.width = std::min(widest, std::max({longest + barRoom, buttonWidth, 24 * charWidth}) + 2 * padding);
    layout.height = 3 * padding + layout.visibleLines * layout.lineHeight + buttonHeight;

    // The text area ends barRoom before the right padding and the bar fills the last 8 pixels of
    // that, which leaves a gap of 6. Without scrolling the bar's rectangle is set but not drawn.
    layout.text = Rect{padding, padding, layout.width - 2 * padding - barRoom, layout.visibleLines * layout.lineHeight};
    layout.scrollBar = Rect{layout.width - padding - scrollBarWidth, padding, scrollBarWidth, layout.text.height};
    layout.button = Rect{(layout.width - buttonWidth) / 2, layout.height - padding - buttonHeight, buttonWidth,
                         buttonHeight};
    if (layout.scrolls())
        layout.button.x = layout.width - padding - buttonWidth;
    return layout;
}

namespace
{

// Owns the window and the graphics context; the connection and the font are borrowed and must
// outlive it.
class MessageBox
{
public:
    MessageBox(Display* connection, XFontStruct* textFont, const std::string& title, const std::string& text)
        : display(connection), font(textFont), screen(DefaultScreen(connection))
    {
        const CharWidths widths = charWidths(*font);
        layout = layOutMessageBox(text, *font, widths, DisplayWidth(display, screen), DisplayHeight(display, screen));
        black = BlackPixel(display, screen);
        const unsigned long white = WhitePixel(display, screen);
        face = colour(display, screen, 0xeeee, 0xeeee, 0xeeee, white);
        buttonFace = colour(display, screen, 0xdddd, 0xdddd, 0xdddd, white);
        shadow = colour(display, screen, 0x7777, 0x7777, 0x7777, black);

        // Centred, but with the upper left corner never off the screen when the box is larger than
        // it.
        const int left = std::max(0, (DisplayWidth(display, screen) - layout.width) / 2);
        const int top = std::max(0, (DisplayHeight(display, screen) - layout.height) / 2);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), left, top,
                                     static_cast<unsigned>(layout.width), static_cast<unsigned>(layout.height), 1,
                                     shadow, face);
        // This comes before the window is mapped, because a window manager reads these properties
        // when it first sees the window.
        describeWindow(title, left, top);
        // Also chosen before mapping, or the first MapNotify and Expose could be missed and the
        // box stay without focus or empty. StructureNotifyMask brings MapNotify and DestroyNotify.
        XSelectInput(display, window,
                     ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
        XGCValues values{};
        values.font = font->fid;
        values.foreground = black;
        gc = XCreateGC(display, window, GCFont | GCForeground, &values);
        XMapRaised(display, window);
    }

    MessageBox(const MessageBox&) = delete;
    MessageBox& operator=(const MessageBox&) = delete;

    // A window destroyed from outside must not be destroyed again. XSync waits until the server
    // has handled every request, so that late errors still reach ignoreXError, which the caller
    // removes afterwards.
    ~MessageBox()
    {
        XFreeGC(display, gc);
        if (!destroyed)
            XDestroyWindow(display, window);
        XSync(display, False);
    }

    /// Handles events until the box is dismissed or a stop signal arrives.
    void run()
    {
        bool done = false;
        while (!done)
        {
            // XNextEvent would block without looking at the stop flag, so it is called only once
            // an event is known to be queued.
            if (!nextEvent())
                return;
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type)
            {
            case MapNotify:
                // With no window manager nobody else gives the box the keyboard.
                XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
                break;
            case Expose:
                // The count tells how many Expose events are still to follow; as everything is
                // repainted, the last of a series is enough.
                if (event.xexpose.count == 0)
                    draw();
                break;
            case KeyPress:
                // Index 0 is the key's symbol without modifiers, so Shift or Caps Lock makes no
                // difference.
                done = key(XLookupKeysym(&event.xkey, 0));
                break;
            case ButtonPress:
                // Pressing only arms the button; the release decides. X reports the mouse wheel as
                // buttons 4 (up) and 5 (down), and each step moves three lines.
                if (event.xbutton.button == Button1 && layout.button.contains(event.xbutton.x, event.xbutton.y))
                {
                    pressed = true;
                    draw();
                }
                else if (event.xbutton.button == Button4)
                    scrollBy(-3);
                else if (event.xbutton.button == Button5)
                    scrollBy(3);
                break;
            case ButtonRelease:
                // Letting go outside the button cancels the click. The release arrives even when
                // the pointer has left the window, since X keeps sending the pointer's events
                // there while a button is held.
                if (event.xbutton.button == Button1 && pressed)
                {
                    pressed = false;
                    done = layout.button.contains(event.xbutton.x, event.xbutton.y);
                    if (!done)
                        draw();
                }
                break;
            case ClientMessage:
                // The window manager only asks for the close here; the window still exists and the
                // destructor destroys it.
                done = event.xclient.message_type == wmProtocols &&
                       static_cast<Atom>(event.xclient.data.l[0]) == wmDeleteWindow;
                break;
            case DestroyNotify:
                destroyed = done = event.xdestroywindow.window == window;
                break;
            default:
                break;
            }
        }
    }

private:
    /// Waits until an event is queued (true) or a stop signal has arrived
    /// (false). The signal's handler only sets a flag and the wait is not
    /// woken by it, so the wait looks at the flag several times a second.
    bool nextEvent()
    {
        const int waitMs = 100;
        // XPending also sends the requests still buffered, so nothing drawn is held back during
        // the wait. The result of poll does not matter: after data, a timeout or an interruption
        // the loop checks the queue and the flag again.
        while (XPending(display) == 0)
        {
            if (stopRequested())
                return false;
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, waitMs);
        }
        // A stop request takes precedence over events already queued.
        return !stopRequested();
    }

    void describeWindow(const std::string& title, int left, int top)
    {
        // The title is set twice: WM_NAME for older window managers and _NET_WM_NAME, marked as
        // UTF-8, for those that know it.
        XStoreName(display, window, title.c_str());
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));

        XClassHint classHint{};
        // XClassHint wants pointers to writable characters, hence the local strings; they need to
        // last only until XSetClassHint has stored them in the property.
        std::string name = "message-box";
        std::string className = "MessageBox";
        classHint.res_name = name.data();
        classHint.res_class = className.data();
        XSetClassHint(display, window, &classHint);

        // A fixed size at the chosen place.
        XSizeHints* size = XAllocSizeHints();
        // Equal smallest and largest sizes tell the window manager not to offer resizing, which
        // the fixed layout could not follow.
        size->flags = USPosition | PPosition | PSize | PMinSize | PMaxSize;
        size->x = left;
        size->y = top;
        size->width = size->min_width = size->max_width = layout.width;
        size->height = size->min_height = size->max_height = layout.height;
        XWMHints* hints = XAllocWMHints();
        hints->flags = InputHint | StateHint;
        hints->input = True;
        hints->initial_state = NormalState;
        XSetWMProperties(display, window, nullptr, nullptr, nullptr, 0, size, hints, nullptr);
        XFree(hints);
        XFree(size);

        // Both atoms are kept for run(), which recognises the close request by them. Without this
        // protocol a window manager would typically cut the whole connection to close the box.
        wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
        wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display, window, &wmDeleteWindow, 1);
        Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        // Xlib takes format 32 data as an array of long, even where long has 64 bits; an Atom has
        // that size, so its address can be passed directly.
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
    }

    // True when the key dismisses the box.
    bool key(KeySym symbol)
    {
        switch (symbol)
        {
        case XK_Return:
        case XK_KP_Enter:
        case XK_Escape:
            return true;
        case XK_Up:
            scrollBy(-1);
            break;
        case XK_Down:
            scrollBy(1);
            break;
        case XK_Page_Up:
            // A page is one line less than is visible, so one line stays in view for orientation:
            // 52 of 53. A box with a single visible line still moves by one.
            scrollBy(-std::max(1, layout.visibleLines - 1));
            break;
        case XK_Page_Down:
            scrollBy(std::max(1, layout.visibleLines - 1));
            break;
        case XK_Home:
            // Home and End move by the whole number of lines and rely on scrollBy to stop at the
            // ends.
            scrollBy(-static_cast<int>(layout.lines.size()));
            break;
        case XK_End:
            scrollBy(static_cast<int>(layout.lines.size()));
            break;
        default:
            break;
        }
        return false;
    }

    void scrollBy(int lines)
    {
        // The highest first line that still fills the text area: 200 lines with 53 visible give
        // 147. This limit also keeps draw() from reading past the last line.
        const int last = static_cast<int>(layout.lines.size()) - layout.visibleLines;
        const int wanted = std::clamp(firstLine + lines, 0, std::max(0, last));
        if (wanted == firstLine)
            return;
        firstLine = wanted;
        draw();
    }

    // X places text by its baseline, so callers add the font's ascent to the top of a line.
    void drawString(int x, int baseline, const std::string& text)
    {
        XDrawString(display, window, gc, x, baseline, text.data(), static_cast<int>(text.size()));
    }

    // The one graphics context serves all parts, so the foreground is set anew before each part
    // that changes colour.
    void draw()
    {
        XClearWindow(display, window);
        XSetForeground(display, gc, black);
        for (int i = 0; i < layout.visibleLines; ++i)
            drawString(layout.text.x, layout.text.y + i * layout.lineHeight + font->ascent,
                       layout.lines[static_cast<size_t>(firstLine + i)]);
        const Rect& b = layout.button;
        if (layout.scrolls())
        {
            const int total = static_cast<int>(layout.lines.size());
            const std::string where = "Lines " + std::to_string(firstLine + 1) + "-" +
                                      std::to_string(firstLine + layout.visibleLines) + " of " +
                                      std::to_string(total);
            // Centres the text's height in the button's row: height 25, ascent 11 and descent 2
            // put the baseline at 17, with 6 pixels free above and below.
            drawString(padding, b.y + (b.height + font->ascent - font->descent) / 2, where);

            const Rect& bar = layout.scrollBar;
            XSetForeground(display, gc, buttonFace);
            XFillRectangle(display, window, gc, bar.x, bar.y, static_cast<unsigned>(bar.width),
                           static_cast<unsigned>(bar.height));
            const int thumbHeight = std::max(8, bar.height * layout.visibleLines / total);
            const int thumbTop = bar.y + (bar.height - thumbHeight) * firstLine /
                                             std::max(1, total - layout.visibleLines);
            XSetForeground(display, gc, shadow);
            XFillRectangle(display, window, gc, bar.x, thumbTop, static_cast<unsigned>(bar.width),
                           static_cast<unsigned>(thumbHeight));
        }

        XSetForeground(display, gc, buttonFace);
        XFillRectangle(display, window, gc, b.x, b.y, static_cast<unsigned>(b.width), static_cast<unsigned>(b.height));
        XSetForeground(display, gc, pressed ? black : shadow);
        // The default button's frame: two pixels, one of them inside.
        XDrawRectangle(display, window, gc, b.x, b.y, static_cast<unsigned>(b.width - 1),
                       static_cast<unsigned>(b.height - 1));
        // XDrawRectangle covers one pixel more than the width and height it is given. For a button
        // 48 wide, 47 therefore ends on its last column, and 45 from one pixel in stays inside
        // that frame.
        XDrawRectangle(display, window, gc, b.x + 1, b.y + 1, static_cast<unsigned>(b.width - 3),
                       static_cast<unsigned>(b.height - 3));
        XSetForeground(display, gc, black);
        const std::string label = buttonLabel;
        const int labelWidth = XTextWidth(font, label.data(), static_cast<int>(label.size()));
        // A pressed button's label moves one pixel right and down, as if pushed in.
        const int shift = pressed ? 1 : 0;
        drawString(b.x + (b.width - labelWidth) / 2 + shift,
                   b.y + (b.height + font->ascent - font->descent) / 2 + shift, label);
        XFlush(display);
    }

    Display* display;
    XFontStruct* font;
    int screen;
    Layout layout;
    Window window = 0;
    GC gc = nullptr;
    Atom wmProtocols = 0;
    Atom wmDeleteWindow = 0;
    unsigned long black = 0, face = 0, buttonFace = 0, shadow = 0;
    // Index of the topmost line shown; it stays 0 when all lines fit.
    int firstLine = 0;
    bool pressed = false;
    bool destroyed = false;
};
}

// Returns true once the box has closed, for a stop signal as well, and false with the reason in
// `failure` when it could not be shown. On success `failure` is left as it was.
bool showXMessageBox(const std::string& title, const std::string& text, std::string& failure)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        // getenv gives null for an unset variable, which must not be put into a std::string.
        const char* name = std::getenv("DISPLAY");
        failure = std::string("cannot open the X display \"") + (name ? name : "") + "\"";
        return false;
    }
    XFontStruct* font = XLoadQueryFont(display, "fixed");
    if (!font)
    {
        failure = "the X server has no font \"fixed\"";
        XCloseDisplay(display);
        return false;
    }
    // The handler applies to the whole process, so the previous one is put back afterwards. The
    // block below ends the box's life before that, and before the font and connection it uses are
    // released.
    XErrorHandler previous = XSetErrorHandler(ignoreXError);
    {
        MessageBox box(display, font, title, text);
        box.run();
    }
    XSetErrorHandler(previous);
    XFreeFont(display, font);
    XCloseDisplay(display);
    return true;
}

}
