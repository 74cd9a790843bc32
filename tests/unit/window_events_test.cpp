// The window messages as the program reads them from the X server, and the
// settings dialog's component, which is loaded only when the dialog is wanted.

#include "TestApplication.h"
#include "WindowEvents.h"
#include "Workspace.h"

#include <OgreConfigDialog.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using testing_support::TestApplication;
using testing_support::Workspace;

namespace
{

// Whether the engine's Bites component is mapped into this process.
bool bitesComponentLoaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libOgreBites") != std::string::npos)
            return true;
    return false;
}

// Every call a listener receives, in order, as "event WxH" or "event".
struct EventLog : vantrel::platform::WindowEventListener
{
    std::vector<std::string> events;
    bool allowClose = true;

    static std::string size(Ogre::RenderWindow* rw)
    {
        return " " + std::to_string(rw->getWidth()) + "x" + std::to_string(rw->getHeight());
    }
    void windowResized(Ogre::RenderWindow* rw) override { events.push_back("resized" + size(rw)); }
    bool windowClosing(Ogre::RenderWindow*) override
    {
        events.push_back("closing");
        return allowClose;
    }
    void windowClosed(Ogre::RenderWindow* rw) override
    {
        // The window still exists while its listeners hear that it closes.
        events.push_back(rw->isClosed() ? "closed after the window" : "closed");
    }
    bool heard(const std::string& event) const
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
};

// The framework's application with its window, a listener on that window,
// and the window's own connection to the X server.
class ServerMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.start());
        app.window->getCustomAttribute("XDISPLAY", &display);
        app.window->getCustomAttribute("WINDOW", &handle);
        ASSERT_TRUE(display && handle);
        vantrel::platform::addWindowEventListener(app.window, &log);
        pumpUntil([] { return false; }, 0.2); // what start-up left in the queue
        log.events.clear();
    }
    void TearDown() override { vantrel::platform::removeWindowEventListener(app.window, &log); }

    // Pumps the messages until `done` or `seconds` have passed.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 5.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            vantrel::platform::pumpWindowMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    Workspace workspace;
    TestApplication app;
    EventLog log;
    Display* display = nullptr;
    ::Window handle = 0;
};

} // namespace

TEST_F(ServerMessages, AResizeByTheServerReachesTheWindowAndItsListeners)
{
    XResizeWindow(display, handle, 640, 360);
    XFlush(display);
    EXPECT_TRUE(pumpUntil([&] { return log.heard("resized 640x360"); })) << ::testing::PrintToString(log.events);
    EXPECT_EQ(app.window->getWidth(), 640u);

}

TEST_F(ServerMessages, AnUnmappedWindowIsNotDrawnUntilItIsMappedAgain)
{
    ASSERT_TRUE(app.window->isActive());
    XUnmapWindow(display, handle);
    XFlush(display);
    EXPECT_TRUE(pumpUntil([&] { return !app.window->isActive(); }));
    XMapWindow(display, handle);
    XFlush(display);
    EXPECT_TRUE(pumpUntil([&] { return app.window->isActive(); }));
}

TEST_F(ServerMessages, AListenerMayKeepTheWindowOpenElseAllHearItCloseBeforeItGoes)
{
    log.allowClose = false;
    ASSERT_TRUE(testing_support::requestClose(app.window));
    EXPECT_TRUE(pumpUntil([&] { return log.heard("closing"); }));
    pumpUntil([] { return false; }, 0.2);
    EXPECT_FALSE(app.window->isClosed());
    EXPECT_FALSE(log.heard("closed"));

    log.events.clear();
    log.allowClose = true;
    EXPECT_TRUE(testing_support::closeLikeUser(app.window));
    EXPECT_EQ(log.events, (std::vector<std::string>{"closing", "closed"}));
}

TEST(SettingsDialog, ItsComponentIsLoadedOnlyWhenTheDialogIsWanted)
{
    Workspace workspace; // saved settings: no dialog at start-up
    TestApplication app;
    ASSERT_TRUE(app.start());
    EXPECT_FALSE(bitesComponentLoaded()) << "loaded although no dialog was shown";

    Ogre::ConfigDialog* dialog = vantrel::platform::settingsDialog();
    EXPECT_NE(dialog, nullptr);
    EXPECT_TRUE(bitesComponentLoaded());
    EXPECT_EQ(vantrel::platform::settingsDialog(), dialog);
}
