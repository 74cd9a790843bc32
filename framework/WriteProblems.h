#pragma once

// What the framework says of a file it cannot write: the system's reason and
// the folder the file is in.

#include <OgreString.h>

namespace vantrel
{

/// Why `file` cannot be opened for writing (the system's words), or an empty
/// text when it can. Finding out makes the file when it is not there yet; a
/// file made that way is removed again, one that was there is left as it was.
Ogre::String whyNotWritable(const Ogre::String& file);

/// The folder that `file`, a name relative to the working directory or an
/// absolute one, is in, as an absolute path.
Ogre::String folderOf(const Ogre::String& file);

}
