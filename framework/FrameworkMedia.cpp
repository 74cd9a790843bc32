/*
 * Compares a fixed table of file names with what the engine's resource groups hold, and turns the
 * gaps into one warning line. The report first collects the missing entries and stops there if
 * none are found; otherwise it adds the locations that were searched. Lookups go by bare file name
 * across all groups, so the resource locations must have been set up and indexed beforehand.
 */
#include "FrameworkMedia.h"

#include <OgreArchive.h>
#include <OgreLogManager.h>
#include <OgreResourceGroupManager.h>

#include <iostream>

namespace vantrel
{

const std::vector<FrameworkMedium>& frameworkMedia()
{
    static const std::vector<FrameworkMedium> media = {
        {"DebugOverlay.overlay", "the statistics panel, F"},
        {"DebugOverlay.material", "the statistics panel's backing"},
        {"StatsPanel.png", "the statistics panel's backing"},
        {"KeyHelp.overlay", "the key help, H"},
        {"KeyHelp.material", "the key help's backing"},
        {"KeyHelpPanel.png", "the key help's backing"},
        {"FrameTimeGraph.overlay", "the frame-time graph, G"},
        {"DejaVuSans.fontdef", "the overlays' text"},
        {"DejaVuSans.ttf", "the overlays' text"},
    };
    return media;
}

std::vector<FrameworkMedium> missingFrameworkMedia()
{
    std::vector<FrameworkMedium> missing;
    const Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    // Without a group manager, every entry counts as missing.
    for (const FrameworkMedium& medium : frameworkMedia())
        if (!groups || !groups->resourceExistsInAnyGroup(medium.file))
            missing.push_back(medium);
    return missing;
}

Ogre::String resourceLocationsSearched(const std::filesystem::path& folder)
{
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (!groups)
        return {};
    Ogre::String searched;
    std::error_code error;
    // A location registered in two groups is listed twice.
    for (const Ogre::String& group : groups->getResourceGroups())
    {
        for (const Ogre::ResourceGroupManager::ResourceLocation& location : groups->getResourceLocationList(group))
        {
            const Ogre::Archive* archive = location.archive;
            searched += searched.empty() ? "" : ", ";
            searched += archive->getName();
            // Joining an absolute name to the folder yields the absolute name unchanged. The error
            // code overload returns false instead of throwing, so a folder that cannot be examined
            // gets the note too.
            if (archive->getType() == "FileSystem" && !std::filesystem::is_directory(folder / archive->getName(), error))
                searched += " (no such folder)";
        }
    }
    return searched;
}

Ogre::String reportMissingFrameworkMedia(const std::filesystem::path& folder)
{
    const std::vector<FrameworkMedium> missing = missingFrameworkMedia();
    if (missing.empty())
        return {};
    Ogre::String line = "Framework media not found:";
    // The address test finds the first entry, so the loop variable must stay a reference: a copy
    // would never match, and the list would open with a comma.
    for (const FrameworkMedium& medium : missing)
        line += Ogre::String(&medium == &missing.front() ? " " : ", ") + medium.file + " (" + medium.gives + ")";
    const Ogre::String searched = resourceLocationsSearched(folder);
    line += "; resource locations searched (from resources.cfg): " + (searched.empty() ? "none" : searched);
    Ogre::LogManager::getSingleton().logWarning(line);
    std::cerr << line << std::endl;
    return line;
}

}
