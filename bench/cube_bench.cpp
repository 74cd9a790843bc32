// Frame benchmark of the cube field. Builds the demo's field through the demo's
// own classes (VantrelApp, VantrelLister) in a real render window, renders it
// through the application's own render loop, and prints what one run measured:
// start-up, frame times, the cost of the spin pass, heap allocations per frame
// and peak resident memory, first for the field standing still (everything the
// frame listener does but the spin pass), then spinning, and the ratio of the
// two. One table for people, one JSON line for tools.
//
//   cube_bench [--warmup N] [--frames N] [--field N] [--threads N] [--frame-log FILE]
//              [--view start|above|row | --flight FILE] [--graph | --graph-alternate]
//              [--render-system gl|gl3plus|gles2] [--draw lean|engine]
//
// It needs a display; bench/run-bench runs it on a private Xvfb server.

#include "FrameProbe.h"
#include "LeanDraw.h"
#include "Options.h"
#include "ParallelSceneManager.h"
#include "Report.h"
#include "VantrelApp.h"
#include "VantrelLister.h"

#include <Ogre.h>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

using namespace bench;

namespace
{

// The program restarts itself once through exec, passing the time of that exec
// in this variable, so that start-up is counted from the moment the process
// image starts: loading the libraries is part of it.
#if !defined(_WIN32)
const char* const execTimeVariable = "VANTREL_BENCH_EXEC_NS";
#endif

// The demo application, timed: its own start-up sequence, scene and listener,
// with the probe standing in for the listener in the root's list.
class BenchApp : public VantrelApp
{
public:
    BenchApp(const Options& plan, StartUp& times, const vantrel::Flight& flownPath)
        : VantrelApp(plan.field, static_cast<unsigned>(plan.threads)), options(plan), startUp(times), flight(flownPath)
    {
    }
    ~BenchApp() override
    {
        if (root && probe)
            root->removeFrameListener(probe.get());
    }

    const FrameProbe* frameProbe() const { return probe.get(); }
    size_t cubeCount() const { return cubeEntities.size(); }
    unsigned threads() const
    {
        auto* parallel = dynamic_cast<const vantrel::parallelscene::ParallelSceneManager*>(sceneManager);
        return parallel ? parallel->threads() : 1;
    }
    unsigned windowWidth() const { return window ? window->getWidth() : 0; }
    unsigned windowHeight() const { return window ? window->getHeight() : 0; }
    std::string drawPath() const { return leanDraw && leanDraw->drawsLean() ? "lean" : "engine"; }
    std::string renderSystem() const
    {
        return root && root->getRenderSystem() ? root->getRenderSystem()->getName() : std::string();
    }

protected:
    bool prepare() override
    {
        startUp.prepare = nowNs();
        return VantrelApp::prepare();
    }

    void declareResourceLocations() override
    {
        startUp.resources = nowNs();
        VantrelApp::declareResourceLocations();
    }

    bool openRenderWindow() override
    {
        startUp.window = nowNs();
        return VantrelApp::openRenderWindow();
    }

    void makeSceneManager() override
    {
        startUp.scene = nowNs();
        VantrelApp::makeSceneManager();
    }

    void loadResourceGroups() override
    {
        startUp.groups = nowNs();
        VantrelApp::loadResourceGroups();
    }

    void buildScene() override
    {
        startUp.buildStart = nowNs();
        VantrelApp::buildScene();
        startUp.buildEnd = nowNs();
    }

    void makeFrameListener() override
    {
        VantrelApp::makeFrameListener();
        auto* lister = dynamic_cast<VantrelLister*>(frameListener);
        if (!lister)
            OGRE_EXCEPT(Ogre::Exception::ERR_INTERNAL_ERROR, "the demo made no VantrelLister", "BenchApp");
        root->removeFrameListener(lister);
        if (leanDraw && options.draw == "engine")
            leanDraw->setEnabled(false);
        lister->frameTimeGraph().setVisible(options.graph);
        // The view that V would show, made by the demo's own code.
        if (options.view != VantrelLister::View::Start)
            lister->showView(options.view);
        probe = std::make_unique<FrameProbe>(*lister, *window, options, startUp, *camera, flight);
        root->addFrameListener(probe.get());
        startUp.listenerReady = nowNs();
    }

private:
    const Options& options;
    StartUp& startUp;
    const vantrel::Flight& flight;
    std::unique_ptr<FrameProbe> probe;
};

// A private working directory with the demo's sample plug-in and resource
// lists, the media they name, and saved settings for an 800 x 600 window of
// the chosen render system.
class WorkDir
{
public:
    explicit WorkDir(const std::string& renderSystem)
    {
        const std::filesystem::path runDir = RUN_DIR;
#if defined(_WIN32)
        // No mkdtemp; and copies instead of links, which need a privilege
        // there. plugins.cfg names its plug-in folder relative to itself.
        dir = std::filesystem::temp_directory_path() / ("vantrel-bench-" + std::to_string(GetCurrentProcessId()));
        if (!std::filesystem::create_directory(dir))
            throw std::runtime_error("cannot make a temporary directory");
        std::filesystem::copy(runDir / "plugins", dir / "plugins");
        std::filesystem::copy(MEDIA_DIR, dir / "media", std::filesystem::copy_options::recursive);
        std::filesystem::copy(FRAMEWORK_MEDIA_DIR, dir / "framework-media", std::filesystem::copy_options::recursive);
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary directory");
        dir = pattern;
        std::filesystem::create_directory_symlink(MEDIA_DIR, dir / "media");
        std::filesystem::create_directory_symlink(FRAMEWORK_MEDIA_DIR, dir / "framework-media");
#endif
        std::filesystem::copy_file(runDir / "plugins.cfg", dir / "plugins.cfg");
        std::filesystem::copy_file(runDir / "resources.cfg", dir / "resources.cfg");
        std::ofstream(dir / "ogre.cfg") << "Render System=" << renderSystem << "\n[" << renderSystem
                                        << "]\nFull Screen=No\nVideo Mode=800 x 600\n";
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    ~WorkDir()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
        std::filesystem::remove_all(dir, ignored);
    }

private:
    std::filesystem::path dir;
    std::filesystem::path previous;
};

} // namespace

int main(int argc, char** argv)
{
    StartUp startUp;
    startUp.main = nowNs();
#if !defined(_WIN32) // no exec there: start-up counts from main
    if (const char* execTime = std::getenv(execTimeVariable))
    {
        startUp.exec = std::strtoll(execTime, nullptr, 10);
        startUp.fromExec = startUp.exec > 0 && startUp.exec <= startUp.main;
        unsetenv(execTimeVariable);
    }
    else
    {
        // Start again as a fresh process image, noting when.
        const std::string stamp = std::to_string(nowNs());
        setenv(execTimeVariable, stamp.c_str(), 1);
        execv("/proc/self/exe", argv);
        unsetenv(execTimeVariable); // exec failed: count from here
    }
#endif
    if (!startUp.fromExec)
        startUp.exec = startUp.main;

    Options options;
    bool help = false;
    if (!parseOptions(argc, argv, options, help))
    {
        usage(stderr);
        return 2;
    }
    if (help)
    {
        usage(stdout);
        return 0;
    }
    if (!options.frameLog.empty()) // the run works in a directory of its own
        options.frameLog = std::filesystem::absolute(options.frameLog).string();
    // A flight sets the measured frames: one per recorded frame.
    vantrel::Flight flight;
    if (!options.flight.empty())
    {
        const std::string problem = vantrel::loadFlight(options.flight, flight);
        if (!problem.empty())
        {
            std::fprintf(stderr, "cube_bench: %s\n", problem.c_str());
            return 2;
        }
        options.frames = static_cast<int>(flight.size());
        options.viewName = "flight";
    }

    try
    {
        WorkDir workDir(renderSystemName(options.renderSystem));
        // The rendering library's log goes to the working directory's file only,
        // so that nothing but the report reaches standard output.
        Ogre::LogManager logs;
        logs.createLog("Ogre.log", true, false, false);
        BenchApp app(options, startUp, flight);
        app.run();
        if (!app.frameProbe() || !app.frameProbe()->complete())
        {
            std::fprintf(stderr, "cube_bench: the render loop ended before every frame was rendered\n");
            return 1;
        }
        const RunInfo run{app.cubeCount(), app.windowWidth(),  app.windowHeight(), app.renderSystem(),
                          app.threads(),   app.drawPath(), &app.frameProbe()->phase(0), &app.frameProbe()->phase(1)};
        report(run, options, startUp, flight);
        if (!options.frameLog.empty() && !writeFrameLog(run, options.frameLog))
        {
            std::fprintf(stderr, "cube_bench: cannot write the frame log %s\n", options.frameLog.c_str());
            return 1;
        }
    }
    catch (const Ogre::Exception& e)
    {
        // Only what the exception owns, and no return through the end of this
        // handler: when the render system fails to start, its plug-in is
        // unloaded before this runs, and the exception's file name, full
        // description and destructor are code and data of that plug-in.
        std::fprintf(stderr, "cube_bench: %s (in %s)\n", e.getDescription().c_str(), e.getSource().c_str());
        std::fflush(nullptr);
        std::_Exit(1);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "cube_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
