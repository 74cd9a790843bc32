// The framework's media and the demo's as the demo uses them, in a real GL window: every script parses and
// every resource loads without a logged warning or error, and the statistics
// overlay has its seven text lines, inside the window, one below the other,
// drawn as light text on a dark backing over the grey background.

#include "Workspace.h"

#include <Ogre.h>
#include <OgreBitwise.h>
#include <Overlay/OgreFont.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayContainer.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreOverlaySystem.h>
#include <Overlay/OgreTextAreaOverlayElement.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace Ogre;
using testing_support::Workspace;

namespace
{

const char* const kLineNames[] = {"Core/CurrFps",  "Core/AverageFps", "Core/BestFps",  "Core/WorstFps",
                                  "Core/NumTris", "Core/NumBatches", "Core/DebugText"};

// Collects what the library logs as a warning or an error.
class Complaints : public LogListener
{
public:
    std::vector<std::string> messages;
    // The engine may log from its work-queue threads too.
    void messageLogged(const String& message, LogMessageLevel level, bool, const String&, bool&) override
    {
        const std::lock_guard<std::mutex> hold(guard);
        if (level >= LML_WARNING)
            messages.push_back(message);
    }
    std::mutex guard;
};

class MediaInWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = std::make_unique<Root>("plugins.cfg", "ogre.cfg", "Ogre.log");
        ASSERT_TRUE(root->restoreConfig());
        window = root->initialise(true, "media test");
        overlaySystem = std::make_unique<OverlaySystem>();
        scene = root->createSceneManager();
        scene->addRenderQueueListener(overlaySystem.get());
        camera = scene->createCamera("camera");
        scene->getRootSceneNode()->createChildSceneNode()->attachObject(camera);
        camera->setNearClipDistance(0.1f);
        Viewport* viewport = window->addViewport(camera);
        viewport->setBackgroundColour(ColourValue(0.241f, 0.241f, 0.241f));
        camera->setAspectRatio(Real(viewport->getActualWidth()) / viewport->getActualHeight());

        LogManager::getSingleton().getDefaultLog()->addListener(&complaints);
        auto& groups = ResourceGroupManager::getSingleton();
        groups.addResourceLocation(FRAMEWORK_MEDIA_DIR, "FileSystem", "General");
        groups.addResourceLocation(FRAMEWORK_MEDIA_DIR "/fonts", "FileSystem", "General");
        groups.addResourceLocation(MEDIA_DIR, "FileSystem", "General");
        groups.initialiseAllResourceGroups();
    }

    void TearDown() override
    {
        if (root)
            LogManager::getSingleton().getDefaultLog()->removeListener(&complaints);
        if (scene)
            scene->removeRenderQueueListener(overlaySystem.get());
        // The overlay system goes before the root, as in the demo.
        overlaySystem.reset();
        root.reset();
    }

    Workspace workspace;
    Complaints complaints;
    std::unique_ptr<Root> root;
    std::unique_ptr<OverlaySystem> overlaySystem;
    RenderWindow* window = nullptr;
    SceneManager* scene = nullptr;
    Camera* camera = nullptr;
};

float luminance(const ColourValue& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

TEST_F(MediaInWindow, CubeAndOverlayLoadAndRenderWithoutComplaints)
{
    Overlay* overlay = OverlayManager::getSingleton().getByName("Core/DebugOverlay");
    ASSERT_NE(overlay, nullptr) << "no overlay Core/DebugOverlay in " << FRAMEWORK_MEDIA_DIR;
    overlay->show();
    SceneNode* node = scene->getRootSceneNode()->createChildSceneNode(Vector3(0, 0, 2));
    node->attachObject(scene->createEntity("Cube_d.mesh"));
    node->scale(0.2f, 0.2f, 0.2f);
    camera->getParentSceneNode()->lookAt(Vector3(0, 0, 2), Node::TS_WORLD);
    for (const char* name : kLineNames)
        OverlayManager::getSingleton().getOverlayElement(name)->setCaption("Batch Count: 0123456789");
    root->renderOneFrame();

    for (const std::string& message : complaints.messages)
        ADD_FAILURE() << "logged: " << message;
    auto* cube = static_cast<Entity*>(node->getAttachedObject(0));
    const MaterialPtr& material = cube->getSubEntity(0)->getMaterial();
    EXPECT_EQ(material->getName(), "Cube_d");
    EXPECT_TRUE(material->isLoaded());

    // The texture's mipmaps are the file's own, all of them: none is built
    // when it loads (that costs a shader compilation on a software driver).
    const TexturePtr& texture = material->getTechnique(0)->getPass(0)->getTextureUnitState(0)->_getTexturePtr();
    ASSERT_TRUE(texture);
    EXPECT_FALSE(texture->getUsage() & TU_AUTOMIPMAP) << texture->getName() << " has its mipmaps generated";
    EXPECT_EQ(texture->getNumMipmaps(), Bitwise::mostSignificantBitSet(texture->getWidth())) << texture->getName();
}

TEST_F(MediaInWindow, StatisticsLinesAreStackedInsideTheWindowAsLightTextOnDark)
{
    Overlay* overlay = OverlayManager::getSingleton().getByName("Core/DebugOverlay");
    ASSERT_NE(overlay, nullptr);
    overlay->show();

    std::vector<TextAreaOverlayElement*> lines;
    for (const char* name : kLineNames) {
        OverlayElement* element = OverlayManager::getSingleton().getOverlayElement(name);
        ASSERT_EQ(element->getTypeName(), "TextArea") << name;
        OverlayContainer* top = element->getParent();
        while (top && top->getParent())
            top = top->getParent();
        ASSERT_TRUE(top && overlay->getChild(top->getName()) == top) << name << " is not in Core/DebugOverlay";
        auto* line = static_cast<TextAreaOverlayElement*>(element);
        ASSERT_TRUE(line->getFont()) << name << " has no font";
        EXPECT_EQ(line->getFont()->getType(), FT_TRUETYPE) << name;
        line->setCaption("Batch Count: 0123456789");
        lines.push_back(line);
    }
    // The font's glyphs are made by the first frame that shows them, and a
    // caption laid out before that may stay empty; the demo writes its
    // captions on every frame, and so does this after the first one.
    root->renderOneFrame();
    for (TextAreaOverlayElement* line : lines)
        line->setCaption("Batch Count: 0123456789");
    root->renderOneFrame();

    PixelBox shot(window->getWidth(), window->getHeight(), 1, PF_BYTE_RGBA);
    std::vector<uchar> storage(shot.getConsecutiveSize());
    shot.data = storage.data();
    window->copyContentsToMemory(shot, shot);

    const float width = float(window->getWidth()), height = float(window->getHeight());
    float previousBottom = -1;
    for (TextAreaOverlayElement* line : lines) {
        SCOPED_TRACE(line->getName());
        const int left = int(line->_getDerivedLeft() * width);
        const int top = int(line->_getDerivedTop() * height);
        // Text areas are as tall as their characters.
        const int charHeight = int(line->getCharHeight() * (line->getMetricsMode() == GMM_PIXELS ? 1 : height));
        EXPECT_GE(charHeight, 16);
        ASSERT_GE(left, 0);
        ASSERT_GE(top, 0);
        ASSERT_LE(top + charHeight, int(height));
        EXPECT_GE(top, previousBottom) << "overlaps the line above";
        previousBottom = float(top + charHeight);

        // Over the caption's box: its lightest pixels are the glyphs, most of
        // the rest is backing.
        std::vector<float> levels;
        const int right = std::min(int(width), left + 12 * charHeight);
        for (int y = top; y < top + charHeight; ++y)
            for (int x = left; x < right; ++x)
                levels.push_back(luminance(shot.getColourAt(x, y, 0)));
        ASSERT_FALSE(levels.empty());
        std::sort(levels.begin(), levels.end());
        EXPECT_GT(levels[levels.size() * 99 / 100], 0.7f) << "the text is not light";
        EXPECT_LT(levels[levels.size() / 2], 0.2f) << "the backing is not dark (background is 0.241)";
    }
}


// The longest texts each line carries in use: frame rates and times after a
// stall, the triangle count of the whole field, the camera far out over the
// field with every component negative, and a screenshot that was not saved.
struct WidestCaption
{
    const char* line;
    const char* caption;
};
const WidestCaption kWidestCaptions[] = {
    {"Core/CurrFps", "Current FPS: 0.333333 - 3000.00ms"},
    {"Core/AverageFps", "Average FPS: 1234.57"},
    {"Core/BestFps", "Best FPS: 1234.57 3000 ms"},
    {"Core/WorstFps", "Worst FPS: 0.333333 3000 ms"},
    {"Core/NumTris", "Triangle Count: 1500088"},
    {"Core/NumBatches", "Batch Count: 125004"},
    {"Core/DebugText", "P: -1823.54 -1823.54 -1823.54 O: -0.122413 -0.050705 -0.915734 -0.379309"},
    {"Core/DebugText", "Screenshot not saved: screenshot_100.png: could not open file"},
};

TEST_F(MediaInWindow, EveryLineAtItsWidestFitsInsideThePanel)
{
    Overlay* overlay = OverlayManager::getSingleton().getByName("Core/DebugOverlay");
    ASSERT_NE(overlay, nullptr);
    overlay->show();
    OverlayManager& overlays = OverlayManager::getSingleton();
    OverlayElement* panel = overlays.getOverlayElement("Core/CurrFps")->getParent();
    ASSERT_NE(panel, nullptr);

    const float width = float(window->getWidth()), height = float(window->getHeight());
    for (const WidestCaption& widest : kWidestCaptions)
    {
        SCOPED_TRACE(widest.caption);
        for (const char* name : kLineNames)
            overlays.getOverlayElement(name)->setCaption("");
        auto* line = static_cast<TextAreaOverlayElement*>(overlays.getOverlayElement(widest.line));
        line->setCaption(widest.caption);
        root->renderOneFrame();
        line->setCaption(widest.caption); // laid out again now that the glyphs exist
        root->renderOneFrame();

        PixelBox shot(window->getWidth(), window->getHeight(), 1, PF_BYTE_RGBA);
        std::vector<uchar> storage(shot.getConsecutiveSize());
        shot.data = storage.data();
        window->copyContentsToMemory(shot, shot);

        // The rightmost light pixel of the line's rows is its text's end.
        const int top = int(line->_getDerivedTop() * height);
        const int bottom = std::min(int(height), top + int(line->getCharHeight() * height));
        int textEnd = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < int(width); ++x)
                if (luminance(shot.getColourAt(x, y, 0)) > 0.6f)
                    textEnd = std::max(textEnd, x);
        ASSERT_GE(textEnd, 0) << "no text drawn";
        const int panelRight = int((panel->_getDerivedLeft() + panel->_getWidth()) * width);
        const int lineLeft = int(line->_getDerivedLeft() * width);
        const int panelLeft = int(panel->_getDerivedLeft() * width);
        EXPECT_LE(textEnd + (lineLeft - panelLeft), panelRight)
            << "the text ends at x = " << textEnd << ", the panel at x = " << panelRight
            << "; a margin as wide as the left one does not fit";
        EXPECT_LE(panelRight, int(width)) << "the panel leaves the window";
    }
}

}  // namespace
