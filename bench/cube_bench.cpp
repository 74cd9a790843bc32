// Frame benchmark of the cube field. Builds the demo's field through the demo's
// own classes (VantrelApp, VantrelLister) in a real render window, renders it
// through the application's own render loop, and prints what one run measured:
// start-up, frame times, the cost of the spin pass, heap allocations per frame
// and peak resident memory, first for the field standing still (everything the
// frame listener does but the spin pass), then spinning, and the ratio of the
// two. One table for people, one JSON line for tools.
//
//   cube_bench [--warmup N] [--frames N] [--field N] [--threads N]
//
// It needs a display; bench/run-bench runs it on a private Xvfb server.

#include "AllocationCount.h"
#include "ParallelSceneManager.h"
#include "VantrelApp.h"
#include "VantrelLister.h"

#include <Ogre.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

using std::int64_t;
using std::uint64_t;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The program restarts itself once through exec, passing the time of that exec
// in this variable, so that start-up is counted from the moment the process
// image starts: loading the libraries is part of it.
const char* const execTimeVariable = "VANTREL_BENCH_EXEC_NS";

struct Options
{
    int warmup = 100; // frames rendered before each measured phase
    int frames = 600; // measured frames per phase
    int field = VantrelApp::defaultFieldSize; // cubes along each side of the field
    int threads = 0;  // threads of the scene manager and the spin pass; 0: one per core
};

void usage(std::FILE* out)
{
    std::fprintf(out,
                 "usage: cube_bench [--warmup N] [--frames N] [--field N] [--threads N]\n"
                 "  --warmup N   frames rendered and not measured before each phase (default 100)\n"
                 "  --frames N   measured frames per phase, still and spinning (default 600, at least 1)\n"
                 "  --field N    N x N cubes (default 250, at least 1)\n"
                 "  --threads N  threads that update, cull and turn the field, the render thread\n"
                 "               included (default 0: one per core; 1: the engine's serial path)\n");
}

bool parseCount(const std::string& text, int minimum, int& out)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < minimum || value > 1000000)
        return false;
    out = static_cast<int>(value);
    return true;
}

// Returns false (after saying why) when the arguments cannot be used.
bool parseOptions(int argc, char** argv, Options& options, bool& help)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            help = true;
            return true;
        }
        std::string value;
        const size_t equals = arg.find('=');
        if (equals != std::string::npos)
        {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        else if (i + 1 < argc)
        {
            value = argv[++i];
        }
        int* target = nullptr;
        int minimum = 0;
        if (arg == "--warmup")
            target = &options.warmup;
        else if (arg == "--frames")
        {
            target = &options.frames;
            minimum = 1;
        }
        else if (arg == "--field")
        {
            target = &options.field;
            minimum = 1;
        }
        else if (arg == "--threads")
            target = &options.threads;
        else
        {
            std::fprintf(stderr, "cube_bench: unknown option %s\n", arg.c_str());
            return false;
        }
        if (!parseCount(value, minimum, *target))
        {
            std::fprintf(stderr, "cube_bench: %s needs a whole number of at least %d\n", arg.c_str(), minimum);
            return false;
        }
    }
    return true;
}

// Peak resident memory of the process (VmHWM), in KiB. Read with plain system
// calls into a buffer on the stack, so that it can be read between two frames
// without an allocation of its own.
long peakResidentKb()
{
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[8192];
    size_t length = 0;
    ssize_t got;
    while (length < sizeof text - 1 && (got = read(fd, text + length, sizeof text - 1 - length)) > 0)
        length += static_cast<size_t>(got);
    close(fd);
    text[length] = '\0';
    const char* line = std::strstr(text, "VmHWM:");
    return line ? std::strtol(line + 6, nullptr, 10) : -1;
}

// Starts a new peak from the present resident size (Linux: clear_refs "5").
bool resetPeakResident()
{
    const int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = write(fd, "5", 1) == 1;
    close(fd);
    return done;
}

struct FrameSample
{
    int64_t ns = 0;           // whole frame: from this frame's start to the next one's
    uint64_t allocs = 0;      // heap allocations of every thread during the frame
    uint64_t mainAllocs = 0;  // of those, the ones made on the render loop's thread
    int64_t spinNs = 0;       // the spin pass alone
    uint64_t spinAllocs = 0;  // heap allocations during the spin pass
    uint64_t inputAllocs = 0; // during the listener's input and camera step (frameRenderingQueued)
    uint64_t captionAllocs = 0; // during the rewrite of the overlay captions (frameEnded)
    // Derived when the frame ends: the rest of the render thread's allocations
    // (the engine and the GL driver), and those of the other threads.
    uint64_t engineAllocs = 0;
    uint64_t otherThreadAllocs = 0;
};

struct Phase
{
    const char* name;
    bool spinning;
    std::vector<FrameSample> samples;
    long peakKb = -1;
    bool peakOfPhase = false; // the peak was reset at the phase's start
    size_t batches = 0;
    size_t triangles = 0;
};

struct StartUp
{
    int64_t exec = 0;       // the process image started (or main, if the restart failed)
    bool fromExec = false;
    int64_t main = 0;
    int64_t prepare = 0;    // the application's start-up sequence begins
    int64_t resources = 0;  // root and overlay system made; resource locations are declared
    int64_t window = 0;     // the render window is opened
    int64_t scene = 0;      // scene manager, camera, viewport
    int64_t groups = 0;     // the resource groups are initialised
    int64_t buildStart = 0;
    int64_t buildEnd = 0;
    int64_t listenerReady = 0;
    int64_t firstFrame = 0; // the first frame has been rendered and shown
    long peakKb = -1;       // peak resident memory up to the first frame
};

// Stands in the root's list of frame listeners in place of the demo's
// listener and hands every callback on to it, measuring as it goes. In the
// still phase it leaves out the demo listener's spin pass (frameStarted) and
// nothing else. The first frame spins, as in the demo; then come the still
// warm-up and measured frames, then the spinning ones, and the frame after the
// last measured one ends the render loop.
class FrameProbe : public Ogre::FrameListener
{
public:
    FrameProbe(VantrelLister& demoListener, Ogre::RenderWindow& renderWindow, const Options& plan,
               StartUp& times)
        : lister(demoListener)
        , window(renderWindow)
        , options(plan)
        , startUp(times)
        , phases{{"still", false, {}}, {"spinning", true, {}}}
    {
        for (Phase& phase : phases)
            phase.samples.resize(static_cast<size_t>(options.frames));
    }

    const Phase& phase(int index) const { return phases[index]; }

    bool frameStarted(const Ogre::FrameEvent& evt) override
    {
        const int64_t t = nowNs();
        const uint64_t allocs = alloc_count::total();
        const uint64_t mainAllocs = alloc_count::thisThread();

        if (current)
        {
            current->ns = t - frameStart;
            current->allocs = allocs - frameAllocs;
            current->mainAllocs = mainAllocs - frameMainAllocs;
            current->engineAllocs =
                current->mainAllocs - current->spinAllocs - current->inputAllocs - current->captionAllocs;
            current->otherThreadAllocs = current->allocs - current->mainAllocs;
        }
        current = nullptr;
        const int ended = frameIndex - 1; // the frame that just ended
        for (Phase& p : phases)
        {
            if (ended == lastMeasured(p))
            {
                p.peakKb = peakResidentKb();
                const Ogre::RenderTarget::FrameStats& stats = window.getStatistics();
                p.batches = stats.batchCount;
                p.triangles = stats.triangleCount;
            }
        }

        frameStart = t;
        frameAllocs = allocs;
        frameMainAllocs = mainAllocs;
        const int index = frameIndex++;
        if (index > lastMeasured(phases[1]))
            return false;

        bool spin = true;
        for (Phase& p : phases)
        {
            const int first = firstMeasured(p);
            if (index >= first - options.warmup && index <= lastMeasured(p))
                spin = p.spinning;
            if (index == first)
                p.peakOfPhase = resetPeakResident();
            if (index >= first && index <= lastMeasured(p))
                current = &p.samples[static_cast<size_t>(index - first)];
        }
        if (!spin)
            return true;

        const int64_t spinStart = nowNs();
        const uint64_t spinAllocs = alloc_count::thisThread();
        const bool result = lister.frameStarted(evt);
        if (current)
        {
            current->spinNs = nowNs() - spinStart;
            current->spinAllocs = alloc_count::thisThread() - spinAllocs;
        }
        return result;
    }

    bool frameRenderingQueued(const Ogre::FrameEvent& evt) override
    {
        const uint64_t before = alloc_count::thisThread();
        const bool result = lister.frameRenderingQueued(evt);
        if (current)
            current->inputAllocs = alloc_count::thisThread() - before;
        return result;
    }

    bool frameEnded(const Ogre::FrameEvent& evt) override
    {
        const uint64_t before = alloc_count::thisThread();
        const bool result = lister.frameEnded(evt);
        if (current)
            current->captionAllocs = alloc_count::thisThread() - before;
        if (frameIndex == 1)
        {
            startUp.firstFrame = nowNs();
            startUp.peakKb = peakResidentKb();
        }
        return result;
    }

    /// True when every planned frame was rendered.
    bool complete() const { return frameIndex > lastMeasured(phases[1]) + 1; }

private:
    // Frame 0 is the first frame; each phase is its warm-up, then its measured frames.
    int firstMeasured(const Phase& p) const
    {
        const int phaseIndex = p.spinning ? 1 : 0;
        return 1 + phaseIndex * (options.warmup + options.frames) + options.warmup;
    }
    int lastMeasured(const Phase& p) const { return firstMeasured(p) + options.frames - 1; }

    VantrelLister& lister;
    Ogre::RenderWindow& window;
    const Options& options;
    StartUp& startUp;
    Phase phases[2];
    int frameIndex = 0;
    FrameSample* current = nullptr;
    int64_t frameStart = 0;
    uint64_t frameAllocs = 0;
    uint64_t frameMainAllocs = 0;
};

// The demo application, timed: its own start-up sequence, scene and listener,
// with the probe standing in for the listener in the root's list.
class BenchApp : public VantrelApp
{
public:
    BenchApp(const Options& plan, StartUp& times) : VantrelApp(plan.field), options(plan), startUp(times) {}
    ~BenchApp() override
    {
        if (root && probe)
            root->removeFrameListener(probe.get());
    }

    const FrameProbe* frameProbe() const { return probe.get(); }
    size_t cubeCount() const { return cubeEntities.size(); }
    unsigned threads() const
    {
        auto* parallel = dynamic_cast<const parallelscene::ParallelSceneManager*>(sceneManager);
        return parallel ? parallel->threads() : 1;
    }
    unsigned windowWidth() const { return window ? window->getWidth() : 0; }
    unsigned windowHeight() const { return window ? window->getHeight() : 0; }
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
        if (auto* parallel = dynamic_cast<parallelscene::ParallelSceneManager*>(sceneManager))
            parallel->setThreads(static_cast<unsigned>(options.threads));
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
        probe = std::make_unique<FrameProbe>(*lister, *window, options, startUp);
        root->addFrameListener(probe.get());
        startUp.listenerReady = nowNs();
    }

private:
    const Options& options;
    StartUp& startUp;
    std::unique_ptr<FrameProbe> probe;
};

// A private working directory with the demo's sample plug-in and resource
// lists, the media they name, and saved settings for an 800 x 600 window.
class WorkDir
{
public:
    WorkDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary directory");
        dir = pattern;
        const std::filesystem::path runDir = RUN_DIR;
        std::filesystem::copy_file(runDir / "plugins.cfg", dir / "plugins.cfg");
        std::filesystem::copy_file(runDir / "resources.cfg", dir / "resources.cfg");
        std::filesystem::create_directory_symlink(MEDIA_DIR, dir / "media");
        std::ofstream(dir / "ogre.cfg") << "Render System=OpenGL Rendering Subsystem\n"
                                           "[OpenGL Rendering Subsystem]\n"
                                           "Full Screen=No\n"
                                           "Video Mode=800 x 600\n";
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

// ---------------------------------------------------------------------------
// Figures

struct Spread
{
    double median = 0, p95 = 0, p99 = 0, max = 0;
};

double percentile(const std::vector<double>& sorted, double p)
{
    // Nearest rank: the smallest value with at least p of the values at or below it.
    const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size())));
    return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {median(values), percentile(values, 0.95), percentile(values, 0.99), values.back()};
}

struct Count
{
    double mean = 0;
    uint64_t max = 0;
};

template <typename Field> Count count(const Phase& phase, Field field)
{
    Count c;
    for (const FrameSample& s : phase.samples)
    {
        c.mean += static_cast<double>(s.*field);
        c.max = std::max(c.max, s.*field);
    }
    c.mean /= static_cast<double>(phase.samples.size());
    return c;
}

struct PhaseFigures
{
    Spread frameMs;
    double spinMedianMs = 0;
    Count allocs, mainAllocs, spinAllocs, inputAllocs, captionAllocs, engineAllocs, otherThreadAllocs;
    long peakKb = -1;
    bool peakOfPhase = false;
    size_t batches = 0, triangles = 0;
};

PhaseFigures figures(const Phase& phase)
{
    PhaseFigures f;
    std::vector<double> frameMs, spinMs;
    for (const FrameSample& s : phase.samples)
    {
        frameMs.push_back(static_cast<double>(s.ns) / 1e6);
        spinMs.push_back(static_cast<double>(s.spinNs) / 1e6);
    }
    f.frameMs = spread(frameMs);
    f.spinMedianMs = median(spinMs);
    f.allocs = count(phase, &FrameSample::allocs);
    f.mainAllocs = count(phase, &FrameSample::mainAllocs);
    f.spinAllocs = count(phase, &FrameSample::spinAllocs);
    f.inputAllocs = count(phase, &FrameSample::inputAllocs);
    f.captionAllocs = count(phase, &FrameSample::captionAllocs);
    f.engineAllocs = count(phase, &FrameSample::engineAllocs);
    f.otherThreadAllocs = count(phase, &FrameSample::otherThreadAllocs);
    f.peakKb = phase.peakKb;
    f.peakOfPhase = phase.peakOfPhase;
    f.batches = phase.batches;
    f.triangles = phase.triangles;
    return f;
}

double ms(int64_t from, int64_t to)
{
    return static_cast<double>(to - from) / 1e6;
}

std::string cpuModel()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("model name", 0) == 0)
        {
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                return line.substr(line.find_first_not_of(" \t", colon + 1));
        }
    }
    return "unknown";
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    return out + "\"";
}

std::string fixed(double value, int places)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    return text;
}

std::string jsonCount(const Count& c, bool counting)
{
    if (!counting)
        return "null";
    return "{\"mean\":" + fixed(c.mean, 2) + ",\"max\":" + std::to_string(c.max) + "}";
}

std::string jsonPhase(const PhaseFigures& f, bool spinning, bool counting)
{
    std::ostringstream j;
    j << "{\"frame_ms\":{\"median\":" << fixed(f.frameMs.median, 3) << ",\"p95\":" << fixed(f.frameMs.p95, 3)
      << ",\"p99\":" << fixed(f.frameMs.p99, 3) << ",\"max\":" << fixed(f.frameMs.max, 3) << "}"
      << ",\"spin_pass_ms_median\":" << (spinning ? fixed(f.spinMedianMs, 3) : std::string("null"))
      << ",\"allocs_per_frame\":" << jsonCount(f.allocs, counting)
      << ",\"main_thread_allocs_per_frame\":" << jsonCount(f.mainAllocs, counting)
      << ",\"caption_allocs_per_frame\":" << jsonCount(f.captionAllocs, counting)
      << ",\"input_allocs_per_frame\":" << jsonCount(f.inputAllocs, counting)
      << ",\"engine_allocs_per_frame\":" << jsonCount(f.engineAllocs, counting)
      << ",\"other_thread_allocs_per_frame\":" << jsonCount(f.otherThreadAllocs, counting)
      << ",\"spin_pass_allocs_per_frame\":" << (spinning ? jsonCount(f.spinAllocs, counting) : std::string("null"))
      << ",\"peak_rss_kib\":" << f.peakKb << ",\"peak_rss_of_phase\":" << (f.peakOfPhase ? "true" : "false")
      << ",\"batches\":" << f.batches << ",\"triangles\":" << f.triangles << "}";
    return j.str();
}

void report(const BenchApp& app, const Options& options, const StartUp& s)
{
    const PhaseFigures still = figures(app.frameProbe()->phase(0));
    const PhaseFigures spinning = figures(app.frameProbe()->phase(1));
    const double ratio = spinning.frameMs.median / still.frameMs.median;
    const bool counting = alloc_count::active();
    const std::string cpu = cpuModel();
    const unsigned cores = std::thread::hardware_concurrency();
    // The phases restart the peak, so the whole run's peak is the largest of theirs.
    const long runPeakKb = std::max({s.peakKb, still.peakKb, spinning.peakKb, peakResidentKb()});

    auto line = [](const char* label, const std::string& spinText, const std::string& stillText,
                   const std::string& ratioText = "") {
        std::printf("  %-34s %12s %12s %10s\n", label, spinText.c_str(), stillText.c_str(), ratioText.c_str());
    };
    auto countText = [counting](double value, int places) {
        return counting ? fixed(value, places) : std::string("n/a");
    };
    auto mib = [](long kb) { return kb < 0 ? std::string("n/a") : fixed(static_cast<double>(kb) / 1024.0, 1); };

    std::printf("Cube field frame benchmark: %zu cubes, %u x %u window, %s\n", app.cubeCount(), app.windowWidth(),
                app.windowHeight(), app.renderSystem().c_str());
    std::printf("Machine: %s, %u cores; %u threads update, cull and turn the field\n", cpu.c_str(), cores,
                app.threads());
    std::printf("Frames: %d warm-up and %d measured per phase (still, then spinning)%s\n\n", options.warmup,
                options.frames, counting ? "" : "; allocation counting is off in this build");

    std::printf("Start-up                                       ms\n");
    std::printf("  %-34s %12.1f%s\n", "process start to first frame", ms(s.exec, s.firstFrame),
                s.fromExec ? "" : "  (from main)");
    std::printf("    %-32s %12.1f\n", "libraries loaded, to main", ms(s.exec, s.main));
    std::printf("    %-32s %12.1f\n", "working directory and log", ms(s.main, s.prepare));
    std::printf("    %-32s %12.1f\n", "root and overlay system", ms(s.prepare, s.resources));
    std::printf("    %-32s %12.1f\n", "resource locations", ms(s.resources, s.window));
    std::printf("    %-32s %12.1f\n", "render window", ms(s.window, s.scene));
    std::printf("    %-32s %12.1f\n", "scene manager, camera, viewport", ms(s.scene, s.groups));
    std::printf("    %-32s %12.1f\n", "resource groups initialised", ms(s.groups, s.buildStart));
    std::printf("    %-32s %12.1f\n", "build of the field alone", ms(s.buildStart, s.buildEnd));
    std::printf("    %-32s %12.1f\n", "listener and input", ms(s.buildEnd, s.listenerReady));
    std::printf("    %-32s %12.1f\n", "first frame", ms(s.listenerReady, s.firstFrame));
    std::printf("  %-34s %12s\n\n", "peak resident memory (MiB)", mib(s.peakKb).c_str());

    std::printf("  %-34s %12s %12s %10s\n", "Per frame", "spinning", "still", "ratio");
    line("frame time median (ms)", fixed(spinning.frameMs.median, 3), fixed(still.frameMs.median, 3),
         fixed(ratio, 2));
    line("frame time p95 (ms)", fixed(spinning.frameMs.p95, 3), fixed(still.frameMs.p95, 3),
         fixed(spinning.frameMs.p95 / still.frameMs.p95, 2));
    line("frame time p99 (ms)", fixed(spinning.frameMs.p99, 3), fixed(still.frameMs.p99, 3),
         fixed(spinning.frameMs.p99 / still.frameMs.p99, 2));
    line("frame time max (ms)", fixed(spinning.frameMs.max, 3), fixed(still.frameMs.max, 3),
         fixed(spinning.frameMs.max / still.frameMs.max, 2));
    line("spin pass median (ms)", fixed(spinning.spinMedianMs, 3), "-");
    line("allocations per frame (mean)", countText(spinning.allocs.mean, 2), countText(still.allocs.mean, 2));
    line("allocations per frame (max)", countText(double(spinning.allocs.max), 0),
         countText(double(still.allocs.max), 0));
    line("  spin pass (mean)", countText(spinning.spinAllocs.mean, 2), "-");
    line("  spin pass (max)", countText(double(spinning.spinAllocs.max), 0), "-");
    line("  overlay captions (mean)", countText(spinning.captionAllocs.mean, 2),
         countText(still.captionAllocs.mean, 2));
    line("  input and camera (mean)", countText(spinning.inputAllocs.mean, 2), countText(still.inputAllocs.mean, 2));
    line("  engine and GL driver (mean)", countText(spinning.engineAllocs.mean, 2),
         countText(still.engineAllocs.mean, 2));
    line("  other threads (mean)", countText(spinning.otherThreadAllocs.mean, 2),
         countText(still.otherThreadAllocs.mean, 2));
    line(spinning.peakOfPhase ? "peak resident memory (MiB)" : "peak resident, process (MiB)",
         mib(spinning.peakKb), mib(still.peakKb));
    line("batches drawn", std::to_string(spinning.batches), std::to_string(still.batches));
    line("triangles drawn", std::to_string(spinning.triangles), std::to_string(still.triangles));
    std::printf("  %-34s %12s\n\n", "peak resident, whole run (MiB)", mib(runPeakKb).c_str());

    std::ostringstream j;
    j << "{\"benchmark\":\"cube_field\",\"cubes\":" << app.cubeCount() << ",\"window\":\"" << app.windowWidth()
      << "x" << app.windowHeight() << "\",\"render_system\":" << jsonString(app.renderSystem())
      << ",\"cpu\":" << jsonString(cpu) << ",\"cores\":" << cores << ",\"field\":" << options.field
      << ",\"threads\":" << app.threads() << ",\"warmup_frames\":" << options.warmup
      << ",\"measured_frames\":" << options.frames << ",\"allocation_counting\":" << (counting ? "true" : "false")
      << ",\"startup_ms\":{\"to_first_frame\":" << fixed(ms(s.exec, s.firstFrame), 2)
      << ",\"from_exec\":" << (s.fromExec ? "true" : "false") << ",\"to_main\":" << fixed(ms(s.exec, s.main), 2)
      << ",\"setup\":" << fixed(ms(s.main, s.prepare), 2)
      << ",\"root\":" << fixed(ms(s.prepare, s.resources), 2)
      << ",\"resource_locations\":" << fixed(ms(s.resources, s.window), 2)
      << ",\"window\":" << fixed(ms(s.window, s.scene), 2)
      << ",\"scene_camera_viewport\":" << fixed(ms(s.scene, s.groups), 2)
      << ",\"resource_groups\":" << fixed(ms(s.groups, s.buildStart), 2)
      << ",\"field_build\":" << fixed(ms(s.buildStart, s.buildEnd), 2)
      << ",\"listener\":" << fixed(ms(s.buildEnd, s.listenerReady), 2)
      << ",\"first_frame\":" << fixed(ms(s.listenerReady, s.firstFrame), 2) << "}"
      << ",\"startup_peak_rss_kib\":" << s.peakKb << ",\"spinning\":" << jsonPhase(spinning, true, counting)
      << ",\"still\":" << jsonPhase(still, false, counting) << ",\"ratio_median\":" << fixed(ratio, 3)
      << ",\"run_peak_rss_kib\":" << runPeakKb << "}";
    std::printf("%s\n", j.str().c_str());
}

} // namespace

int main(int argc, char** argv)
{
    StartUp startUp;
    startUp.main = nowNs();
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

    try
    {
        WorkDir workDir;
        // The rendering library's log goes to the working directory's file only,
        // so that nothing but the report reaches standard output.
        Ogre::LogManager logs;
        logs.createLog("Ogre.log", true, false, false);
        BenchApp app(options, startUp);
        app.run();
        if (!app.frameProbe() || !app.frameProbe()->complete())
        {
            std::fprintf(stderr, "cube_bench: the render loop ended before every frame was rendered\n");
            return 1;
        }
        report(app, options, startUp);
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
