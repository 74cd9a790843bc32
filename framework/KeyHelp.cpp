#include "KeyHelp.h"

#include "CommandTable.h"

#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayElement.h>
#include <Overlay/OgreOverlayManager.h>

namespace vantrel
{

namespace
{
// The blocks' columns: inputs and actions of the first half, then of the second.
const char* const columns[2][2] = {{"KeyHelp/Inputs", "KeyHelp/Actions"},
                                   {"KeyHelp/MoreInputs", "KeyHelp/MoreActions"}};
}

void KeyHelp::setVisible(bool show)
{
    visible = show;
    if (!overlay && show)
    {
        Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
        overlay = overlays.getByName("KeyHelp");
        for (const auto& block : columns)
            for (const char* column : block)
                if (!overlays.hasOverlayElement(column))
                    overlay = nullptr;
        if (!overlay)
            return;
        const auto& rows = commands.rows();
        const size_t firstBlock = (rows.size() + 1) / 2;
        for (size_t block = 0; block < 2; ++block)
        {
            Ogre::String inputs, actions;
            const size_t end = block == 0 ? firstBlock : rows.size();
            for (size_t i = block == 0 ? 0 : firstBlock; i < end; ++i)
            {
                inputs += Ogre::String(rows[i].command.input) + "\n";
                actions += Ogre::String(rows[i].command.help) + "\n";
            }
            overlays.getOverlayElement(columns[block][0])->setCaption(inputs);
            overlays.getOverlayElement(columns[block][1])->setCaption(actions);
        }
    }
    if (!overlay)
        return;
    if (show)
        overlay->show();
    else
        overlay->hide();
}

}
