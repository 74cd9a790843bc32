#include "RunApplication.h"

#include "EngineErrors.h"
#include "ErrorBox.h"
#include "ExampleApplication.h"

#include <OISException.h>
#include <OgreException.h>

#include <exception>

namespace vantrel
{

std::string describeCurrentFailure(const Ogre::ExampleApplication& app)
{
    try
    {
        throw;
    }
    catch (const Ogre::Exception& e)
    {
        const std::string text = engineguards::describeEngineError(e) + app.whereItLooked(e);
        // The exception outlives this handler when its plug-in is gone.
        engineguards::keepIfThrowerUnloaded(e);
        return text;
    }
    catch (const OIS::Exception& e)
    {
        return e.eText;
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    catch (...)
    {
        return "The program ended with an exception of a type that is neither the rendering library's, the input "
               "library's nor a standard one";
    }
}

int runApplication(Ogre::ExampleApplication& app)
{
    try
    {
        app.run();
    }
    catch (...)
    {
        const std::string text = describeCurrentFailure(app);
        // Nothing of the program reads the keyboard or the pointer while the
        // box waits for the user.
        app.releaseInput();
        platform::showErrorBox(errorBoxTitle, text);
    }
    return 0;
}

}
