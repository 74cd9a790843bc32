/*
 * Turns the ENGINE_MEDIA_DIR macro into a list of at most one folder.
 */
#include "EngineMedia.h"

namespace vantrel::platform
{

std::vector<std::string> engineMediaFolders()
{
    const std::string folder = ENGINE_MEDIA_DIR;
    if (folder.empty())
        return {};
    return {folder};
}

}
