// Fuzz target for the resource-locations step of the application framework.
//
// Every input is written as "resources.cfg" into a private working directory
// (a new one inside the directory the target was started in) and read by the real ExampleApplication::declareResourceLocations, against
// one root per process that has no plug-ins and no window. The working
// directory holds a few folders and zip files, so that inputs can name real
// locations as well as missing or broken ones; opening them is the step's job.
//
// The engine's own exception (Ogre::Exception) is the expected answer to a bad
// file: the program shows it in its error dialog. Anything else, a crash, a
// sanitizer report, another exception type or an abort, is a finding.
//
// Two faults of OGRE 1.12.10 would stop every run at once, so the harness
// works around them (EngineFaults below), each as narrowly as it can:
// - A location of type EmbeddedZip, while no embedded file has ever been
//   registered, dereferences a null pointer in the engine's embedded-zip file
//   callbacks (SIGSEGV instead of an exception). The harness registers one
//   embedded zip, "embedded.zip", so such locations reach the engine's normal
//   error path, and "EmbeddedZip=embedded.zip" a real archive.
// - ArchiveManager::load neither keeps nor destroys an archive whose opening
//   failed: every Zip or EmbeddedZip location that cannot be opened leaks the
//   archive object (120 bytes). The harness makes those archives with the
//   engine's own factory classes, which also note what they made, and after
//   each input destroys what the manager lost. Leak checking stays on for
//   everything else.
// The demo itself has both faults; regressions/ holds the inputs that found them.
// With RESOURCES_FUZZ_ENGINE_FAULTS=1 in the environment the work-arounds are
// left out, to see whether an engine still has the faults.
// With RESOURCES_FUZZ_VERBOSE=1 each input's exception is printed.
//
// After each input every resource group the input created is destroyed, the
// locations it added to existing groups are removed and the archives it
// opened are unloaded, so the process's state stays the same from input to
// input; a difference stops the run.
//
// Writes are confined to the working directory, the fuzzer's corpus and
// artifact folders and the directory it was started in (WriteSandbox.h).

#include "ExampleApplication.h"
#include "WriteSandbox.h"

#include <OgreArchive.h>
#include <OgreArchiveManager.h>
#include <OgreException.h>
#include <OgreLogManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreZip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The framework's application with its resource step in reach and nothing else.
class LocationsOnly : public Ogre::ExampleApplication
{
public:
    using ExampleApplication::declareResourceLocations;

protected:
    void buildScene() override {}
};

std::set<std::string> archiveNames()
{
    std::set<std::string> names;
    auto archives = Ogre::ArchiveManager::getSingleton().getArchiveIterator();
    while (archives.hasMoreElements())
        names.insert(archives.getNext()->getName());
    return names;
}

// One of the engine's archive factories that also notes every archive it
// makes, so that the ones the archive manager lost can be destroyed.
template <class Factory>
class Reclaiming : public Factory
{
public:
    using Factory::createInstance;

    Ogre::Archive* createInstance(const Ogre::String& name, bool readOnly) override
    {
        Ogre::Archive* archive = Factory::createInstance(name, readOnly);
        made.insert(archive);
        return archive;
    }

    void destroyInstance(Ogre::Archive* archive) override
    {
        made.erase(archive);
        Factory::destroyInstance(archive);
    }

    /// Destroys every archive made here that the manager does not hold.
    void reclaimLost(const std::set<Ogre::Archive*>& held)
    {
        std::vector<Ogre::Archive*> lost;
        for (Ogre::Archive* archive : made)
            if (!held.count(archive))
                lost.push_back(archive);
        for (Ogre::Archive* archive : lost)
            destroyInstance(archive);
    }

    bool holdsNothingElse(const std::set<Ogre::Archive*>& held) const
    {
        for (Ogre::Archive* archive : made)
            if (!held.count(archive))
                return false;
        return true;
    }

private:
    std::set<Ogre::Archive*> made;
};

std::set<Ogre::Archive*> heldArchives()
{
    std::set<Ogre::Archive*> held;
    auto archives = Ogre::ArchiveManager::getSingleton().getArchiveIterator();
    while (archives.hasMoreElements())
        held.insert(archives.getNext());
    return held;
}

// The archive manager keeps the first factory registered for a type and has no
// call to replace one; this reaches its table of factories.
struct FactoryTable : Ogre::ArchiveManager
{
    static ArchiveFactoryMap& of(Ogre::ArchiveManager& manager) { return manager.*(&FactoryTable::mArchFactories); }
};

// The work-arounds for the engine's faults described at the top of this file.
struct EngineFaults
{
    static constexpr const char* embeddedName = "embedded.zip";
    std::vector<char> embeddedZip;
    Reclaiming<Ogre::ZipArchiveFactory> zip;
    Reclaiming<Ogre::EmbeddedZipArchiveFactory> embedded;

    // Replaces the root's factories of the same types.
    void install(const fs::path& zipFile)
    {
        std::ifstream in(zipFile, std::ios::binary);
        embeddedZip.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        Ogre::EmbeddedZipArchiveFactory::addEmbbeddedFile(
            embeddedName, reinterpret_cast<const Ogre::uint8*>(embeddedZip.data()), embeddedZip.size(), nullptr);
        auto& factories = FactoryTable::of(Ogre::ArchiveManager::getSingleton());
        factories.at(zip.getType()) = &zip;
        factories.at(embedded.getType()) = &embedded;
        installed = true;
    }

    void reclaimLost()
    {
        const auto held = heldArchives();
        zip.reclaimLost(held);
        embedded.reclaimLost(held);
    }

    bool nothingLost() const
    {
        const auto held = heldArchives();
        return zip.holdsNothingElse(held) && embedded.holdsNothingElse(held);
    }

    void uninstall()
    {
        if (installed)
            Ogre::EmbeddedZipArchiveFactory::removeEmbbeddedFile(embeddedName);
    }
    bool installed = false;
};

struct Engine
{
    fs::path workDir;
    Ogre::LogManager* logs = nullptr;
    Ogre::Root* root = nullptr;
    EngineFaults faults;
    LocationsOnly app;
    bool verbose = false;
    // What exists before any input: group names with their location count, archive names.
    std::map<std::string, size_t> groups;
    std::set<std::string> archives;

    void snapshot()
    {
        auto& manager = Ogre::ResourceGroupManager::getSingleton();
        for (const auto& name : manager.getResourceGroups())
            groups[name] = manager.getResourceLocationList(name).size();
        archives = archiveNames();
    }

    // Puts the resource groups and archives back as they were before the input.
    void restore()
    {
        auto& manager = Ogre::ResourceGroupManager::getSingleton();
        for (const auto& name : manager.getResourceGroups())
        {
            const auto before = groups.find(name);
            if (before == groups.end())
            {
                manager.destroyResourceGroup(name);
                continue;
            }
            // Locations are appended, so the input's are the last ones.
            const auto& locations = manager.getResourceLocationList(name);
            while (locations.size() > before->second)
                manager.removeResourceLocation(locations.back().archive->getName(), name);
        }
        auto& archiveManager = Ogre::ArchiveManager::getSingleton();
        for (const auto& name : archiveNames())
            if (!archives.count(name))
                archiveManager.unload(name);
        faults.reclaimLost();
    }

    bool unchanged() const
    {
        auto& manager = Ogre::ResourceGroupManager::getSingleton();
        std::map<std::string, size_t> now;
        for (const auto& name : manager.getResourceGroups())
            now[name] = manager.getResourceLocationList(name).size();
        return now == groups && archiveNames() == archives && faults.nothingLost();
    }

    ~Engine()
    {
        faults.uninstall();
        // The root unloads every archive while the factories still exist.
        OGRE_DELETE root;
        OGRE_DELETE logs;
        std::error_code ignored;
        fs::remove_all(workDir, ignored);
    }
};

Engine* engine = nullptr;

void shutDown()
{
    delete engine;
    engine = nullptr;
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "resource-locations target: %s\n", what.c_str());
    std::abort();
}

// The target works in its own directory, so the fuzzing engine's relative
// paths (corpus folders, artifact prefix, dictionary) are made absolute
// against the directory it was started in, and the artifacts default to that
// directory rather than the target's. Returns the directories the engine
// writes to: those folders and the start directory.
std::vector<fs::path> anchorEnginePaths(int* argc, char*** argv)
{
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    const fs::path start = fs::current_path();
    std::vector<fs::path> writable{start};
    bool artifactPrefix = false;
    for (int i = 0; i < *argc; ++i)
    {
        std::string arg = (*argv)[i];
        std::error_code error;
        if (i > 0 && arg[0] != '-')
        {
            arg = fs::absolute(arg).string();
            if (fs::is_directory(arg, error))
                writable.push_back(arg);
        }
        for (const std::string flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-features_dir="})
        {
            if (arg.rfind(flag, 0) != 0 || arg.size() == flag.size())
                continue;
            const std::string value = arg.substr(flag.size());
            const fs::path path = fs::absolute(value);
            arg = flag + path.string();
            if (flag == "-artifact_prefix=")
                artifactPrefix = true;
            if (flag != "-dict=")
                writable.push_back(value.back() == '/' || flag == "-features_dir=" ? path : path.parent_path());
        }
        arguments.push_back(arg);
    }
    if (!artifactPrefix)
        arguments.push_back("-artifact_prefix=" + start.string() + "/");
    for (auto& arg : arguments)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(arguments.size());
    *argv = pointers.data();
    return writable;
}

// The engine's code is not instrumented, so the fuzzer sees little of what an
// input made it do. These branches on the outcome (which exception, which
// archive types got registered, whether they hold files) give it coverage to
// tell such inputs apart and keep them.
volatile int outcomeSink;

void noteOutcome(const Ogre::Exception* error)
{
    if (error)
    {
        using namespace Ogre;
        if (dynamic_cast<const FileNotFoundException*>(error))
            outcomeSink = 1;
        else if (dynamic_cast<const IOException*>(error))
            outcomeSink = 2;
        else if (dynamic_cast<const InvalidStateException*>(error))
            outcomeSink = 3;
        else if (dynamic_cast<const InvalidParametersException*>(error))
            outcomeSink = 4;
        else if (dynamic_cast<const ItemIdentityException*>(error))
            outcomeSink = 5;
        else if (dynamic_cast<const InternalErrorException*>(error))
            outcomeSink = 6;
        else if (dynamic_cast<const RenderingAPIException*>(error))
            outcomeSink = 7;
        else if (dynamic_cast<const RuntimeAssertionException*>(error))
            outcomeSink = 8;
        else if (dynamic_cast<const InvalidCallException*>(error))
            outcomeSink = 9;
        else if (dynamic_cast<const UnimplementedException*>(error))
            outcomeSink = 10;
        else
            outcomeSink = 11;
    }
    auto& manager = Ogre::ResourceGroupManager::getSingleton();
    for (const auto& group : manager.getResourceGroups())
    {
        for (const auto& location : manager.getResourceLocationList(group))
        {
            const Ogre::String& type = location.archive->getType();
            if (type == "FileSystem")
                outcomeSink = 20;
            else if (type == "Zip")
                outcomeSink = 21;
            else if (type == "EmbeddedZip")
                outcomeSink = 22;
            else
                outcomeSink = 23;
            const size_t files = location.archive->list(false, false)->size();
            outcomeSink = files == 0 ? 30 : files == 1 ? 31 : 32;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    std::vector<fs::path> writable = anchorEnginePaths(argc, argv);

    // Made inside the start directory, where writes stay allowed, so that the
    // sandbox still lets the directory itself be removed at the end.
    std::string pattern = (fs::current_path() / "resources-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        fail("cannot make a working directory");
    engine = new Engine;
    engine->workDir = pattern;
    fs::copy(FUZZ_FIXTURES, engine->workDir, fs::copy_options::recursive);
    writable.push_back(engine->workDir);

    std::string why;
    if (!fuzzing::confineWritesTo(writable, why))
        std::fprintf(stderr, "resource-locations target: writes are NOT confined (%s)\n", why.c_str());
    fs::current_path(engine->workDir);

    // The log is kept in memory only: no file, no console echo.
    engine->logs = OGRE_NEW Ogre::LogManager();
    engine->logs->createLog("resources-fuzz.log", true, false, true);
    engine->root = OGRE_NEW Ogre::Root("", "", "");
    if (!std::getenv("RESOURCES_FUZZ_ENGINE_FAULTS"))
        engine->faults.install(engine->workDir / "pack.zip");
    engine->verbose = std::getenv("RESOURCES_FUZZ_VERBOSE") != nullptr;
    engine->snapshot();
    // Registered last, so that it runs before the destructors of the engine's
    // function-local statics made so far (the embedded file list among them).
    std::atexit(shutDown);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // A new file each time: truncating or renaming over the old one makes
        // ext4 flush it to disk, which costs milliseconds per input.
        std::error_code absent;
        fs::remove("resources.cfg", absent);
        std::ofstream file("resources.cfg", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file)
            fail("cannot write resources.cfg");
    }
    try
    {
        engine->app.declareResourceLocations();
        noteOutcome(nullptr);
    }
    catch (const Ogre::Exception& error)
    {
        if (engine->verbose)
            std::fprintf(stderr, "%s\n", error.getFullDescription().c_str());
        noteOutcome(&error);
    }
    engine->restore();
    if (!engine->unchanged())
        fail("the resource groups or archives were not restored after an input");
    return 0;
}
