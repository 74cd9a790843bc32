/*
 * Reads a plug-in configuration into a list of full paths once, then loads that list in up to two
 * passes. The paths and their loaded flags run in parallel: the first pass may leave render system
 * plug-ins unflagged, and the second takes whatever is still unflagged. A flag is set only after
 * the load returns, so a plug-in that throws still counts as waiting.
 */
#include "PluginList.h"

#include <OgreConfigFile.h>
#include <OgreFileSystemLayer.h>
#include <OgreLogManager.h>
#include <OgreRoot.h>
#include <OgreStringConverter.h>

#include <algorithm>
#include <cstdlib>

namespace vantrel
{

namespace
{
bool isRenderSystem(const Ogre::String& path)
{
    Ogre::String name, folder;
    Ogre::StringUtil::splitFilename(path, name, folder);
    return Ogre::StringUtil::startsWith(name, "RenderSystem_", false);
}
}

PluginList::PluginList(const Ogre::String& pluginsFile)
{
    Ogre::ConfigFile file;
    try
    {
        file.load(pluginsFile);
    }
    catch (const Ogre::Exception& e)
    {
        // As the engine's root does: nothing is loaded, and the log says why.
        Ogre::LogManager::getSingleton().logError(e.getDescription() + " - skipping automatic plugin loading");
        return;
    }
    Ogre::String folder = file.getSetting("PluginFolder");
    Ogre::StringUtil::trim(folder);
    // With "/opt/app/plugins.cfg" and "./lib" the folder becomes "/opt/app/./lib"; an empty
    // setting gives "/opt/app/".
    if (folder.empty() || folder[0] == '.')
    {
        Ogre::String base, name;
        Ogre::StringUtil::splitFilename(pluginsFile, name, base);
        folder = base + folder;
    }
    if (const char* fromEnvironment = std::getenv("OGRE_PLUGIN_DIR"))
        folder = fromEnvironment;
    folder = Ogre::FileSystemLayer::resolveBundlePath(folder);
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
    {
#if defined(_WIN32)
        folder += "\\";
#else
        folder += "/";
#endif
    }
    for (const Ogre::String& plugin : file.getMultiSetting("Plugin"))
        names.push_back(folder + plugin);
    loaded.assign(names.size(), false);
}

void PluginList::loadFor(Ogre::Root& root, const Ogre::String& renderSystem)
{
    bool found = false;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        const bool system = isRenderSystem(names[i]);
        if (loaded[i] || (found && system))
            continue;
        root.loadPlugin(names[i]);
        loaded[i] = true;
        // Asked after the load, since loading is what registers the render system. With GL,
        // GL3Plus, Tiny and ParticleFX listed and GL3Plus's system wanted, only Tiny is held back.
        found = found || (system && !renderSystem.empty() && root.getRenderSystemByName(renderSystem));
    }
}

void PluginList::loadRest(Ogre::Root& root)
{
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        if (loaded[i])
            continue;
        root.loadPlugin(names[i]);
        loaded[i] = true;
    }
}

bool PluginList::restWaiting() const
{
    return std::find(loaded.begin(), loaded.end(), false) != loaded.end();
}

}
