// Entry point on Windows: the GUI entry function, and the error box of the
// platform adapter (the system's message box, and standard error).

#include "BusyWindow.h"
#include "DemoOptions.h"
#include "ErrorBox.h"
#include "VantrelApp.h"

#include <OgreException.h>
#include <OISException.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <exception>
#include <string>

namespace
{
const char* const errorCaption = "An exception has occured!";

void reportFailure(VantrelApp& app, const std::string& text)
{
    // Let go of the input devices first, so the box can take the user's input.
    app.releaseInput();
    platform::showErrorBox(errorCaption, text);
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
        reportFailure(app, e.getFullDescription() + app.whereItLooked(e));
    }
    catch (const VantrelApp::BuildAbandoned&)
    {
        platform::endWithoutTeardown("The program was asked to end while the field was built");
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
