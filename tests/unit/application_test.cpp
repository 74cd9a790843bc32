// The application's start-up sequence, resource registration, camera, viewport,
// the cube field and teardown, against a real root, a real GL window and the
// project's media.

#include "VantrelApp.h"
#include "LeakCheck.h"
#include "PluginList.h"
#include "Workspace.h"
#include "WindowEvents.h"

#include <Ogre.h>
#include <OgreArchiveFactory.h>
#include <OgreArchiveManager.h>
#include <OgreCodec.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreOverlaySystem.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace Ogre;
using testing_support::Workspace;

namespace
{

// The demo application with its members in reach, recording every step it takes.
class ProbeApp : public VantrelApp
{
public:
    using VantrelApp::camera;
    using VantrelApp::cubeEntities;
    using VantrelApp::frameListener;
    using VantrelApp::overlaySystem;
    using VantrelApp::prepare;
    using VantrelApp::root;
    using VantrelApp::sceneManager;
    using VantrelApp::window;

    // Each override below appends its own name before calling the base version, so a step that
    // throws is still recorded and shows up as the last entry.
    std::vector<std::string> steps;
    bool skipField = false;     // leave the scene empty (fast) instead of building the field
    bool rootsReady = false;    // root and overlay system existed when resources were declared
    // Stays 0 unless attachResourceListener runs, so the expected 5 also proves that the step was
    // reached.
    size_t mipmapsBeforeResources = 0;

protected:
    void declareResourceLocations() override
    {
        steps.push_back("declareResourceLocations");
        // Sampled before the base call. The check on window makes the flag false if a window was
        // opened too early.
        rootsReady = root && overlaySystem && !window;
        VantrelApp::declareResourceLocations();
    }
    bool openRenderWindow() override
    {
        steps.push_back("openRenderWindow");
        return VantrelApp::openRenderWindow();
    }
    void makeSceneManager() override
    {
        steps.push_back("makeSceneManager");
        VantrelApp::makeSceneManager();
    }
    void makeCamera() override
    {
        steps.push_back("makeCamera");
        VantrelApp::makeCamera();
    }
    void makeViewport() override
    {
        steps.push_back("makeViewport");
        VantrelApp::makeViewport();
    }
    void attachResourceListener() override
    {
        steps.push_back("attachResourceListener");
        // Read before the base call and before loadResourceGroups. A default set later than this
        // point would come too late for textures loaded with the groups, and the test would see
        // another number.
        mipmapsBeforeResources = TextureManager::getSingleton().getDefaultNumMipmaps();
        VantrelApp::attachResourceListener();
    }
    void loadResourceGroups() override
    {
        steps.push_back("loadResourceGroups");
        VantrelApp::loadResourceGroups();
    }
    void buildScene() override
    {
        // Recorded even when skipField leaves the scene empty, so the expected order of steps is
        // the same with and without the field.
        steps.push_back("buildScene");
        if (!skipField)
            VantrelApp::buildScene();
    }
    void makeFrameListener() override
    {
        steps.push_back("makeFrameListener");
        VantrelApp::makeFrameListener();
    }
    void clearScene() override
    {
        steps.push_back("clearScene");
        VantrelApp::clearScene();
    }
};

// Ends the render loop after the first frame, as a closed window or Escape would.
struct StopAfterOneFrame : FrameListener
{
    int frames = 0;
    // The engine calls this once per frame, after the draw commands are issued. The first call
    // raises frames to 1, and 1 < 1 is false, which ends the loop. A count of 1 therefore means
    // that exactly one frame got this far.
    bool frameRenderingQueued(const FrameEvent&) override { return ++frames < 1; }
};

// Makes run() finish by itself: without the extra listener its render loop would wait for a user
// to close the window.
class StopOnFirstFrame : public ProbeApp
{
public:
    StopAfterOneFrame stopper;

protected:
    void makeFrameListener() override
    {
        ProbeApp::makeFrameListener();
        // Added after the application's own listener exists, so the stopper takes part only when
        // start-up got as far as this step. In the failure test its frame count stays 0 for that
        // reason.
        root->addFrameListener(&stopper);
    }
};

// Compares component by component with an absolute tolerance, because derived positions and
// directions come out of floating-point transforms and need not match a literal exactly.
bool allTheSame(const Vector3& a, const Vector3& b, Real tolerance = 1e-6f)
{
    return a.positionEquals(b, tolerance);
}

} // namespace

TEST(StartUp, RunsEveryStepInOrderThenRendersAndClearsTheScene)
{
    Workspace workspace;
    StopOnFirstFrame app;
    app.skipField = true;
    app.run();

    const std::vector<std::string> expected = {
        "declareResourceLocations", "openRenderWindow", "makeSceneManager", "makeCamera",
        "makeViewport", "attachResourceListener", "loadResourceGroups", "buildScene",
        "makeFrameListener", "clearScene"};
    // Comparing the whole list catches a step that is missing, repeated or out of place. The last
    // entry, clearScene, can only come from run() after the loop has ended.
    EXPECT_EQ(app.steps, expected);
    EXPECT_TRUE(app.rootsReady) << "resources must be declared after the root and overlay system, before any window";
    EXPECT_EQ(app.mipmapsBeforeResources, 5u);
    EXPECT_EQ(app.stopper.frames, 1) << "the render loop ran and stopped when a listener said so";
    ASSERT_NE(app.window, nullptr);
    EXPECT_EQ(app.window->getName(), "OGRE Render Window");
    EXPECT_EQ(app.sceneManager->getName(), "ExampleSMInstance");
    EXPECT_NE(app.frameListener, nullptr);
}

TEST(StartUp, FailureInTheSceneSkipsTheRestAndClearSceneNeverRuns)
{
    // No location holds the mesh, so the very first cube fails.
    Workspace workspace("[General]\nFileSystem=.\n");
    StopOnFirstFrame app;
    EXPECT_THROW(app.run(), Ogre::Exception);
    // With buildScene as the last entry, neither makeFrameListener nor clearScene was entered
    // after the exception.
    EXPECT_EQ(app.steps.back(), "buildScene");
    // The failure comes before the first cube is added to the array, so no entry is left behind
    // for a cube that was never completed.
    EXPECT_TRUE(app.cubeEntities.empty());
    EXPECT_EQ(app.frameListener, nullptr);
    EXPECT_EQ(app.stopper.frames, 0);
}

TEST(StartUp, CameraAndViewportDefaults)
{
    Workspace workspace;
    ProbeApp app;
    // Building the field changes the background, the clip distances and the camera's place, as the
    // CubeField test of light, background and camera shows. Skipping it keeps the values that
    // makeCamera and makeViewport set.
    app.skipField = true;
    ASSERT_TRUE(app.prepare());

    Camera* camera = app.camera;
    EXPECT_EQ(camera->getName(), "PlayerCam");
    EXPECT_TRUE(allTheSame(camera->getDerivedPosition(), Vector3(0, 0, 500)));
    EXPECT_TRUE(allTheSame(camera->getDerivedDirection(), Vector3::NEGATIVE_UNIT_Z));
    EXPECT_EQ(camera->getNearClipDistance(), 5);

    Viewport* viewport = camera->getViewport();
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(app.window->getNumViewports(), 1u);
    EXPECT_EQ(viewport->getActualWidth(), 800);
    EXPECT_EQ(viewport->getActualHeight(), 600);
    EXPECT_EQ(viewport->getBackgroundColour(), ColourValue(0, 0, 0, 1));
    // 800 / 600 rounded to float is exactly this literal, so an exact comparison works. An integer
    // division would give 1 and fail.
    EXPECT_EQ(camera->getAspectRatio(), 1.3333334f);
}

TEST(StartUp, CameraFollowsTheWindowsProportionsAfterAResize)
{
    Workspace workspace;
    ProbeApp app;
    app.skipField = true;
    ASSERT_TRUE(app.prepare());

    app.window->resize(1000, 500);
    // The messages are pumped as frames pump them while the new size takes effect.
    for (int i = 0; i < 200 && app.camera->getViewport()->getActualWidth() != 1000; ++i)
    {
        vantrel::platform::pumpWindowMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The loop gives up after 200 rounds of 10 ms, about two seconds. A resize that never arrives
    // then fails here instead of hanging the test.
    ASSERT_EQ(app.camera->getViewport()->getActualWidth(), 1000);
    ASSERT_EQ(app.camera->getViewport()->getActualHeight(), 500);
    // 1000 / 500 = 2, clearly apart from the 1.33 of the initial 800 by 600 window, so a ratio
    // that was never updated cannot pass.
    EXPECT_FLOAT_EQ(app.camera->getAspectRatio(), 2.0f);
}

TEST(StartUp, CancelledSettingsEndQuietlyBeforeAnyWindow)
{
    // With no saved settings the dialog would come up; a subclass answers "cancel".
    struct CancellingApp : ProbeApp
    {
        // Replaces ProbeApp's override without calling it, so it has to record the step itself.
        // Returning false is the answer that makes run() stop without an exception.
        bool openRenderWindow() override
        {
            steps.push_back("openRenderWindow");
            return false;
        }
    };
    Workspace workspace(Workspace::mediaResources(), "");
    CancellingApp app;
    app.run();
    // The exact list also shows that clearScene is not called when start-up was cancelled, since
    // no scene manager exists at that point.
    EXPECT_EQ(app.steps, (std::vector<std::string>{"declareResourceLocations", "openRenderWindow"}));
    EXPECT_EQ(app.sceneManager, nullptr);
    EXPECT_NE(app.root, nullptr);
    EXPECT_NE(app.overlaySystem, nullptr);
}

// ---------------------------------------------------------------------------
// Resource locations: what "resources.cfg" lists, in the order it is registered.

namespace
{

// An archive type that opens nothing and remembers what it was asked to open.
struct ProbeArchive : Archive
{
    ProbeArchive(const String& name, const String& type) : Archive(name, type) {}
    bool isCaseSensitive() const override { return true; }
    void load() override {}
    void unload() override {}
    // Gives a null stream, in keeping with exists() answering false for every name.
    DataStreamPtr open(const String&, bool) const override { return DataStreamPtr(); }
    // The listing and search methods return a pointer to an empty list, not a null pointer, so
    // that the engine can walk the result when it indexes a newly added location.
    StringVectorPtr list(bool, bool) const override { return std::make_shared<StringVector>(); }
    FileInfoListPtr listFileInfo(bool, bool) const override { return std::make_shared<FileInfoList>(); }
    StringVectorPtr find(const String&, bool, bool) const override { return std::make_shared<StringVector>(); }
    bool exists(const String&) const override { return false; }
    time_t getModifiedTime(const String&) const override { return 0; }
    FileInfoListPtr findFileInfo(const String&, bool, bool) const override
    {
        return std::make_shared<FileInfoList>();
    }
};

// One request to open an archive, copied by value so that the record stays valid after the archive
// itself is destroyed.
struct Opened
{
    String name, type;
    bool readOnly;
};

// Both factories of a test write to one shared log. That makes the order of openings visible
// across archive types, which two separate logs could not show.
struct ProbeArchiveFactory : ArchiveFactory
{
    // The type name is copied but the log is kept by reference, so the log has to outlive the
    // factory.
    explicit ProbeArchiveFactory(const String& typeName, std::vector<Opened>& log) : type(typeName), opened(log) {}
    const String& getType() const override { return type; }
    Archive* createInstance(const String& name, bool readOnly) override
    {
        opened.push_back({name, type, readOnly});
        // Ownership passes to the archive manager, which returns the object through
        // destroyInstance; the delete there matches this new.
        return new ProbeArchive(name, type);
    }
    void destroyInstance(Archive* archive) override { delete archive; }

    String type;
    std::vector<Opened>& opened;
};

// Declares the resource locations of the given file and nothing else.
class ResourcesOnly : public ProbeApp
{
public:
    // Declared ahead of the factories that refer to it: members are destroyed in reverse order, so
    // the log outlives both.
    std::vector<Opened> opened;
    ProbeArchiveFactory alpha{"Alpha", opened};
    ProbeArchiveFactory zulu{"Zulu", opened};

    // The root's archive manager hands every archive back to the factory that
    // made it, so the root must go while the factories still exist.
    ~ResourcesOnly() override
    {
        OGRE_DELETE root;
        // The factories are destroyed after this body but before the base destructor, so leaving
        // the root to the base class would be too late. Clearing the pointer keeps the base
        // destructor from finding a root that is already deleted.
        root = nullptr;
    }

    // Takes the place of prepare(). The order matters: creating the root brings the archive
    // manager into being, and both archive types must be registered before the declaration asks
    // for them by name.
    void declareOnly()
    {
        root = OGRE_NEW Root("", "", "resources-test.log");
        ArchiveManager::getSingleton().addArchiveFactory(&alpha);
        ArchiveManager::getSingleton().addArchiveFactory(&zulu);
        declareResourceLocations();
    }

    // Returns the group's locations as "type:name" in the order the engine holds them, duplicates
    // included, and checks on the way that none was registered as recursive.
    std::vector<std::string> locations(const String& group) const
    {
        std::vector<std::string> names;
        for (const auto& location : ResourceGroupManager::getSingleton().getResourceLocationList(group))
        {
            names.push_back(location.archive->getType() + ":" + location.archive->getName());
            EXPECT_FALSE(location.recursive) << location.archive->getName();
        }
        return names;
    }
};

} // namespace

TEST(ResourceLocations, RegisteredBySectionThenKeyInFileOrderForEqualKeys)
{
    // The lines mix the separators '=', ':' and tab, with and without blanks, which must all give
    // the same key and value. Zulu comes before Alpha in two places, so file order and key order
    // differ. The empty brackets lead back to the unnamed section, so "bracketed-empty" joins the
    // two loose entries there.
    Workspace workspace("Zulu=loose-zulu\n"
                        "Alpha=loose-alpha\n"
                        "[Models]\n"
                        "Zulu=models.zip\n"
                        "Alpha = models-1\n"
                        "Alpha:models-2\n"
                        "Alpha\tmodels-1\n"
                        "[Fonts]\n"
                        "Alpha=fonts\n"
                        "[]\n"
                        "Zulu=bracketed-empty\n");
    ResourcesOnly app;
    app.declareOnly();

    // Sections by name ("" first), keys sorted within a section; the archive
    // manager opens each distinct location once, in registration order.
    std::vector<std::string> openedOrder;
    for (const Opened& o : app.opened)
    {
        openedOrder.push_back(o.type + ":" + o.name);
        // Each location must be requested read-only.
        EXPECT_TRUE(o.readOnly) << o.name;
    }
    // Eight lines are listed but seven archives are opened: "Alpha:models-1" appears twice and the
    // second listing reuses the open archive.
    EXPECT_EQ(openedOrder, (std::vector<std::string>{"Alpha:loose-alpha", "Zulu:loose-zulu", "Zulu:bracketed-empty",
                                                     "Alpha:fonts", "Alpha:models-1", "Alpha:models-2",
                                                     "Zulu:models.zip"}));

    // Every listing is registered, duplicates included, under its section's group.
    EXPECT_EQ(app.locations(""),
              (std::vector<std::string>{"Alpha:loose-alpha", "Zulu:loose-zulu", "Zulu:bracketed-empty"}));
    EXPECT_EQ(app.locations("Fonts"), (std::vector<std::string>{"Alpha:fonts"}));
    // The three Alpha entries keep their file order, models-1, models-2, models-1, and models.zip
    // comes last although the file lists it first in the section.
    EXPECT_EQ(app.locations("Models"), (std::vector<std::string>{"Alpha:models-1", "Alpha:models-2",
                                                                  "Alpha:models-1", "Zulu:models.zip"}));
}

TEST(ResourceLocations, FileWithoutSettingsRegistersNothing)
{
    Workspace workspace("# only a comment\n[Empty]\n");
    ResourcesOnly app;
    app.declareOnly();
    EXPECT_TRUE(app.opened.empty());
    // A section header alone must not create a resource group; a group comes into being with its
    // first location.
    EXPECT_FALSE(ResourceGroupManager::getSingleton().resourceGroupExists("Empty"));
}

TEST(ResourceLocations, EmbeddedArchiveThatIsNotThereRaisesTheEnginesException)
{
    // The program embeds no archive; the engine must say so rather than crash.
    Workspace workspace("EmbeddedZip=pack.zip\n");
    ResourcesOnly app;
    // OGRE 1.12.10 loses the archive object of a zip it fails to open.
    testing_support::EngineLeak engineLeak;
    EXPECT_THROW(app.declareOnly(), Ogre::Exception);
}

TEST(ResourceLocations, MissingFileRaisesTheEnginesException)
{
    Workspace workspace;
    // The workspace has already written the file, so it is removed before the application looks
    // for it.
    std::filesystem::remove(workspace.path() / "resources.cfg");
    ResourcesOnly app;
    EXPECT_THROW(app.declareOnly(), Ogre::Exception);
}

// ---------------------------------------------------------------------------
// The cube field.

class CubeField : public ::testing::Test
{
protected:
    // Declared before app, so the folder is set up before the application is constructed and is
    // still there while the application is torn down.
    Workspace workspace;
    ProbeApp app;
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests below can
    // rely on a fully prepared application with the whole field.
    void SetUp() override { ASSERT_TRUE(app.prepare()); }
};

TEST_F(CubeField, HoldsEveryCubeOnceInCreationOrder)
{
    const auto& cubes = app.cubeEntities;
    ASSERT_EQ(cubes.size(), 62500u);
    // The set drops repeated pointers, so an equal size means that no cube is listed twice.
    EXPECT_EQ(std::unordered_set<Entity*>(cubes.begin(), cubes.end()).size(), 62500u);

    // The field is 250 by 250 cells, 0.5 apart, with z running fastest: entry k sits at x = (k /
    // 250) * 0.5 and z = (k % 250) * 0.5. Entry 249 ends the first row at z = 124.5, entry 250
    // starts the next at x = 0.5, and 62499 = 249 * 250 + 249 is the far corner.
    const struct
    {
        size_t index;
        Vector3 position;
    } cells[] = {{0, {0, 0, 0}},
                 {1, {0, 0, 0.5f}},
                 {249, {0, 0, 124.5f}},
                 {250, {0.5f, 0, 0}},
                 {62499, {124.5f, 0, 124.5f}}};
    for (const auto& cell : cells)
        EXPECT_EQ(cubes[cell.index]->getParentSceneNode()->getPosition(), cell.position) << "entry " << cell.index;
}

TEST_F(CubeField, EveryCubeIsTheOnlyObjectOnItsOwnChildOfTheRoot)
{
    SceneNode* rootNode = app.sceneManager->getRootSceneNode();
    std::unordered_set<Node*> nodes;
    for (Entity* cube : app.cubeEntities)
    {
        SceneNode* node = cube->getParentSceneNode();
        // The checks in this loop are fatal so that a general fault stops at the first cube
        // instead of being reported 62500 times.
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->getParent(), rootNode);
        ASSERT_EQ(node->numAttachedObjects(), 1u);
        ASSERT_EQ(node->getScale(), Vector3(0.2f, 0.2f, 0.2f));
        ASSERT_EQ(node->getOrientation(), Quaternion::IDENTITY);
        ASSERT_EQ(cube->getMesh()->getName(), "Cube_d.mesh");
        nodes.insert(node);
    }
    EXPECT_EQ(nodes.size(), 62500u);
    // The set above already holds 62500 different children of the root, so an equal child count
    // means that nothing else hangs directly below it.
    EXPECT_EQ(rootNode->numChildren(), 62500u);
}

TEST_F(CubeField, LightBackgroundAndCamera)
{
    EXPECT_EQ(app.sceneManager->getAmbientLight(), ColourValue(0.1f, 0.1f, 0.1f, 1));
    EXPECT_EQ(app.camera->getViewport()->getBackgroundColour(), ColourValue(0.241f, 0.241f, 0.241f, 1));

    std::vector<Light*> lights;
    // The engine keeps movable objects by type name, so everything listed under "Light" is a Light
    // and the static cast is valid.
    for (const auto& object : app.sceneManager->getMovableObjects("Light"))
        lights.push_back(static_cast<Light*>(object.second));
    ASSERT_EQ(lights.size(), 1u);
    const Light* light = lights.front();
    EXPECT_EQ(light->getType(), Light::LT_DIRECTIONAL);
    // This is (1, -1, -1) brought to unit length: 1 / sqrt(3) is about 0.57735. The wider
    // tolerance allows for the five decimals written here.
    EXPECT_TRUE(allTheSame(light->getDerivedDirection(), Vector3(0.57735f, -0.57735f, -0.57735f), 1e-5f));
    EXPECT_EQ(light->getDiffuseColour(), ColourValue::White);
    EXPECT_EQ(light->getSpecularColour(), ColourValue::White);

    EXPECT_FLOAT_EQ(app.camera->getNearClipDistance(), 0.1f);
    EXPECT_FLOAT_EQ(app.camera->getFarClipDistance(), 300);
    EXPECT_TRUE(allTheSame(app.camera->getDerivedPosition(), Vector3(0, 1, -1)));
    // From (0, 1, -1), the direction (0, -1, 1) leads to the origin, so the camera looks at the
    // first cube of the field.
    EXPECT_TRUE(allTheSame(app.camera->getDerivedDirection(), Vector3(0, -1, 1).normalisedCopy()));
}

// ---------------------------------------------------------------------------
// Teardown: whatever start-up reached, the destructor releases it and nothing else.

TEST(Teardown, ReleasesWhatExistsWhereverStartUpStopped)
{
    const struct
    {
        const char* point;
        const char* resources;
        bool hasSceneManager;
    } cases[] = {
        {"resources.cfg unreadable", nullptr, false},
        {"mesh not found in the scene", "[General]\nFileSystem=.\n", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.point);
        {
            // A null entry stands for the missing file: the workspace is made with the normal
            // content and the file is deleted afterwards.
            Workspace workspace(c.resources ? c.resources : Workspace::mediaResources());
            if (!c.resources)
                std::filesystem::remove(workspace.path() / "resources.cfg");
            ProbeApp app;
            EXPECT_THROW(app.prepare(), Ogre::Exception);
            EXPECT_NE(app.root, nullptr);
            EXPECT_NE(app.overlaySystem, nullptr);
            // An unreadable resources.cfg stops start-up before makeSceneManager, while a missing
            // mesh stops it in buildScene, after the scene manager was made. The destructor thus
            // meets both a null and a live scene manager.
            EXPECT_EQ(app.sceneManager != nullptr, c.hasSceneManager);
            EXPECT_EQ(app.frameListener, nullptr);
        }
        // Checked after the inner block, when the application's destructor has run. A root left
        // over here would also get in the way of the next case, as the engine allows one root at a
        // time.
        EXPECT_EQ(Root::getSingletonPtr(), nullptr);
        EXPECT_EQ(OverlayManager::getSingletonPtr(), nullptr);
    }
}

TEST(Teardown, RootThatCannotBeMadeLeavesNothingToRelease)
{
    Workspace workspace;
    // Replaces the plug-in list with one that names a library that does not exist, so that
    // start-up fails while the root is being made.
    workspace.write("plugins.cfg", "PluginFolder=.\nPlugin=NoSuchPlugin\n");
    {
        ProbeApp app;
        {
            // OGRE 1.12.10 leaks the record of a plug-in library that fails to
            // load (40 bytes from DynLibManager::load); the leak is the engine's.
            testing_support::EngineLeak engineLeak;
            EXPECT_THROW(app.prepare(), Ogre::Exception);
        }
        // Both pointers must still be null after the failure, because the destructor that runs at
        // the end of this block decides by them what to release.
        EXPECT_EQ(app.root, nullptr);
        EXPECT_EQ(app.overlaySystem, nullptr);
    }
    EXPECT_EQ(Root::getSingletonPtr(), nullptr);
}

// ---------------------------------------------------------------------------
// Saved settings whose window size the render system would misread.

TEST(SavedSettings, VideoModeMustBeAWindowSize)
{
    // The accepted form is two positive numbers joined by " x ", with further text allowed after
    // them. "800x600" lacks the blanks, "800 x" the height, "0 x 600" has no width, and "huge" has
    // no numbers at all.
    const struct
    {
        const char* mode;
        bool opens;
    } cases[] = {
        {"800 x 600", true},
        {"640 x 480 @ 32-bit colour", true},
        {"800x600", false},
        {"800 x", false},
        {"0 x 600", false},
        {"huge", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Workspace workspace(Workspace::mediaResources(),
                            std::string("Render System=OpenGL Rendering Subsystem\n"
                                        "[OpenGL Rendering Subsystem]\nFull Screen=No\nVideo Mode=") +
                                c.mode + "\n");
        ProbeApp app;
        app.skipField = true;
        if (c.opens)
        {
            ASSERT_TRUE(app.prepare());
            EXPECT_GT(app.window->getWidth(), 0u);
        }
        else
        {
            // Caught by hand instead of with EXPECT_THROW because the message is examined too. The
            // line after prepare() is reached only if the bad mode was accepted.
            try
            {
                app.prepare();
                ADD_FAILURE() << "a window was opened";
            }
            catch (const Ogre::Exception& e)
            {
                // The closing quote is part of the search, so the message must quote the saved
                // value in full: "Video Mode '800 x'" is not found in a text about '800 x 600'.
                EXPECT_NE(e.getFullDescription().find(std::string("Video Mode '") + c.mode + "'"), std::string::npos)
                    << e.getFullDescription();
                EXPECT_EQ(app.window, nullptr);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Plug-ins: a start with saved settings loads only the render systems up to
// the one it needs; the rest wait for the settings dialog.

namespace
{
// Lists the names in the order the render systems were registered with the root, which lets the
// tests compare them with the order of the plug-in list.
std::vector<String> renderSystemsLoaded(Root& root)
{
    std::vector<String> names;
    for (const RenderSystem* system : root.getAvailableRenderers())
        names.push_back(system->getName());
    return names;
}
}

TEST(Plugins, RenderSystemsAfterTheSavedOneWaitUntilTheRestIsAskedFor)
{
    Workspace workspace;
    // The build's plug-in list with the image codec last, behind every
    // render system: it is loaded whatever waits.
    std::vector<String> listed;
    {
        // A scope of its own, so that this root is gone before the loop below makes the next one.
        Root root("", "", "plugins-test.log");
        vantrel::PluginList all("plugins.cfg");
        all.loadFor(root, "");
        EXPECT_FALSE(all.restWaiting());
        listed = renderSystemsLoaded(root);
    }
    // Fatal, because the cases below index the first two entries.
    ASSERT_GE(listed.size(), 2u) << "the build's plugins.cfg lists more than one render system";
    String moved;
    for (const String& line : StringUtil::split(workspace.read("plugins.cfg"), "\n"))
        if (line.find("Codec_STBI") == String::npos)
            moved += line + "\n";
    workspace.write("plugins.cfg", moved + "Plugin=Codec_STBI\n");

    const struct
    {
        const char* saved;
        // Loading goes through the list in order and stops after the saved system, so saving the
        // second one loads two. A name that is not found leads to the end of the list, and then
        // all are loaded.
        std::size_t loaded; // of the listed render systems, from the first
    } cases[] = {
        {listed[0].c_str(), 1},
        {listed[1].c_str(), 2},
        {"", listed.size()},                              // nothing saved: the dialog offers them all
        {"Direct3D9 Rendering Subsystem", listed.size()}, // none of them holds it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("saved: '") + c.saved + "'");
        Root root("", "", "plugins-test.log");
        vantrel::PluginList plugins("plugins.cfg");
        plugins.loadFor(root, c.saved);
        // The expected value is the first c.loaded names of the full list, so this checks which
        // systems were loaded and in which order, not just how many.
        EXPECT_EQ(renderSystemsLoaded(root), std::vector<String>(listed.begin(), listed.begin() + c.loaded));
        EXPECT_TRUE(Codec::isCodecRegistered("png"));
        EXPECT_EQ(plugins.restWaiting(), c.loaded < listed.size());
        plugins.loadRest(root);
        // Equality with the full list shows that the rest is appended in its listed order and that
        // nothing is loaded twice, also in the cases where nothing was waiting.
        EXPECT_EQ(renderSystemsLoaded(root), listed);
        EXPECT_FALSE(plugins.restWaiting());
    }
}

TEST(Plugins, StartWithRestoredSettingsLoadsOnlyTheRenderSystemItUses)
{
    Workspace workspace;
    ProbeApp app;
    app.skipField = true;
    ASSERT_TRUE(app.prepare());
    // Goes through the application's own start-up instead of calling PluginList directly, so it
    // also covers that the saved render system's name reaches the plug-in loading.
    EXPECT_EQ(renderSystemsLoaded(*app.root), std::vector<String>{"OpenGL Rendering Subsystem"});
    EXPECT_EQ(app.root->getRenderSystem()->getName(), "OpenGL Rendering Subsystem");
}
