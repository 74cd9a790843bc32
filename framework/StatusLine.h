#pragma once

// A line of text of the program's own, at the top-left corner of the window:
// light text in the framework's font on a dark panel as wide as the text, one
// line high. The key help keeps below it while it is shown. Its overlay is
// made in code the first time a text is shown, so it needs no script; the
// font and the panel's material are the statistics overlay's.

#include "OverlayCaption.h"

#include <OgrePrerequisites.h>

namespace Ogre
{
class Overlay;
class OverlayContainer;
class TextAreaOverlayElement;
}

namespace vantrel
{

class StatusLine
{
public:
    /// The overlay's name, and its place and type size in pixels.
    static constexpr const char* overlayName = "Vantrel/StatusLine";
    static constexpr int left = 8, top = 8, charHeight = 18, spaceWidth = 6, padding = 5;

    StatusLine() = default;
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    /// Shows the line with this text (UTF-8), set only when it changed.
    /// Without the framework's font it shows nothing, and the log says so once.
    /// A text no longer than OverlayCaption::room allocates nothing once shown.
    void show(const char* utf8, std::size_t length);
    void show(const Ogre::String& utf8) { show(utf8.data(), utf8.size()); }
    void show(const CaptionText& text) { show(text.data(), text.size()); }
    void hide();
    bool isVisible() const;
    /// The text shown last, as UTF-8.
    const Ogre::String& text() const { return shown; }

    /// Where the status line's panel ends, in pixels from the window's top,
    /// while one is shown; 0 while none is.
    static Ogre::Real bottom();

private:
    bool make();
    void fitPanel();

    Ogre::Overlay* overlay = nullptr;
    Ogre::OverlayContainer* panel = nullptr;
    Ogre::TextAreaOverlayElement* textArea = nullptr;
    OverlayCaption caption;
    Ogre::String shown;
    bool unavailable = false;
};

}
