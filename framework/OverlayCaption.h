#pragma once

// Captions that are rewritten every frame without allocating: the text is
// composed in a buffer of fixed size (CaptionText) and handed to its element
// through a display string that keeps its room (OverlayCaption), and only
// when the element shows something else.

#include <OgrePrerequisites.h>
#include <Overlay/OgreUTFString.h>

#include <cstddef>

namespace Ogre
{
class OverlayElement;
}

namespace vantrel
{


/// One line of text composed in a buffer of its own; what does not fit is
/// left off. Numbers come out as StringConverter::toString writes them.
class CaptionText
{
public:
    static constexpr std::size_t capacity = 160;

    CaptionText& clear()
    {
        length = 0;
        return *this;
    }
    CaptionText& text(const char* ascii);
    /// Six significant digits in an ostream's default notation (printf's %g):
    /// "33.3333", "1.23457e+06", "1e-07", "-0", "inf", "nan".
    CaptionText& real(Ogre::Real value);
    CaptionText& count(unsigned long long value);
    /// Fixed notation with `decimals` digits after the point (printf's %.*f).
    CaptionText& fixed(double value, int decimals);
    /// "x y z" and "w x y z", each as real() writes it.
    CaptionText& vector(const Ogre::Vector3& value);
    CaptionText& quaternion(const Ogre::Quaternion& value);

    const char* data() const { return buffer; }
    std::size_t size() const { return length; }

private:
    char buffer[capacity];
    std::size_t length = 0;
};

/// An overlay element's caption, set from UTF-8 text only when the element
/// shows something else. The text reaches the element through a display
/// string of this object's own, and the element copies it into its own
/// string; both keep their room from one setting to the next, and both get
/// room for `room` code points up front, so that setting a text no longer
/// than that allocates nothing.
class OverlayCaption
{
public:
    static constexpr std::size_t room = CaptionText::capacity;

    OverlayCaption();

    /// The element to write to (null: none); it keeps what it shows.
    void bind(Ogre::OverlayElement* element);
    Ogre::OverlayElement* element() const { return target; }

    void show(const char* utf8, std::size_t length);
    void show(const CaptionText& text) { show(text.data(), text.size()); }
    void show(const Ogre::String& utf8) { show(utf8.data(), utf8.size()); }

private:
    Ogre::OverlayElement* target = nullptr;
    Ogre::String source;     // the text that `caption` holds, as UTF-8
    Ogre::UTFString caption; // the text as the element takes it
};

}
