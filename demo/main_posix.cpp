// Entry point everywhere but Windows: a plain main, and the error box of the
// platform adapter (a desktop dialog, and standard error).

#include "BusyWindow.h"
#include "DemoOptions.h"
#include "EngineErrors.h"
#include "ErrorBox.h"
#include "VantrelApp.h"

#include <OgreException.h>
#include <OISException.h>

#include <exception>
#include <string>

namespace
{
const char* const errorCaption = "An exception has occured!";

void reportFailure(VantrelApp& app, const std::string& text)
{
    // Let go of the input devices first, so that nothing of the demo still
    // reads the keyboard or the pointer while the dialog waits for them.
    app.releaseInput();
    platform::showErrorBox(errorCaption, text);
}
}

int main(int argc, char** argv)
{
    DemoOptions options;
    const int exitCode = DemoOptions::parseOrReport(argc, argv, options);
    if (exitCode >= 0)
        return exitCode;

    VantrelApp app(options.field, options.threads);
    app.setAskForSettings(options.settings);
    app.setStartHint("The demo reads them from its working directory: start it with scripts/run-demo, "
                     "or from build/run (cd build/run && ../vantrel)");
    try
    {
        app.run();
    }
    catch (const Ogre::Exception& e)
    {
        reportFailure(app, platform::describeEngineError(e) + app.whereItLooked(e));
        platform::keepIfThrowerUnloaded(e);
    }
    catch (const VantrelApp::BuildAbandoned& end)
    {
        platform::endWithoutTeardown("The program was asked to end while the field was built (" +
                                     std::to_string(end.built) + " of " + std::to_string(end.cubes) +
                                     " cubes); it ends without taking them apart");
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
