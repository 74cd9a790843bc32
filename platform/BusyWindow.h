#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace Ogre
{
class RenderWindow;
}

namespace vantrel::platform
{

/// For a long piece of work on the render thread before the render loop runs,
/// building a large scene say, while the window stands black: once the work
/// has taken more than half a second its progress shows in the window's title,
/// and the user can still end the program, by closing the window, by Escape or
/// Q with the window focused, or by a stop signal (see StopSignals.h). The
/// window's messages are read every 50 ms.
class BusyWindow
{
public:
    /// `what` names the work in the title: "OGRE Render Window (building the
    /// field: 37 %)".
    BusyWindow(Ogre::RenderWindow* window, const std::string& what);
    /// The title as it was, and the keys left to the input library again.
    ~BusyWindow();
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

    /// `done` of `total` steps are done. True when the user asked to end the
    /// program meanwhile; the window may then be closed already.
    bool progress(std::size_t done, std::size_t total)
    {
        if (++calls % 256 != 0)
            return quit;
        return look(done, total);
    }

private:
    bool look(std::size_t done, std::size_t total);
    void showTitle(const std::string& title);

    Ogre::RenderWindow* window;
    std::string what;
    std::string title; // the window's own
    std::chrono::steady_clock::time_point start, nextLook;
    std::size_t calls = 0;
    int shownPercent = -1;
    bool quit = false;
    bool keysSelected = false;
    long eventMask = 0; // the engine's selection on the window, restored afterwards
};

/// Ends the process at once, with exit code 0, after `why` has gone to the
/// engine's log: for a program whose user asked to end it while its scene was
/// still being built, where taking a large scene apart piece by piece would
/// take as long as building it did. The system takes back the process's
/// memory, windows and connections as a whole.
[[noreturn]] void endWithoutTeardown(const std::string& why);

}
