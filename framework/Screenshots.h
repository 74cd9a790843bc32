#pragma once

// Screenshots of a render target as numbered files in the working directory:
// screenshot_1.png, screenshot_2.png and so on, each time the next number
// whose name no file has, so that an earlier run's pictures are never
// written over.

#include <OgrePrerequisites.h>
#include <OgreString.h>

namespace vantrel
{

/// Writes `target` to the next free screenshot file; `count` is the number
/// of the last name tried, and goes up by one for every name tried. Returns
/// what the status line says: "Saved: " and the file name, or, when the file
/// cannot be written, "Screenshot not saved: " with the file name, the
/// system's reason and the folder, which is then also logged and written to
/// standard error.
Ogre::String writeScreenshot(Ogre::RenderTarget& target, Ogre::uint32& count);

}
