#pragma once

// Where the program keeps the files it writes itself: its saved settings
// (ogre.cfg), the engine's log (Ogre.log) and screenshots.

#include <string>

namespace vantrel::platform
{

#if defined(_WIN32)
/// "" (the working directory, the program's own folder when it is started
/// as meant) where that folder can be written; else, as under Program Files,
/// the user's application-data folder, %APPDATA%\Vantrel\ (made when
/// missing), with its trailing separator. Decided once, at the first call.
std::string userFilesFolder();
#else
/// The working directory, always: a program started in a folder it cannot
/// write says so (see WriteProblems.h).
inline std::string userFilesFolder()
{
    return std::string();
}
#endif

}
