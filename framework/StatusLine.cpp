#include "StatusLine.h"

#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <Overlay/OgreFont.h>
#include <Overlay/OgreFontManager.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayContainer.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreTextAreaOverlayElement.h>

#include <cmath>

namespace vantrel
{

namespace
{
// The statistics overlay's font and panel (see media/DebugOverlay.overlay).
const char* const fontName = "Vantrel/DejaVuSans";
const char* const panelMaterial = "Vantrel/StatsPanel";
const char* const panelName = "Vantrel/StatusLine/Panel";
const char* const textName = "Vantrel/StatusLine/Text";
}

bool StatusLine::make()
{
    if (overlay || unavailable)
        return overlay != nullptr;
    if (!Ogre::OverlayManager::getSingletonPtr())
        return false; // before the start-up made the overlay system
    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    if (Ogre::Overlay* existing = overlays.getByName(overlayName))
    {
        // Another StatusLine of the program made it: both write the same line.
        overlay = existing;
        panel = static_cast<Ogre::OverlayContainer*>(overlays.getOverlayElement(panelName));
        textArea = static_cast<Ogre::TextAreaOverlayElement*>(overlays.getOverlayElement(textName));
        caption.bind(textArea);
        return true;
    }
    if (!Ogre::FontManager::getSingleton().resourceExists(fontName))
    {
        unavailable = true;
        Ogre::LogManager::getSingleton().logWarning(Ogre::String("status line not shown: the font ") + fontName +
                                                    " is not among the resources");
        return false;
    }
    overlay = overlays.create(overlayName);
    overlay->setZOrder(505); // over the statistics (500), under the graph and the key help
    panel = static_cast<Ogre::OverlayContainer*>(overlays.createOverlayElement("Panel", panelName));
    panel->setMetricsMode(Ogre::GMM_PIXELS);
    panel->setPosition(left, top);
    panel->setDimensions(2 * padding, charHeight + 2 * padding);
    if (Ogre::MaterialManager::getSingleton().resourceExists(panelMaterial))
        panel->setMaterialName(panelMaterial);
    textArea = static_cast<Ogre::TextAreaOverlayElement*>(overlays.createOverlayElement("TextArea", textName));
    textArea->setMetricsMode(Ogre::GMM_PIXELS);
    textArea->setPosition(padding, padding);
    textArea->setFontName(fontName);
    textArea->setCharHeight(charHeight);
    // Without it a space is drawn as wide as a digit, and words stand apart.
    textArea->setSpaceWidth(spaceWidth);
    textArea->setColour(Ogre::ColourValue(0.96f, 0.96f, 0.90f));
    panel->addChild(textArea);
    overlay->add2D(panel);
    caption.bind(textArea);
    shown.reserve(OverlayCaption::room);
    return true;
}

void StatusLine::show(const char* utf8, std::size_t length)
{
    if (!make())
        return;
    if (shown.compare(0, Ogre::String::npos, utf8, length) != 0)
    {
        shown.assign(utf8, length);
        caption.show(utf8, length);
        fitPanel();
    }
    if (!overlay->isVisible())
        overlay->show();
}

// The panel as wide as the text: the font's glyphs at the line's height, and
// the spaces as wide as the text area draws them.
void StatusLine::fitPanel()
{
    Ogre::Font* font = textArea->getFont().get();
    if (!font)
        return;
    font->load();
    Ogre::Real width = 0;
    const Ogre::DisplayString& text = textArea->getCaption();
    for (auto i = text.begin(); i != text.end(); i.moveNext())
    {
        const Ogre::Font::CodePoint point = i.getCharacter();
        width += point == ' ' ? Ogre::Real(spaceWidth) : font->getGlyphAspectRatio(point) * Ogre::Real(charHeight);
    }
    panel->setWidth(std::ceil(width) + 2 * padding);
}

void StatusLine::hide()
{
    if (overlay)
        overlay->hide();
}

bool StatusLine::isVisible() const
{
    return overlay && overlay->isVisible();
}

Ogre::Real StatusLine::bottom()
{
    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    const Ogre::Overlay* line = overlays.getByName(overlayName);
    if (!line || !line->isVisible() || !overlays.hasOverlayElement(panelName))
        return 0;
    const Ogre::OverlayElement* box = overlays.getOverlayElement(panelName);
    return box->getTop() + box->getHeight();
}

}
