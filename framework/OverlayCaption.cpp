#include "OverlayCaption.h"

#include <OgreQuaternion.h>
#include <OgreVector.h>
#include <Overlay/OgreOverlayElement.h>

#include <charconv>

namespace vantrel
{

// std::to_chars writes as printf does in the "C" locale, which is what the
// engine's converter gets from its stream: an ostream at precision 6 and no
// format flags writes a number as %g does, a float widened to double.

CaptionText& CaptionText::text(const char* ascii)
{
    while (*ascii && length < capacity)
        buffer[length++] = *ascii++;
    return *this;
}

CaptionText& CaptionText::real(Ogre::Real value)
{
    const auto written =
        std::to_chars(buffer + length, buffer + capacity, double(value), std::chars_format::general, 6);
    if (written.ec == std::errc())
        length = std::size_t(written.ptr - buffer);
    return *this;
}

CaptionText& CaptionText::count(unsigned long long value)
{
    const auto written = std::to_chars(buffer + length, buffer + capacity, value);
    if (written.ec == std::errc())
        length = std::size_t(written.ptr - buffer);
    return *this;
}

CaptionText& CaptionText::fixed(double value, int decimals)
{
    const auto written = std::to_chars(buffer + length, buffer + capacity, value, std::chars_format::fixed, decimals);
    if (written.ec == std::errc())
        length = std::size_t(written.ptr - buffer);
    return *this;
}

CaptionText& CaptionText::vector(const Ogre::Vector3& value)
{
    return real(value.x).text(" ").real(value.y).text(" ").real(value.z);
}

CaptionText& CaptionText::quaternion(const Ogre::Quaternion& value)
{
    return real(value.w).text(" ").real(value.x).text(" ").real(value.y).text(" ").real(value.z);
}

OverlayCaption::OverlayCaption()
{
    source.reserve(room);
    caption.reserve(room);
}

void OverlayCaption::bind(Ogre::OverlayElement* element)
{
    target = element;
    if (!target)
        return;
    // The element's string grows to the room by a caption that wide, and
    // keeps it when what it showed is put back.
    const Ogre::DisplayString shown = target->getCaption();
    caption.assign(room, Ogre::UTFString::code_point(' '));
    target->setCaption(caption);
    target->setCaption(shown);
    caption.clear();
    source.clear();
}

void OverlayCaption::show(const char* utf8, std::size_t length)
{
    if (!target)
        return;
    if (source.compare(0, Ogre::String::npos, utf8, length) != 0)
    {
        bool ascii = true;
        for (std::size_t i = 0; i < length; ++i)
            ascii = ascii && static_cast<unsigned char>(utf8[i]) < 0x80;
        if (ascii)
        {
            // Each character is its own code point.
            caption.resize(length);
            for (std::size_t i = 0; i < length; ++i)
                caption.at(i) = static_cast<Ogre::UTFString::code_point>(utf8[i]);
        }
        else
        {
            caption.assign(utf8, length); // decoded by the display string; it may allocate
        }
        source.assign(utf8, length);
    }
    if (!(target->getCaption() == caption))
        target->setCaption(caption);
}

}
