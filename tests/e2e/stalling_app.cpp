// A program on the application framework whose every frame takes at least
// 45 ms, or as many milliseconds as its first argument says: its frame
// listener sleeps that long at the start of each frame, timed as its own stage
// of the frame-time graph ("stall"). The end-to-end tests show its graph to
// see that the columns follow the frame times, and press keys between two of
// its frames.

#include "GreyListenerApp.h"

#include <Ogre.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{

int stallMs = 45;

class StallingListener : public Ogre::ExampleFrameListener
{
public:
    StallingListener(Ogre::RenderWindow* win, Ogre::Camera* cam) : ExampleFrameListener(win, cam)
    {
        frameGraph.setStageName("stall");
    }

    bool frameStarted(const Ogre::FrameEvent&) override
    {
        const vantrel::FrameTimeGraph::StageTimer timing = frameGraph.timeStage();
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
        return true;
    }
};

}

int main(int argc, char** argv)
{
    if (argc > 1)
        stallMs = std::atoi(argv[1]);
    GreyListenerApp<StallingListener> app;
    try
    {
        app.run();
    }
    catch (const Ogre::Exception&)
    {
        return 1;
    }
    return 0;
}
