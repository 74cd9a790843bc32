/*
 * Splits each frame's time into stages and keeps the results in a ring for the figures. While
 * running, the listener callbacks and StageTimer add their times to current, and frameEnded sets
 * its total, stores it and starts an empty one. The callbacks come only while the profiler is
 * attached to the scene manager, which start() and stop() see to. The two culling flags let a
 * callback count only after the one that must come before it.
 */
#include "FrameProfiler.h"

#include <algorithm>

namespace vantrel
{

double nearestRank(const double* sorted, std::size_t count, unsigned percent)
{
    // For 256 values and 95 percent this is (24320 + 99) / 100 = 244, the element at index 243.
    const std::size_t rank = (std::size_t(percent) * count + 99) / 100; // ceil(percent * count / 100)
    return sorted[std::min(count, std::max<std::size_t>(rank, 1)) - 1];
}

FrameFigures figuresOf(double* values, std::size_t n)
{
    FrameFigures result;
    if (n == 0)
        return result;
    // The caller's order is lost, and the percentiles below depend on the sorting.
    std::sort(values, values + n);
    result.medianMs = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    result.p95Ms = nearestRank(values, n, 95);
    result.p99Ms = nearestRank(values, n, 99);
    result.maxMs = values[n - 1];
    return result;
}

// ---------------------------------------------------------------------------
// History

void FrameTimeHistory::add(const FrameSplit& frame)
{
    ring[next] = frame;
    next = (next + 1) % capacity;
    ++added;
}

void FrameTimeHistory::clear()
{
    // The old slots keep their contents; with added at 0, size() hides them.
    next = 0;
    added = 0;
}

const FrameSplit& FrameTimeHistory::newest(std::size_t age) const
{
    // next is one past the newest frame. Adding capacity keeps the unsigned subtraction from
    // wrapping: with next 0 and age 0 the slot is 255.
    return ring[(next + capacity - 1 - age % capacity) % capacity];
}

FrameTimeHistory::Figures FrameTimeHistory::figures() const
{
    std::array<double, capacity> ms;
    const std::size_t n = size();
    for (std::size_t i = 0; i < n; ++i)
        ms[i] = static_cast<double>(newest(i).total) / 1e6;
    return figuresOf(ms.data(), n);
}

// ---------------------------------------------------------------------------
// Timing

FrameProfiler::FrameProfiler(Ogre::SceneManager* manager) : sceneManager(manager)
{
}

FrameProfiler::~FrameProfiler()
{
    detach();
}

std::int64_t FrameProfiler::since(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
}

void FrameProfiler::start()
{
    frames.clear();
    current = FrameSplit();
    // Time spent stopped must not become part of a frame, so the old frame start is dropped.
    haveFrameStart = false;
    culling = awaitingQueues = false;
    running = true;
    attach();
}

void FrameProfiler::stop()
{
    running = false;
    detach();
}

void FrameProfiler::attach()
{
    if (attached || !sceneManager)
        return;
    sceneManager->addListener(this);
    sceneManager->addRenderQueueListener(this);
    attached = true;
}

void FrameProfiler::detach()
{
    if (!attached)
        return;
    sceneManager->removeListener(this);
    sceneManager->removeRenderQueueListener(this);
    attached = false;
}

void FrameProfiler::sceneManagerDestroyed(Ogre::SceneManager* source)
{
    if (source != sceneManager)
        return;
    attached = false; // its lists went with it
    // A later attach() or detach() then leaves the destroyed manager alone; after that, only the
    // total and the stage are still measured.
    sceneManager = nullptr;
}

// The choice is made once: a timer made while the profiler is stopped adds nothing, even if
// start() comes before its end.
FrameProfiler::StageTimer::StageTimer(FrameProfiler& owner) : profiler(owner.running ? &owner : nullptr)
{
    if (profiler)
        start = Clock::now();
}

FrameProfiler::StageTimer::~StageTimer()
{
    if (profiler)
        profiler->current.stage += since(start, Clock::now());
}

void FrameProfiler::preUpdateSceneGraph(Ogre::SceneManager*, Ogre::Camera*)
{
    updateStart = Clock::now();
}

void FrameProfiler::postUpdateSceneGraph(Ogre::SceneManager*, Ogre::Camera*)
{
    // Added up, since the graph may be updated more than once in a frame.
    current.sceneGraph += since(updateStart, Clock::now());
}

void FrameProfiler::preFindVisibleObjects(Ogre::SceneManager*, Ogre::SceneManager::IlluminationRenderStage, Ogre::Viewport*)
{
    cullStart = Clock::now();
    culling = true;
    awaitingQueues = false;
}

void FrameProfiler::postFindVisibleObjects(Ogre::SceneManager*, Ogre::SceneManager::IlluminationRenderStage, Ogre::Viewport*)
{
    // Skips a search whose beginning was not seen since start().
    if (!culling)
        return;
    cullEnd = Clock::now();
    current.culling += since(cullStart, cullEnd);
    culling = false;
    awaitingQueues = true;
}

void FrameProfiler::preRenderQueues()
{
    // The queues are full and drawing begins: what came between the search
    // and here (sorting out the queues' lights and shadows) was queueing.
    if (!awaitingQueues)
        return;
    current.culling += since(cullEnd, Clock::now());
    // Only the first queue start after a search counts; later ones wait for another search.
    awaitingQueues = false;
}

const FrameSplit* FrameProfiler::frameEnded(Clock::time_point now)
{
    if (!running)
        return nullptr;
    const FrameSplit* recorded = nullptr;
    if (haveFrameStart)
    {
        current.total = since(frameStart, now);
        frames.add(current);
        // Points into the ring, so the figures there last until 256 more frames have been added.
        recorded = &frames.newest(0);
    }
    // The same instant ends one frame and begins the next, so no time falls between them.
    frameStart = now;
    haveFrameStart = true;
    current = FrameSplit();
    return recorded;
}

}
