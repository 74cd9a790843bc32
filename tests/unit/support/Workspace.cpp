/*
 * Gives a test a temporary working directory and takes it away again. The constructor fills the
 * directory before it enters it and remembers the previous one; the destructor goes back there
 * first and then deletes. The working directory belongs to the whole process, so nested objects
 * must end in reverse order.
 */
#include "Workspace.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support
{

const char* const windowedSettings = "Render System=OpenGL Rendering Subsystem\n"
                                     "[OpenGL Rendering Subsystem]\n"
                                     "Full Screen=No\n"
                                     "Video Mode=800 x 600\n";

std::string Workspace::mediaResources()
{
    return std::string("[General]\nFileSystem=") + FRAMEWORK_MEDIA_DIR + "\nFileSystem=" + FRAMEWORK_MEDIA_DIR +
           "/fonts\nFileSystem=" + MEDIA_DIR + "\n";
}

Workspace::Workspace(const std::string& resources, const std::string& settings)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the string holds the real directory name
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary directory");
    dir = pattern;
    std::filesystem::copy_file(std::filesystem::path(RUN_DIR) / "plugins.cfg", dir / "plugins.cfg");
    write("resources.cfg", resources);
    // Empty settings leave the directory without an ogre.cfg.
    if (!settings.empty())
        write("ogre.cfg", settings);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
}

Workspace::~Workspace()
{
    // The overloads with an error code report failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(dir, ignored);
}

void Workspace::write(const std::string& name, const std::string& content) const
{
    std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << content;
}

std::string Workspace::read(const std::string& name) const
{
    std::ifstream in(dir / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}
