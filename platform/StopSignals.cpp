/*
 * Turns SIGINT and SIGTERM into a flag that the program polls. The handler only stores the
 * signal's number; the frame listener sees it at the next frame and returns false, which ends
 * Ogre's render loop. After that, endByStopSignal() can raise the same signal again with its
 * default action.
 */
#include "StopSignals.h"

#include <OgreLogManager.h>

#include <csignal>

namespace vantrel::platform
{

namespace
{
// Written inside a signal handler, hence a type the language lets a handler store to; 0 means none
// has arrived.
volatile std::sig_atomic_t arrived = 0;

extern "C" void noteStopSignal(int signal)
{
    arrived = signal;
}
}

void catchStopSignals()
{
    static const bool caught = [] {
#if defined(_WIN32)
        std::signal(SIGINT, noteStopSignal);
        std::signal(SIGTERM, noteStopSignal);
#else
        struct sigaction action = {};
        action.sa_handler = noteStopSignal;
        sigemptyset(&action.sa_mask);
        // Back to the default after the first: a second signal ends the
        // program even when shutting down takes long.
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
#endif
        return true;
    }();
    (void)caught;
}

bool stopRequested()
{
    return arrived != 0;
}

const char* stopSignalName()
{
    switch (arrived)
    {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "";
    }
}

void endByStopSignal()
{
    const int signal = arrived;
    if (signal == 0)
        return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool StopOnSignal::frameStarted(const Ogre::FrameEvent&)
{
    if (!stopRequested())
        return true;
    Ogre::LogManager::getSingleton().logMessage(Ogre::String(stopSignalName()) + ": the render loop ends");
    return false;
}

}
