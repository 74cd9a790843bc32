#pragma once

#include <OgrePrerequisites.h>
#include <OgreString.h>

#include <vector>

namespace vantrel
{

/// The plug-ins a plugins.cfg names, loaded as the engine's root loads them
/// (the same folder, the same order), except that render system plug-ins
/// ("RenderSystem_...") after the one that holds the saved settings' render
/// system wait until they are asked for. Each render system plug-in opens the
/// display and sets up its GL or EGL driver when it is loaded (about 15 to 25
/// ms each here), and a start with saved settings uses only one of them; the
/// settings dialog, or saved settings the loaded ones refuse, takes them all.
class PluginList
{
public:
    /// Reads `pluginsFile` as the engine does: its "PluginFolder" (relative to
    /// the file when empty or starting with '.', OGRE_PLUGIN_DIR instead when
    /// set) and its "Plugin" lines. A file that cannot be read names none,
    /// and the engine's log says why, as when the root reads it.
    explicit PluginList(const Ogre::String& pluginsFile);

    /// Loads every plug-in in the list's order, but render system plug-ins
    /// after one has made `renderSystem` known to the root; with
    /// `renderSystem` empty, or not made by any of them, all. Throws what the
    /// engine's loading throws (a plug-in that cannot be loaded).
    void loadFor(Ogre::Root& root, const Ogre::String& renderSystem);
    /// Loads the plug-ins still waiting, in the list's order.
    void loadRest(Ogre::Root& root);
    /// Render system plug-ins not loaded yet.
    bool restWaiting() const;

    /// The plug-ins named, with their folder, in the list's order.
    const std::vector<Ogre::String>& paths() const { return names; }

private:
    std::vector<Ogre::String> names;
    std::vector<bool> loaded; // per name
};

}
