// A user's program whose main is the framework's run helper and nothing else:
// its scene fails with the kind of exception that FAIL_WITH names ("engine",
// "standard" or anything else for one of no known type). The end-to-end tests
// see that each is shown in the error box and the program ends with 0, where
// a main without a handler would end in std::terminate.

#include "ExampleApplication.h"
#include "RunApplication.h"

#include <Ogre.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace
{
class FailingApp : public Ogre::ExampleApplication
{
protected:
    void buildScene() override
    {
        const char* kind = std::getenv("FAIL_WITH");
        const std::string failure = kind ? kind : "";
        if (failure == "engine")
            OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "the scene failed as planned", "FailingApp::buildScene");
        if (failure == "standard")
            throw std::runtime_error("the scene failed as planned, by the standard library");
        throw 42;
    }
};
}

int main()
{
    FailingApp app;
    return vantrel::runApplication(app);
}
