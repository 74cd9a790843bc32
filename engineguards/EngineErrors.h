#pragma once

#include <OgreException.h>

#include <string>

namespace vantrel::engineguards
{

/// The engine exception's full description, safe to call for an exception
/// whose library has been unloaded (see below): the same text is then made of
/// the parts that the exception owns, only without the file name.
std::string describeEngineError(const Ogre::Exception& e);

/// Call inside the handler: when the library that threw the exception has been
/// unloaded, keeps the exception alive until the process ends, because its
/// destructor went with that library.
void keepIfThrowerUnloaded(const Ogre::Exception& e);

}
