#include "EngineErrors.h"

namespace vantrel::engineguards
{

// On Windows the exception's own full description is used as it stands and
// nothing is kept: the exception that outlives its plug-in is the one of the
// GL plug-in that finds no X display, which the Windows render system does not
// use.

std::string describeEngineError(const Ogre::Exception& e)
{
    return e.getFullDescription();
}

void keepIfThrowerUnloaded(const Ogre::Exception&) {}

}
