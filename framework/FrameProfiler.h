#pragma once

// Where each frame's time goes, measured and nothing else: the time from one
// frame's end to the next, split into a stage that the application times
// itself, the scene manager's scene-graph update, its culling and queueing,
// and the rest; the last 256 frames in a ring; and their median, p95, p99 and
// maximum. Drawing is left to whoever shows the figures (FrameTimeGraph).
//
// The split comes from the engine's own events on a monotonic clock: the
// scene manager's listener around the graph update and the search for
// visible objects, and the render queue's start. Nothing here allocates once
// the profiler exists.

#include <OgreRenderQueueListener.h>
#include <OgreSceneManager.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vantrel
{

/// Where one frame's time went, in nanoseconds.
struct FrameSplit
{
    std::int64_t total = 0;      // from the previous frame's end to this one's
    std::int64_t stage = 0;      // the application's own timed stage
    std::int64_t sceneGraph = 0; // the scene manager's scene-graph update
    std::int64_t culling = 0;    // finding the visible objects and queueing them
    /// Everything else: drawing, swapping, input, overlay, other listeners.
    std::int64_t rest() const
    {
        const std::int64_t measured = stage + sceneGraph + culling;
        return total > measured ? total - measured : 0;
    }
};

/// The spread of a set of frame times.
struct FrameFigures
{
    double medianMs = 0, p95Ms = 0, p99Ms = 0, maxMs = 0;
};

/// The nearest-rank percentile of `count` values sorted in ascending order:
/// the value at rank ceil(percent / 100 * count), counted from 1 (the
/// smallest value with at least that share of the values at or below it).
/// The rank is worked out in whole numbers, so that 95 % of 100 values is
/// exactly rank 95. `count` must be at least 1.
double nearestRank(const double* sorted, std::size_t count, unsigned percent);

/// Sorts the values in place and returns their median (the mean of the two
/// middle ones for an even count), nearest-rank p95 and p99, and maximum;
/// zeros when there are none. Used for the graph's figures and for the
/// benchmark's report alike. Allocates nothing.
FrameFigures figuresOf(double* valuesMs, std::size_t count);

/// The last `capacity` frames, oldest overwritten first.
class FrameTimeHistory
{
public:
    static constexpr std::size_t capacity = 256;
    using Figures = FrameFigures;

    void add(const FrameSplit& frame);
    void clear();
    /// Frames held: all added, up to capacity.
    std::size_t size() const { return added < capacity ? static_cast<std::size_t>(added) : capacity; }
    std::uint64_t framesAdded() const { return added; }
    /// Held frame by age: 0 is the newest.
    const FrameSplit& newest(std::size_t age) const;
    /// The ring slot that the next frame goes into.
    std::size_t nextSlot() const { return next; }
    /// The figures of the held frames' totals.
    Figures figures() const;

private:
    std::array<FrameSplit, capacity> ring{};
    std::size_t next = 0;
    std::uint64_t added = 0;
};

/// Times the frames of one scene manager while it runs.
class FrameProfiler : public Ogre::SceneManager::Listener, public Ogre::RenderQueueListener
{
public:
    using Clock = std::chrono::steady_clock;

    explicit FrameProfiler(Ogre::SceneManager* sceneManager);
    FrameProfiler(const FrameProfiler&) = delete;
    FrameProfiler& operator=(const FrameProfiler&) = delete;
    ~FrameProfiler() override;

    /// Starts with an empty history; the first frame end after this only
    /// starts the clock.
    void start();
    void stop();

    /// Times the application's own stage while it lives: the time from its
    /// making to its end is added to the frame's stage. Costs nothing while
    /// the profiler is stopped.
    class StageTimer
    {
    public:
        explicit StageTimer(FrameProfiler& owner);
        StageTimer(const StageTimer&) = delete;
        StageTimer& operator=(const StageTimer&) = delete;
        ~StageTimer();

    private:
        FrameProfiler* profiler;
        Clock::time_point start;
    };
    StageTimer timeStage() { return StageTimer(*this); }

    /// The frame's end: the time since the last one becomes a sample. Returns
    /// the frame recorded, or null when none was (stopped, or the first end
    /// after start()).
    const FrameSplit* frameEnded(Clock::time_point now);

    const FrameTimeHistory& history() const { return frames; }

    void preUpdateSceneGraph(Ogre::SceneManager* source, Ogre::Camera* camera) override;
    void postUpdateSceneGraph(Ogre::SceneManager* source, Ogre::Camera* camera) override;
    void preFindVisibleObjects(Ogre::SceneManager* source, Ogre::SceneManager::IlluminationRenderStage irs,
                               Ogre::Viewport* viewport) override;
    void postFindVisibleObjects(Ogre::SceneManager* source, Ogre::SceneManager::IlluminationRenderStage irs,
                                Ogre::Viewport* viewport) override;
    void sceneManagerDestroyed(Ogre::SceneManager* source) override;
    void preRenderQueues() override;

private:
    static std::int64_t since(Clock::time_point start, Clock::time_point end);
    void attach();
    void detach();

    Ogre::SceneManager* sceneManager;
    bool running = false;
    bool attached = false;
    FrameTimeHistory frames;
    FrameSplit current;
    Clock::time_point frameStart;
    bool haveFrameStart = false;
    Clock::time_point updateStart;
    Clock::time_point cullStart;
    bool culling = false;
    bool awaitingQueues = false;
    Clock::time_point cullEnd;
};

}
