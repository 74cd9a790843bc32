/*
 * Probes writability by really opening the file, and works out a file's folder.
 */
#include "WriteProblems.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace vantrel
{

Ogre::String whyNotWritable(const Ogre::String& file)
{
    std::error_code error;
    // Asked before fopen, because append mode creates a missing file but truncates nothing.
    const bool existed = std::filesystem::exists(file, error);
    errno = 0;
    std::FILE* stream = std::fopen(file.c_str(), "ab");
    if (!stream)
        return std::strerror(errno);
    std::fclose(stream);
    if (!existed)
        std::remove(file.c_str());
    return Ogre::String();
}

Ogre::String folderOf(const Ogre::String& file)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // If absolute fails, its empty path gives an empty text.
    return fs::absolute(fs::path(file), error).parent_path().string();
}

}
