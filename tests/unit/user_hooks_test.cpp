// What a program adds to the framework without a listener of its own: keys and
// frame work handed from the application to the listener (the key's action
// run by the command table, the work timed as the graph's stage under its
// name), the start set in code (window size, camera), the overlay drawn in a
// scene manager that an override made, the status line with its space width,
// and a key help that fits its rows and keeps below the status line.

#include "AllocationCount.h"
#include "ListenerProbe.h"
#include "LogRecorder.h"
#include "StatusLine.h"

#include <Ogre.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreOverlaySystem.h>
#include <Overlay/OgreTextAreaOverlayElement.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

using namespace Ogre;
using namespace vantrel;
using testing_support::TestApplication;
using testing_support::Workspace;

namespace
{

OverlayElement* element(const char* name)
{
    return OverlayManager::getSingleton().getOverlayElement(name);
}

TEST(ApplicationHooks, KeysAndFrameWorkReachTheListenerAndTheGraph)
{
    Workspace workspace;
    TestApplication app;
    app.makeDefaultFrameListener = true;
    int presses = 0, frames = 0;
    app.addKey("K", "count a press", OIS::KC_K, [&] { ++presses; });
    app.addFrameWork("stall", [&](const FrameEvent&) {
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    app.addFrameWork("count", [&](const FrameEvent& evt) { frames += evt.timeSinceLastFrame >= 0 ? 0 : 1000; });
    ASSERT_TRUE(app.start());
    ASSERT_NE(app.frameListener, nullptr);

    const auto& rows = app.frameListener->commandTable().rows();
    ASSERT_FALSE(rows.empty());
    const Command& key = rows.back().command;
    EXPECT_STREQ("K", key.input);
    EXPECT_STREQ("count a press", key.help);
    EXPECT_EQ(OIS::KC_K, key.keys[0]);
    EXPECT_EQ(Trigger::Press, key.trigger);
    ASSERT_TRUE(key.action);
    EXPECT_TRUE(key.action()) << "a key of one's own never ends the program";
    EXPECT_EQ(1, presses);

    FrameTimeGraph& graph = app.frameListener->frameTimeGraph();
    graph.setVisible(true);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(app.root->renderOneFrame());
    EXPECT_EQ(4, frames) << "each frame runs both pieces of work once, the second after the first";
    ASSERT_EQ(3u, graph.history().size());
    for (size_t age = 0; age < graph.history().size(); ++age)
    {
        const FrameSplit& frame = graph.history().newest(age);
        EXPECT_GE(frame.stage, 20'000'000) << "the work's sleep is the stage's";
        EXPECT_LE(frame.stage, frame.total);
    }
    const String legend = element("FrameTimeGraph/Legend")->getCaption().asUTF8();
    EXPECT_EQ("stall + count", legend.substr(legend.rfind('\n') + 1));
    app.frameListener->releaseInput();
}

TEST(ApplicationHooks, KeysWithoutAListenerToTakeThemAreAnError)
{
    Workspace workspace;
    TestApplication app; // makes no listener
    app.addKey("K", "lost", OIS::KC_K, [] {});
    try
    {
        app.start();
        FAIL() << "the key was dropped without a word";
    }
    catch (const Exception& e)
    {
        EXPECT_NE(nullptr, dynamic_cast<const InvalidStateException*>(&e));
        EXPECT_NE(std::string::npos, e.getDescription().find("made no frame listener")) << e.getDescription();
    }
}

TEST(ApplicationHooks, WindowSizeAndCameraStartSetInCode)
{
    Workspace workspace; // saved settings: 800 x 600
    TestApplication app;
    app.setWindowSize(640, 400);
    app.setCameraStart(Vector3(100, 200, 300), Vector3(100, 200, 0));
    ASSERT_TRUE(app.start());
    EXPECT_EQ(640u, app.window->getWidth());
    EXPECT_EQ(400u, app.window->getHeight());
    EXPECT_TRUE(app.camera->getDerivedPosition().positionEquals(Vector3(100, 200, 300)));
    EXPECT_TRUE(app.camera->getDerivedDirection().directionEquals(Vector3::NEGATIVE_UNIT_Z, Degree(0.01f)));
    EXPECT_NE(std::string::npos, workspace.read("ogre.cfg").find("Video Mode=800 x 600"))
        << "the saved settings stay as they were";
}

// The statistics panel's colour at a place without text, drawn once over the
// background; an overlay system that is not in the scene manager's listeners
// leaves the background, one that is in them twice blends the panel twice.
ColourValue panelPixel(TestApplication& app)
{
    app.camera->getViewport()->setBackgroundColour(ColourValue(0.5f, 0.5f, 0.5f));
    OverlayManager::getSingleton().getByName("Core/DebugOverlay")->show();
    EXPECT_TRUE(app.root->renderOneFrame());
    std::vector<uint8> pixels(size_t(app.window->getWidth()) * app.window->getHeight() * 4);
    const PixelBox box(app.window->getWidth(), app.window->getHeight(), 1, PF_BYTE_RGBA, pixels.data());
    app.window->copyContentsToMemory(box, box);
    return box.getColourAt(500, app.window->getHeight() - 20, 0); // right of the lines, above the panel's edge
}

template <int added> class OwnSceneManager : public TestApplication
{
protected:
    // As a user writes it: the engine's scene manager, the overlay system
    // added as often as `added` says.
    void makeSceneManager() override
    {
        sceneManager = root->createSceneManager();
        for (int i = 0; i < added; ++i)
            sceneManager->addRenderQueueListener(overlaySystem);
    }
};

template <typename App> ColourValue panelPixelOf()
{
    Workspace workspace;
    App app;
    EXPECT_TRUE(app.start());
    return panelPixel(app);
}

TEST(ApplicationHooks, OverlayDrawnOnceInWhateverSceneManagerWasMade)
{
    const ColourValue framework = panelPixelOf<TestApplication>();
    ASSERT_GT(std::abs(framework.r - 0.5f), 0.1f) << "the panel is drawn over the background";
    const struct
    {
        const char* what;
        ColourValue pixel;
    } cases[] = {{"an override that leaves the overlay out", panelPixelOf<OwnSceneManager<0>>()},
                 {"an override that adds the overlay itself", panelPixelOf<OwnSceneManager<1>>()}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(framework.r, c.pixel.r, 0.01f);
        EXPECT_NEAR(framework.g, c.pixel.g, 0.01f);
        EXPECT_NEAR(framework.b, c.pixel.b, 0.01f);
    }
}

// On the project's media, with input doubles in the listener.
class StatusLineAndHelp : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(app.start()); }
    void makeListener()
    {
        listener = std::make_unique<testing_support::ListenerProbe>(app.window, app.camera);
        listener->useDoubles(devices);
    }

    Workspace workspace;
    TestApplication app;
    testing_support::FakeInputFactory devices;
    std::unique_ptr<testing_support::ListenerProbe> listener;
};

// A status line rewritten every frame, with texts of changing length, and
// frame work run by the listener: neither allocates once the line is shown.
TEST_F(StatusLineAndHelp, ChangingLineAndFrameWorkAllocateNothing)
{
    if (!alloc_count::active())
        GTEST_SKIP() << "allocations are not counted in this build";
    makeListener();
    int frames = 0;
    listener->addFrameWork("count", [&](const FrameEvent&) { ++frames; });
    listener->frameTimeGraph().setVisible(true); // the work is timed
    StatusLine line;
    line.show("a first text that is longer than the later ones");
    std::uint64_t allocations = 0;
    for (int frame = 0; frame < 100; ++frame)
    {
        CaptionText text;
        text.text("frame ").count(unsigned(frame)).text(frame % 2 ? " odd" : " even and longer");
        const std::uint64_t before = alloc_count::thisThread();
        line.show(text);
        listener->frameStarted(FrameEvent());
        allocations += alloc_count::thisThread() - before;
    }
    EXPECT_EQ(0u, allocations) << "in 100 frames";
    EXPECT_EQ(100, frames);
    EXPECT_EQ("frame 99 odd", line.text());
}

TEST(StatusLineWithoutMedia, ShowsNothingAndSaysWhy)
{
    Workspace workspace(""); // no resource locations
    TestApplication app;
    ASSERT_TRUE(app.start());
    testing_support::LogRecorder log;
    LogManager::getSingleton().getDefaultLog()->addListener(&log);
    StatusLine line;
    line.show("nobody reads this");
    line.show("nor this");
    LogManager::getSingleton().getDefaultLog()->removeListener(&log);
    EXPECT_FALSE(line.isVisible());
    EXPECT_EQ(0, StatusLine::bottom());
    int said = 0;
    for (const auto& message : log.messages)
        said += message.first.find("status line not shown: the font Vantrel/DejaVuSans") != String::npos;
    EXPECT_EQ(1, said) << "said once";
}

TEST_F(StatusLineAndHelp, PanelAsWideAsTheTextWithTheFontsSpaceWidth)
{
    StatusLine line;
    EXPECT_EQ(0, StatusLine::bottom()) << "no line yet";
    line.show("ab");
    ASSERT_TRUE(line.isVisible());
    OverlayElement* panel = element("Vantrel/StatusLine/Panel");
    auto* text = dynamic_cast<TextAreaOverlayElement*>(element("Vantrel/StatusLine/Text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ("ab", text->getCaption().asUTF8());
    EXPECT_EQ(Real(StatusLine::spaceWidth), text->getSpaceWidth());
    const Real narrow = panel->getWidth();
    line.show("a b");
    EXPECT_EQ(narrow + StatusLine::spaceWidth, panel->getWidth()) << "a space adds the space width and no more";
    EXPECT_EQ(panel->getTop() + panel->getHeight(), StatusLine::bottom());

    // A second StatusLine writes the same line.
    StatusLine other;
    other.show("c");
    EXPECT_EQ("c", text->getCaption().asUTF8());
    line.hide();
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(0, StatusLine::bottom());
}

TEST_F(StatusLineAndHelp, KeyHelpFitsItsRowsAndKeepsBelowTheStatusLine)
{
    makeListener();
    // Twelve keys of one's own: more rows than the overlay has room for.
    static const char* const names[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="};
    for (int i = 0; i < 12; ++i)
        listener->addKey(names[i], "a key of one's own", static_cast<OIS::KeyCode>(OIS::KC_1 + i), [] {});
    const size_t rows = listener->commandTable().rows().size();
    const size_t perBlock = (rows + 1) / 2;

    StatusLine line;
    line.show("status");
    listener->keyHelpPanel().setVisible(true);
    ASSERT_TRUE(OverlayManager::getSingleton().getByName("KeyHelp")->isVisible());
    OverlayElement* panel = element("KeyHelp/Panel");
    for (const char* name : {"KeyHelp/Inputs", "KeyHelp/Actions", "KeyHelp/MoreInputs", "KeyHelp/MoreActions"})
    {
        SCOPED_TRACE(name);
        auto* column = dynamic_cast<TextAreaOverlayElement*>(element(name));
        ASSERT_NE(column, nullptr);
        const Real textBottom = column->getTop() + Real(perBlock) * column->getCharHeight();
        EXPECT_GE(column->getTop() + column->getHeight(), textBottom) << "the column holds its rows";
        EXPECT_GE(panel->getHeight(), textBottom) << "the panel holds the column's rows";
    }
    EXPECT_GT(panel->getTop(), StatusLine::bottom()) << "the help is drawn below the status line";

    // Without the status line it goes back to the overlay's place.
    line.hide();
    listener->keyHelpPanel().setVisible(false);
    listener->keyHelpPanel().setVisible(true);
    EXPECT_EQ(8, panel->getTop());
}

}
