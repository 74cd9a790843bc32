#pragma once

#include <OgreMaterialManager.h>
#include <OgreRenderTargetListener.h>
#include <OgreString.h>

#include <memory>
#include <vector>

namespace Ogre
{
class RenderSystem;
class RenderWindow;
class SceneManager;
}

namespace vantrel
{

/// The engine's run-time shader system, running for one window and one scene
/// manager while the object lives. Render systems without a fixed-function
/// pipeline (GL3Plus, GLES2) draw nothing of a material that has no shaders
/// of its own; with this, every viewport of the window renders in the shader
/// generator's scheme, and a material asked for in it gets a technique made
/// of generated shaders the first time, built from its technique of the
/// default scheme (lighting, colours, texture units as that one has them).
///
/// The generator's shader library (the folder of FFPLib_Transform.glsl) and
/// the folder of OgreUnifiedShader.h are taken from the resource locations
/// when some location holds them, else looked for under the engine's media
/// folders and added to the engine's internal resource group. Start it after
/// the window is made and before the resource groups are initialised; the
/// scene manager and the window must outlive it.
class ShaderGeneration : private Ogre::MaterialManager::Listener, private Ogre::RenderTargetListener
{
public:
    /// Whether a window of this render system needs the generator: it has no
    /// fixed-function pipeline. The render system knows that once its first
    /// window exists; before, this is false.
    static bool isNeeded(const Ogre::RenderSystem& renderSystem);

    /// Started when the window's render system needs it (isNeeded), else null.
    static std::unique_ptr<ShaderGeneration> startIfNeeded(Ogre::RenderWindow& window, Ogre::SceneManager& sceneManager,
                                                           const std::vector<Ogre::String>& mediaFolders);

    /// Starts the generator whatever the render system. Throws
    /// Ogre::Exception when the shader library is neither in a resource
    /// location nor under one of the media folders (naming where it looked),
    /// and when the generator is running already.
    ShaderGeneration(Ogre::RenderWindow& window, Ogre::SceneManager& sceneManager,
                     const std::vector<Ogre::String>& mediaFolders);
    ShaderGeneration(const ShaderGeneration&) = delete;
    ShaderGeneration& operator=(const ShaderGeneration&) = delete;
    /// Gives the viewports their scheme back and shuts the generator down.
    ~ShaderGeneration() override;

    /// The folders it added as resource locations (none when the resource
    /// locations held the library already).
    const std::vector<Ogre::String>& addedLocations() const { return added; }

    /// How often the material manager asked for a technique in the scheme,
    /// and how many of those asks were answered with generated shaders. Each
    /// material is asked for once: its new technique serves it from then on.
    unsigned long requests() const { return asked; }
    unsigned long techniquesMade() const { return made; }

private:
    Ogre::Technique* handleSchemeNotFound(unsigned short schemeIndex, const Ogre::String& schemeName,
                                          Ogre::Material* originalMaterial, unsigned short lodIndex,
                                          const Ogre::Renderable* renderable) override;
    void viewportAdded(const Ogre::RenderTargetViewportEvent& event) override;
    void addLibraryLocations(const Ogre::String& language, const std::vector<Ogre::String>& mediaFolders);

    Ogre::RenderWindow& window;
    Ogre::SceneManager& sceneManager;
    std::vector<Ogre::String> added;
    unsigned long asked = 0;
    unsigned long made = 0;
};

}
