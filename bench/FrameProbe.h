#pragma once

// The probe that times and counts: it stands in for the demo's frame listener
// and notes, frame by frame, how long each took and how many heap
// allocations each part of it made; and the start-up's milestones.

#include "AllocationCount.h"
#include "Deprecated.h"
#include "FlightRecording.h"
#include "Options.h"
#include "VantrelLister.h"

#include <Ogre.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace bench
{

using std::int64_t;
using std::uint64_t;

/// Steady clock, in nanoseconds.
int64_t nowNs();

/// Peak resident memory of the process (VmHWM), in KiB; -1 when unknown.
/// Allocates nothing, so that it can be read between two frames.
long peakResidentKb();

/// Starts a new peak from the present resident size (Linux: clear_refs "5").
bool resetPeakResident();

struct FrameSample
{
    int64_t ns = 0;           // whole frame: from this frame's start to the next one's
    uint64_t allocs = 0;      // heap allocations of every thread during the frame
    uint64_t mainAllocs = 0;  // of those, the ones made on the render loop's thread
    int64_t spinNs = 0;       // the spin pass alone
    // Heap allocations of every thread during the spin pass: its turns run on
    // the worker threads too, and the render thread waits for them.
    uint64_t spinAllocs = 0;
    uint64_t inputAllocs = 0; // during the listener's input and camera step (frameRenderingQueued)
    uint64_t captionAllocs = 0; // during the rewrite of the overlay captions (frameEnded)
    // Derived when the frame ends: the rest of the render thread's allocations
    // (the engine and the GL driver), and those of the other threads outside
    // the spin pass.
    uint64_t engineAllocs = 0;
    uint64_t otherThreadAllocs = 0;
    int graph = -1; // with --graph-alternate: 1 shown, 0 hidden, -1 the frame that switched it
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
    // The warm-up frames with the graph shown, in which the graph's own
    // allocations were told apart (see alloc_count::watchGraph), and those.
    size_t graphWatchedFrames = 0;
    uint64_t graphOwnAllocs = 0;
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
// last measured one ends the render loop. Given a flight, the camera flies
// it in each phase, one recorded frame per measured frame, and stands at its
// first frame before.
class FrameProbe : public Ogre::FrameListener
{
public:
    FrameProbe(VantrelLister& demoListener, Ogre::RenderWindow& renderWindow, const Options& plan,
               StartUp& times, Ogre::Camera& flown, const vantrel::Flight& flownPath)
        : lister(demoListener)
        , window(renderWindow)
        , options(plan)
        , startUp(times)
        , camera(flown)
        , flight(flownPath)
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
                current->mainAllocs - spinMainAllocs - current->inputAllocs - current->captionAllocs;
            current->otherThreadAllocs =
                current->allocs - current->mainAllocs - (current->spinAllocs - spinMainAllocs);
        }
        current = nullptr;
        spinMainAllocs = 0;
        if (watched)
        {
            watched->graphOwnAllocs += alloc_count::graphOwn() - graphOwnAtStart;
            ++watched->graphWatchedFrames;
            watched = nullptr;
        }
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
        Phase* warmingUp = nullptr;
        for (Phase& p : phases)
        {
            const int first = firstMeasured(p);
            if (index >= first - options.warmup && index <= lastMeasured(p))
                spin = p.spinning;
            if (index >= first - options.warmup && index < first)
                warmingUp = &p;
            if (index == first)
                p.peakOfPhase = resetPeakResident();
            if (index >= first && index <= lastMeasured(p))
                current = &p.samples[static_cast<size_t>(index - first)];
        }
        if (!flight.empty())
            flyTo(index);
        if (options.graphAlternate)
        {
            const bool show = (index / Options::graphTurn) % 2 == 0;
            vantrel::FrameTimeGraph& graph = lister.frameTimeGraph();
            if (current)
                current->graph = graph.isVisible() == show ? int(show) : -1;
            graph.setVisible(show);
        }
        // The graph's own allocations are told apart in the warm-up frames
        // only, as telling them apart takes time.
        if (warmingUp && lister.frameTimeGraph().isVisible())
            watched = warmingUp;
        alloc_count::watchGraph(watched != nullptr);
        graphOwnAtStart = alloc_count::graphOwn();
        if (!spin)
            return true;

        const int64_t spinStart = nowNs();
        const uint64_t spinAllocs = alloc_count::total();
        const uint64_t spinMain = alloc_count::thisThread();
        const bool result = lister.frameStarted(evt);
        if (current)
        {
            current->spinNs = nowNs() - spinStart;
            current->spinAllocs = alloc_count::total() - spinAllocs;
            spinMainAllocs = alloc_count::thisThread() - spinMain;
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

    // Frame `index` is seen from the flight's frame of the same place in its
    // phase; the warm-up frames from the flight's first.
    void flyTo(int index)
    {
        size_t at = 0;
        for (const Phase& p : phases)
            if (index >= firstMeasured(p) && index <= lastMeasured(p))
                at = static_cast<size_t>(index - firstMeasured(p));
        const vantrel::FlightFrame& f = flight[std::min(at, flight.size() - 1)];
        ALLOW_DEPRECATED_BEGIN
        camera.setPosition(f.position);
        camera.setOrientation(f.orientation);
        ALLOW_DEPRECATED_END
    }

    VantrelLister& lister;
    Ogre::RenderWindow& window;
    const Options& options;
    StartUp& startUp;
    Ogre::Camera& camera;
    const vantrel::Flight& flight;
    Phase phases[2];
    int frameIndex = 0;
    FrameSample* current = nullptr;
    int64_t frameStart = 0;
    uint64_t frameAllocs = 0;
    uint64_t frameMainAllocs = 0;
    uint64_t spinMainAllocs = 0; // the present frame's spin pass, on the render thread alone
    Phase* watched = nullptr;     // the phase whose warm-up frame this is, when the graph's allocations are told apart
    uint64_t graphOwnAtStart = 0;
};

}
