/*
 * Keeps the engine's shader generator running for one window and scene manager. Construction finds
 * the shader library, moves the viewports from the default scheme to the generator's, and
 * registers this object with the window and the material manager. From then on control arrives
 * through callbacks: a new viewport gets the same scheme, and a material without a technique for
 * that scheme gets one generated. Destruction undoes these steps, apart from the resource
 * locations, which stay added.
 */
#include "ShaderGeneration.h"

#include <OgreLogManager.h>
#include <OgreMaterial.h>
#include <OgreRenderSystem.h>
#include <OgreRenderSystemCapabilities.h>
#include <OgreRenderWindow.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreTechnique.h>
#include <OgreViewport.h>
#include <RTShaderSystem/OgreShaderGenerator.h>

#include <filesystem>

namespace vantrel
{

namespace
{
using Ogre::RTShader::ShaderGenerator;

// The media folders of an engine install hold the library a few levels down
// (RTShaderLib/GLSL); the header's folder has moved between engine versions.
constexpr int searchDepth = 3;

// The first folder under one of `roots` (the roots themselves included) that
// holds `file`; empty when none does. Each root is added to `looked`.
Ogre::String folderHolding(const Ogre::String& file, const std::vector<Ogre::String>& roots,
                           Ogre::String& looked)
{
    namespace fs = std::filesystem;
    for (const Ogre::String& root : roots)
    {
        looked += (looked.empty() ? "" : ", ") + root;
        std::error_code error;
        // The error_code overloads keep a missing or unreadable root from throwing; it yields
        // nothing and the next root is tried.
        if (fs::is_regular_file(fs::path(root) / file, error))
            return root;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
        for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error))
        {
            // Depth 0 is a direct child of the root, so with a searchDepth of 3 the entries at
            // depth 2 are still tested but not entered: root/a/b/c can be found, root/a/b/c/d
            // cannot.
            if (it.depth() >= searchDepth - 1)
                it.disable_recursion_pending();
            if (it->is_directory(error) && fs::is_regular_file(it->path() / file, error))
                return it->path().string();
        }
    }
    return Ogre::String();
}

void setScheme(Ogre::Viewport& viewport)
{
    // A viewport that was given a scheme of its own keeps it; only the default one is replaced.
    if (viewport.getMaterialScheme() == Ogre::MaterialManager::DEFAULT_SCHEME_NAME)
        viewport.setMaterialScheme(ShaderGenerator::DEFAULT_SCHEME_NAME);
}
}

bool ShaderGeneration::isNeeded(const Ogre::RenderSystem& renderSystem)
{
    const Ogre::RenderSystemCapabilities* capabilities = renderSystem.getCapabilities();
    return capabilities && !capabilities->hasCapability(Ogre::RSC_FIXED_FUNCTION);
}

std::unique_ptr<ShaderGeneration> ShaderGeneration::startIfNeeded(Ogre::RenderWindow& window,
                                                                  Ogre::SceneManager& sceneManager,
                                                                  const std::vector<Ogre::String>& mediaFolders)
{
    const Ogre::RenderSystem* renderSystem = Ogre::Root::getSingleton().getRenderSystem();
    if (!renderSystem || !isNeeded(*renderSystem))
        return nullptr;
    return std::make_unique<ShaderGeneration>(window, sceneManager, mediaFolders);
}

ShaderGeneration::ShaderGeneration(Ogre::RenderWindow& renderWindow, Ogre::SceneManager& manager,
                                   const std::vector<Ogre::String>& mediaFolders)
    : window(renderWindow), sceneManager(manager)
{
    // The generator is a singleton and the destructor destroys it, so a second object sharing it
    // would take it away from the first.
    if (ShaderGenerator::getSingletonPtr())
        OGRE_EXCEPT(Ogre::Exception::ERR_DUPLICATE_ITEM, "the run-time shader system is running already",
                    "ShaderGeneration");
    if (!ShaderGenerator::initialize())
        OGRE_EXCEPT(Ogre::Exception::ERR_INTERNAL_ERROR, "the run-time shader system did not start",
                    "ShaderGeneration");
    ShaderGenerator& generator = ShaderGenerator::getSingleton();
    try
    {
        // The destructor does not run for an object whose constructor throws, so the generator has
        // to be destroyed here. Left alive, it would make the next attempt fail as running
        // already.
        addLibraryLocations(generator.getTargetLanguage(), mediaFolders);
    }
    catch (...)
    {
        ShaderGenerator::destroy();
        throw;
    }
    generator.addSceneManager(&sceneManager);
    for (unsigned short i = 0; i < window.getNumViewports(); ++i)
        setScheme(*window.getViewport(i));
    // The loop above covers the viewports that exist by now; the window listener covers those
    // added later.
    window.addListener(this);
    Ogre::MaterialManager::getSingleton().addListener(this, ShaderGenerator::DEFAULT_SCHEME_NAME);
}

ShaderGeneration::~ShaderGeneration()
{
    // The listeners go first, so that no callback reaches this object or the generator during the
    // shutdown. The viewports leave the generator's scheme before its techniques are removed.
    Ogre::MaterialManager::getSingleton().removeListener(this, ShaderGenerator::DEFAULT_SCHEME_NAME);
    window.removeListener(this);
    for (unsigned short i = 0; i < window.getNumViewports(); ++i)
    {
        Ogre::Viewport& viewport = *window.getViewport(i);
        if (viewport.getMaterialScheme() == ShaderGenerator::DEFAULT_SCHEME_NAME)
            viewport.setMaterialScheme(Ogre::MaterialManager::DEFAULT_SCHEME_NAME);
    }
    ShaderGenerator::getSingleton().removeSceneManager(&sceneManager);
    // Takes the generated techniques off the materials again.
    ShaderGenerator::destroy();
}

void ShaderGeneration::addLibraryLocations(const Ogre::String& language, const std::vector<Ogre::String>& mediaFolders)
{
    // The library's files for this shader language, and the header that its
    // GLSL and HLSL files alike include.
    const bool glsl = Ogre::StringUtil::startsWith(language, "glsl");
    const Ogre::String files[] = {glsl ? "FFPLib_Transform.glsl" : "FFPLib_Transform.cg", "OgreUnifiedShader.h"};
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const Ogre::String& file : files)
    {
        // Each file is checked on its own because the two may lie in different folders. When one
        // folder holds both, the location added for the first file already serves the second.
        if (groups.resourceExistsInAnyGroup(file))
            continue;
        Ogre::String looked;
        const Ogre::String folder = folderHolding(file, mediaFolders, looked);
        if (folder.empty())
            OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND,
                        "The render system " + Ogre::Root::getSingleton().getRenderSystem()->getName() +
                            " draws only with shaders, and the engine's run-time shader library they are made from "
                            "is missing: " + file + " is in no resource location, nor under the engine's media (" +
                            (looked.empty() ? Ogre::String("no media folder known") : "looked in " + looked) +
                            "); add its folder to resources.cfg",
                        "ShaderGeneration");
        // The location is not recursive, which is why the search returns the very folder that
        // holds the file and not the root above it.
        groups.addResourceLocation(folder, "FileSystem", Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME);
        added.push_back(folder);
        Ogre::LogManager::getSingleton().logMessage("run-time shader system: " + file + " from " + folder);
    }
}

Ogre::Technique* ShaderGeneration::handleSchemeNotFound(unsigned short, const Ogre::String& schemeName,
                                                        Ogre::Material* originalMaterial, unsigned short,
                                                        const Ogre::Renderable*)
{
    // Counted before the outcome is known, so the difference between asked and made is the number
    // of asks answered with null.
    ++asked;
    ShaderGenerator& generator = ShaderGenerator::getSingleton();
    // This fails, for instance, for a material whose source technique already has shaders of its
    // own. Returning null leaves the choice to the material manager, which falls back on the
    // techniques the material has.
    if (!generator.createShaderBasedTechnique(*originalMaterial, Ogre::MaterialManager::DEFAULT_SCHEME_NAME,
                                              schemeName))
        return nullptr;
    // Makes the shaders now, so that the technique can be drawn at once; the
    // material, changed, is compiled again before its next use, and from then
    // on finds the technique itself.
    generator.validateMaterial(schemeName, originalMaterial->getName(), originalMaterial->getGroup());
    // Creation reports only success or failure, so the new technique is looked up on the material
    // by its scheme name.
    for (Ogre::Technique* technique : originalMaterial->getTechniques())
        if (technique->getSchemeName() == schemeName)
        {
            ++made;
            return technique;
        }
    return nullptr;
}

void ShaderGeneration::viewportAdded(const Ogre::RenderTargetViewportEvent& event)
{
    // Sent while the window adds the viewport, so a scheme that the caller sets on it afterwards
    // still wins.
    setScheme(*event.source);
}

}
