#include "Screenshots.h"

#include "UserFiles.h"
#include "WriteProblems.h"

#include <OgreException.h>
#include <OgreLogManager.h>
#include <OgreRenderTarget.h>

#include <filesystem>
#include <iostream>
#include <sstream>

namespace vantrel
{

namespace
{
bool fileExists(const Ogre::String& name)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(name, error));
}

Ogre::String workingFolder()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (error)
        return "the working directory, whose path cannot be read (" + error.message() + ")";
    return "the folder " + folder.string();
}
}

Ogre::String writeScreenshot(Ogre::RenderTarget& target, Ogre::uint32& count)
{
    Ogre::String fileName;
    do
    {
        ++count;
        std::ostringstream name;
        name << vantrel::platform::userFilesFolder() << "screenshot_" << count << ".png";
        fileName = name.str();
    } while (fileExists(fileName));
    try
    {
        target.writeContentsToFile(fileName);
        return "Saved: " + fileName;
    }
    catch (const Ogre::Exception& e)
    {
        // A picture that cannot be written (a read-only or vanished working
        // directory, a full disk) is no reason to end the session: say so
        // where the saved name would go, with the system's reason when the
        // file cannot be made at all.
        Ogre::String reason = whyNotWritable(fileName);
        if (reason.empty())
            reason = e.getDescription();
        const Ogre::String report = "Screenshot not saved: " + fileName + ": " + reason + ", in " + workingFolder();
        Ogre::LogManager::getSingleton().logError(report);
        std::cerr << report << std::endl;
        return report;
    }
}

}
