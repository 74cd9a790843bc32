// The engine's run-time shader system as the framework runs it: started for
// the render systems without fixed function only, each material given its
// generated technique once, the shader library found or its absence named,
// and everything given back when it stops. Real windows of each OpenGL
// render system, the project's media.

#include "EngineMedia.h"
#include "ShaderGeneration.h"
#include "TestApplication.h"
#include "Workspace.h"

#include <Ogre.h>
#include <RTShaderSystem/OgreShaderGenerator.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

using Ogre::RTShader::ShaderGenerator;
using testing_support::TestApplication;
using testing_support::Workspace;

namespace
{

std::string settingsFor(const std::string& renderSystem)
{
    return "Render System=" + renderSystem + "\n[" + renderSystem + "]\nFull Screen=No\nVideo Mode=800 x 600\n";
}

struct RenderSystemCase
{
    const char* name;
    const char* renderSystem;
    bool drawsOnlyWithShaders;
};

const RenderSystemCase renderSystems[] = {
    {"GL", "OpenGL Rendering Subsystem", false},
    {"GL3Plus", "OpenGL 3+ Rendering Subsystem", true},
    {"GLES2", "OpenGL ES 2.x Rendering Subsystem", true},
};

void PrintTo(const RenderSystemCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class StartUpOnEachRenderSystem : public testing::TestWithParam<RenderSystemCase>
{
};

// The application's own start-up: the generator runs for GL3Plus and GLES2
// alone, the cube and the overlays' materials render on each, and the
// generator is gone with the application.
TEST_P(StartUpOnEachRenderSystem, RunsTheGeneratorOnlyWithoutFixedFunctionAndStopsWithTheApplication)
{
    const RenderSystemCase& param = GetParam();
    Workspace workspace(Workspace::mediaResources(), settingsFor(param.renderSystem));
    {
        TestApplication app;
        app.makeDefaultFrameListener = true; // the statistics overlay shown
        ASSERT_TRUE(app.start());
        ASSERT_EQ(app.root->getRenderSystem()->getName(), param.renderSystem);
        EXPECT_EQ(vantrel::ShaderGeneration::isNeeded(*app.root->getRenderSystem()), param.drawsOnlyWithShaders);
        EXPECT_EQ(ShaderGenerator::getSingletonPtr() != nullptr, param.drawsOnlyWithShaders);
        EXPECT_EQ(app.window->getViewport(0)->getMaterialScheme(),
                  param.drawsOnlyWithShaders ? ShaderGenerator::DEFAULT_SCHEME_NAME
                                             : Ogre::MaterialManager::DEFAULT_SCHEME_NAME);

        Ogre::Entity* cube = app.sceneManager->createEntity("Cube_d.mesh");
        app.sceneManager->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, -200))->attachObject(cube);
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_NO_THROW(app.root->renderOneFrame());
        EXPECT_GT(app.window->getStatistics().batchCount, 1u) << "the cube and the statistics panel are drawn";
    }
    EXPECT_EQ(ShaderGenerator::getSingletonPtr(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(, StartUpOnEachRenderSystem, testing::ValuesIn(renderSystems),
                         [](const testing::TestParamInfo<RenderSystemCase>& testCase) { return testCase.param.name; });

// The generator started by hand on the GL window (which has shaders too),
// after the application's start-up on GL has left it off.
class ShaderGenerationOnGl : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.start());
        ASSERT_EQ(ShaderGenerator::getSingletonPtr(), nullptr);
    }

    Ogre::Entity* addCube()
    {
        Ogre::Entity* cube = app.sceneManager->createEntity("Cube_d.mesh");
        app.sceneManager->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, -200))->attachObject(cube);
        return cube;
    }

    Workspace workspace;
    TestApplication app;
};

TEST_F(ShaderGenerationOnGl, AsksOncePerMaterialAndGivesEverythingBackWhenItStops)
{
    const Ogre::MaterialPtr material = addCube()->getSubEntity(0)->getMaterial();
    const unsigned short techniquesBefore = material->getNumTechniques();
    Ogre::Viewport* first = app.window->getViewport(0);
    {
        vantrel::ShaderGeneration generation(*app.window, *app.sceneManager, vantrel::platform::engineMediaFolders());
        EXPECT_EQ(first->getMaterialScheme(), ShaderGenerator::DEFAULT_SCHEME_NAME);
        // A viewport added later renders in the scheme too.
        Ogre::Viewport* second = app.window->addViewport(app.camera, 1, 0.75f, 0.75f, 0.25f, 0.25f);
        EXPECT_EQ(second->getMaterialScheme(), ShaderGenerator::DEFAULT_SCHEME_NAME);

        app.root->renderOneFrame();
        EXPECT_GE(generation.techniquesMade(), 1u);
        EXPECT_EQ(generation.techniquesMade(), generation.requests()) << "every ask answered with shaders";
        EXPECT_EQ(material->getNumTechniques(), techniquesBefore + 1);
        const Ogre::Technique* chosen = material->getBestTechnique(0, nullptr);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->getSchemeName(), ShaderGenerator::DEFAULT_SCHEME_NAME);
        EXPECT_TRUE(chosen->getPass(0)->hasVertexProgram());
        EXPECT_TRUE(chosen->getPass(0)->hasFragmentProgram());

        // From then on the materials find their techniques themselves.
        const unsigned long asked = generation.requests();
        for (int frame = 0; frame < 5; ++frame)
            app.root->renderOneFrame();
        EXPECT_EQ(generation.requests(), asked);
    }
    EXPECT_EQ(ShaderGenerator::getSingletonPtr(), nullptr);
    EXPECT_EQ(first->getMaterialScheme(), Ogre::MaterialManager::DEFAULT_SCHEME_NAME);
    EXPECT_EQ(app.window->getViewport(1)->getMaterialScheme(), Ogre::MaterialManager::DEFAULT_SCHEME_NAME);
    EXPECT_EQ(material->getNumTechniques(), techniquesBefore);
    // The fixed-function technique draws again.
    EXPECT_NO_THROW(app.root->renderOneFrame());
}

TEST_F(ShaderGenerationOnGl, KeepsAViewportsOwnScheme)
{
    Ogre::Viewport* viewport = app.window->getViewport(0);
    viewport->setMaterialScheme("Mine");
    {
        vantrel::ShaderGeneration generation(*app.window, *app.sceneManager, vantrel::platform::engineMediaFolders());
        EXPECT_EQ(viewport->getMaterialScheme(), "Mine");
    }
    EXPECT_EQ(viewport->getMaterialScheme(), "Mine");
}

TEST_F(ShaderGenerationOnGl, NamesWhereItLookedWhenTheShaderLibraryIsMissing)
{
    const std::filesystem::path empty = workspace.path() / "no engine media";
    std::filesystem::create_directory(empty);
    try
    {
        vantrel::ShaderGeneration generation(*app.window, *app.sceneManager, {empty.string()});
        FAIL() << "started without its shader library";
    }
    catch (const Ogre::FileNotFoundException& e)
    {
        EXPECT_NE(e.getDescription().find("FFPLib_Transform.glsl"), std::string::npos) << e.getDescription();
        EXPECT_NE(e.getDescription().find(empty.string()), std::string::npos) << e.getDescription();
        EXPECT_NE(e.getDescription().find("OpenGL Rendering Subsystem"), std::string::npos) << e.getDescription();
    }
    // Nothing is left running, and it starts once the library is there.
    EXPECT_EQ(ShaderGenerator::getSingletonPtr(), nullptr);
    EXPECT_EQ(app.window->getViewport(0)->getMaterialScheme(), Ogre::MaterialManager::DEFAULT_SCHEME_NAME);
    vantrel::ShaderGeneration generation(*app.window, *app.sceneManager, vantrel::platform::engineMediaFolders());
    addCube();
    EXPECT_NO_THROW(app.root->renderOneFrame());
    EXPECT_GE(generation.techniquesMade(), 1u);
}

TEST_F(ShaderGenerationOnGl, FindsTheLibraryUnderTheMediaFoldersAndRefusesASecondStart)
{
    vantrel::ShaderGeneration generation(*app.window, *app.sceneManager, vantrel::platform::engineMediaFolders());
    ASSERT_EQ(generation.addedLocations().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(generation.addedLocations()[0]) / "FFPLib_Transform.glsl"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(generation.addedLocations()[1]) / "OgreUnifiedShader.h"));
    EXPECT_THROW(vantrel::ShaderGeneration(*app.window, *app.sceneManager, vantrel::platform::engineMediaFolders()),
                 Ogre::Exception);
    EXPECT_NE(ShaderGenerator::getSingletonPtr(), nullptr) << "the first keeps running";
}

// A resources.cfg that lists the library already (as the engine's own sample
// configuration does) is used as it is: only what it lacks is added.
TEST(ShaderGenerationLocations, AddsOnlyWhatTheResourceLocationsLack)
{
    const std::vector<std::string> media = vantrel::platform::engineMediaFolders();
    ASSERT_FALSE(media.empty());
    const std::string library = media[0] + "/RTShaderLib/GLSL";
    ASSERT_TRUE(std::filesystem::exists(library + "/FFPLib_Transform.glsl")) << "the engine's media moved";
    Workspace workspace(Workspace::mediaResources() + "[OgreInternal]\nFileSystem=" + library + "\n");
    TestApplication app;
    ASSERT_TRUE(app.start());
    vantrel::ShaderGeneration generation(*app.window, *app.sceneManager, media);
    ASSERT_EQ(generation.addedLocations().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(generation.addedLocations()[0]) / "OgreUnifiedShader.h"));
}

}
