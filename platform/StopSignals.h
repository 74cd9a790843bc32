#pragma once

#include <OgreFrameListener.h>

namespace vantrel::platform
{

/// From now on SIGINT (Ctrl-C) and SIGTERM (a plain kill) ask the program to
/// stop instead of ending it on the spot: the render loop then ends as it does
/// for Escape, and the engine shuts down and finishes its log. A second such
/// signal ends the program at once, as without this. Once per process; later
/// calls do nothing.
void catchStopSignals();

/// Whether one of those signals has arrived. Cheap: a flag is read.
bool stopRequested();

/// The signal that asked to stop ("SIGINT", "SIGTERM"), or empty.
const char* stopSignalName();

/// Ends the program as the stop signal that arrived ends a program that does
/// not catch it (exit status 130 for SIGINT, 143 for SIGTERM on POSIX);
/// returns at once when none has arrived.
void endByStopSignal();

/// Ends the render loop at the first frame after a stop signal arrived.
class StopOnSignal : public Ogre::FrameListener
{
public:
    bool frameStarted(const Ogre::FrameEvent& evt) override;
};

}
