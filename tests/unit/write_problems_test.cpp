// What is said of a file that cannot be written: the system's reason, or
// nothing when it can be written, with no trace of the probe left behind;
// and the absolute folder the file is in.

#include "WriteProblems.h"
#include "Workspace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace
{
namespace fs = std::filesystem;
using testing_support::Workspace;

TEST(WhyNotWritable, GivesTheSystemsReasonAndLeavesTheFolderAsItWas)
{
    struct Case
    {
        const char* what;
        std::string name;
        std::optional<std::string> before; // the file's content, if there is one
        bool folder;                       // the name is a folder
        int error;                         // 0: writable
    };
    const Case cases[] = {
        {"a new file", "new.log", std::nullopt, false, 0},
        {"a file with content", "kept.cfg", "Render System=GL\n", false, 0},
        {"an empty file", "empty.cfg", "", false, 0},
        {"a file in a missing folder", "missing/new.log", std::nullopt, false, ENOENT},
        {"a folder", "folder", std::nullopt, true, EISDIR},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Workspace workspace;
        if (c.before)
            workspace.write(c.name, *c.before);
        if (c.folder)
            fs::create_directory(c.name);

        const std::string reason = vantrel::whyNotWritable(c.name);

        EXPECT_EQ(c.error ? std::strerror(c.error) : "", reason);
        if (c.before)
        {
            EXPECT_TRUE(fs::is_regular_file(c.name)) << "a file that was there stays";
            EXPECT_EQ(*c.before, workspace.read(c.name));
        }
        else if (c.folder)
            EXPECT_TRUE(fs::is_directory(c.name));
        else
            EXPECT_FALSE(fs::exists(c.name)) << "the probe's file is removed again";
    }
}

TEST(FolderOf, IsTheAbsoluteFolderOfTheName)
{
    Workspace workspace;
    const fs::path here = fs::current_path();
    EXPECT_EQ(here.string(), vantrel::folderOf("Ogre.log"));
    EXPECT_EQ((here / "settings").string(), vantrel::folderOf("settings/ogre.cfg"));
    EXPECT_EQ("/var/lib", vantrel::folderOf("/var/lib/ogre.cfg"));
}

}
