#pragma once

// A private working directory for one test: the demo's plug-in list, saved
// render settings for an 800 x 600 window and a resource list that points at
// the project's media. The process works inside it while the object lives.

#include <filesystem>
#include <string>

namespace testing_support
{

/// Settings that the rendering library restores without asking: 800 x 600, windowed.
extern const char* const windowedSettings;

class Workspace
{
public:
    /// Resource list that registers the framework's media and the demo's (the default).
    static std::string mediaResources();

    explicit Workspace(const std::string& resources = mediaResources(),
                       const std::string& settings = windowedSettings);
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    ~Workspace();

    const std::filesystem::path& path() const { return dir; }
    /// Writes (or replaces) a file in the workspace.
    void write(const std::string& name, const std::string& content) const;
    /// Reads a file of the workspace; empty when there is none.
    std::string read(const std::string& name) const;

private:
    std::filesystem::path dir;
    std::filesystem::path previous;
};

}
