/*
 * Fills the two text columns of an overlay once, at the first successful show, and from then on
 * only shows or hides it.
 */
#include "KeyHelp.h"

#include "KeyBindings.h"

#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayElement.h>
#include <Overlay/OgreOverlayManager.h>

namespace Ogre
{

void KeyHelp::setVisible(bool show)
{
    // Set before the overlay is looked up, so toggle() keeps alternating even when there is
    // nothing to draw.
    visible = show;
    if (!overlay && show)
    {
        OverlayManager& overlays = OverlayManager::getSingleton();
        overlay = overlays.getByName("KeyHelp");
        if (!overlay || !overlays.hasOverlayElement("KeyHelp/Inputs") || !overlays.hasOverlayElement("KeyHelp/Actions"))
        {
            // Left null, so the next show looks the overlay up again.
            overlay = nullptr;
            return;
        }
        String inputs, actions;
        for (std::size_t i = 0; i < keyBindingCount(); ++i)
        {
            inputs += String(keyBindings()[i].input) + "\n";
            actions += String(keyBindings()[i].action) + "\n";
        }
        // Entries added after this has run do not appear, because the captions are not written
        // again.
        for (const auto& entry : extra)
        {
            inputs += entry.first + "\n";
            actions += entry.second + "\n";
        }
        overlays.getOverlayElement("KeyHelp/Inputs")->setCaption(inputs);
        overlays.getOverlayElement("KeyHelp/Actions")->setCaption(actions);
    }
    if (!overlay)
        return;
    if (show)
        overlay->show();
    else
        overlay->hide();
}

}
