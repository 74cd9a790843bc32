#include "RunDemo.h"

#include "BusyWindow.h"
#include "EngineErrors.h"
#include "ErrorBox.h"
#include "VantrelApp.h"

#include <OgreException.h>
#include <OISException.h>

#include <exception>

namespace
{
const char* const errorCaption = "An exception has occured!";

void reportFailure(VantrelApp& app, const std::string& text)
{
    // Let go of the input devices first, so that nothing of the demo still
    // reads the keyboard or the pointer while the box waits for the user.
    app.releaseInput();
    vantrel::platform::showErrorBox(errorCaption, text);
}
}

int runDemo(const DemoOptions& options, const std::string& startHint)
{
    VantrelApp app(options.field, options.threads);
    app.setAskForSettings(options.settings);
    app.setStartHint(startHint);
    try
    {
        app.run();
    }
    catch (const Ogre::Exception& e)
    {
        reportFailure(app, vantrel::engineguards::describeEngineError(e) + app.whereItLooked(e));
        vantrel::engineguards::keepIfThrowerUnloaded(e);
    }
    catch (const VantrelApp::BuildAbandoned& end)
    {
        vantrel::platform::endWithoutTeardown("The program was asked to end while the field was built (" +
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
