#include "KeyHelp.h"

#include "CommandTable.h"
#include "StatusLine.h"

#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayElement.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreTextAreaOverlayElement.h>

#include <algorithm>

namespace vantrel
{

namespace
{
// The blocks' columns: inputs and actions of the first half, then of the second.
const char* const columns[2][2] = {{"KeyHelp/Inputs", "KeyHelp/Actions"},
                                   {"KeyHelp/MoreInputs", "KeyHelp/MoreActions"}};
const char* const panelName = "KeyHelp/Panel";
// Between the status line's panel and the help's.
const Ogre::Real gapBelowStatusLine = 6;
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
        panel = overlays.hasOverlayElement(panelName) ? overlays.getOverlayElement(panelName) : nullptr;
        if (panel)
            panelTop = panel->getTop();
        const auto& rows = commands.rows();
        // The first block's actions have the narrower column: it gets the
        // smaller half (one row fewer than the second's for an even count),
        // which the camera's rows fill.
        const size_t firstBlock = rows.empty() ? 0 : (rows.size() - 1) / 2;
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
        fitRows(rows.size() - firstBlock);
    }
    if (!overlay)
        return;
    if (show)
    {
        keepClearOfStatusLine();
        overlay->show();
    }
    else
        overlay->hide();
}

// The columns as tall as the rows of a block, a text area's lines being its
// character height apart, and the panel as much taller as the overlay makes
// it than its first column.
void KeyHelp::fitRows(std::size_t rowsPerBlock)
{
    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    auto* first = dynamic_cast<Ogre::TextAreaOverlayElement*>(overlays.getOverlayElement(columns[0][0]));
    if (!first)
        return;
    const Ogre::Real height = Ogre::Real(rowsPerBlock) * first->getCharHeight();
    if (panel && panel->getMetricsMode() == first->getMetricsMode())
    {
        const Ogre::Real below = panel->getHeight() - first->getTop() - first->getHeight();
        panel->setHeight(std::max(panel->getHeight(), first->getTop() + height + below));
    }
    for (const auto& block : columns)
        for (const char* column : block)
        {
            Ogre::OverlayElement* element = overlays.getOverlayElement(column);
            element->setHeight(std::max(element->getHeight(), height));
        }
}

void KeyHelp::keepClearOfStatusLine()
{
    if (!panel || panel->getMetricsMode() != Ogre::GMM_PIXELS)
        return;
    const Ogre::Real statusBottom = StatusLine::bottom();
    panel->setTop(statusBottom > 0 ? std::max(panelTop, statusBottom + gapBelowStatusLine) : panelTop);
}

}
