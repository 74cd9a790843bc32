// Entry point on Windows: the GUI entry function, and the system's message box.

#include "DemoOptions.h"
#include "VantrelApp.h"

#include <OgreException.h>
#include <OISException.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <exception>

namespace
{
void reportFailure(VantrelApp& app, const char* text)
{
    // Let go of the input devices first, so the box can take the user's input.
    app.releaseInput();
    MessageBoxA(NULL, text, "An exception has occured!", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}
}

INT WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, INT)
{
    // The C runtime has already split the command line into __argc and
    // __argv, as it does for main, so both entry points read the same options.
    DemoOptions options;
    const int exitCode = DemoOptions::parseOrReport(__argc, __argv, options);
    if (exitCode >= 0)
        return exitCode;

    VantrelApp app(options.field, options.threads);
    app.setAskForSettings(options.settings);
    try
    {
        app.run();
    }
    catch (const Ogre::Exception& e)
    {
        reportFailure(app, (e.getFullDescription() + app.whereItLooked(e)).c_str());
    }
    catch (const OIS::Exception& e)
    {
        reportFailure(app, e.eText);
    }
    catch (const std::exception& e)
    {
        reportFailure(app, e.what());
    }
    return 0;
}
