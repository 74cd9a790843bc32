#pragma once

// A strip chart of the last 256 frame times, each column stacked by where the
// frame's time went: a stage that the application times itself (the demo's
// spin pass), the scene manager's scene-graph update, its culling and
// queueing, and the rest (drawing, buffer swap, input, overlay). Under it the
// median, p95, p99 and maximum of those frames.
//
// The split comes from the engine's own events on a monotonic clock: the scene
// manager's listener around the graph update and the search for visible
// objects, and the render queue's start. Recording, drawing and the figures
// allocate nothing per frame: the samples live in a fixed ring, and the whole
// graph is one panel over one texture, drawn by the program in an image of
// its own (the chart, its lines' labels, the figures and the legend, whose
// text is drawn from the font's glyphs): each frame writes one column into the
// chart's ring and uploads the chart's part of the image, and the figures are
// drawn again at most four times a second, and only when they change.

#include <OgreRenderQueueListener.h>
#include <OgreSceneManager.h>
#include <OgreString.h>
#include <OgreTexture.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ogre
{

class Overlay;
class OverlayElement;
class TextAreaOverlayElement;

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

/// The last `capacity` frames, oldest overwritten first.
class FrameTimeHistory
{
public:
    static constexpr std::size_t capacity = 256;

    struct Figures
    {
        double medianMs = 0, p95Ms = 0, p99Ms = 0, maxMs = 0;
    };

    void add(const FrameSplit& frame);
    void clear();
    /// Frames held: all added, up to capacity.
    std::size_t size() const { return added < capacity ? static_cast<std::size_t>(added) : capacity; }
    std::uint64_t framesAdded() const { return added; }
    /// Held frame by age: 0 is the newest.
    const FrameSplit& newest(std::size_t age) const;
    /// The ring slot that the next frame goes into.
    std::size_t nextSlot() const { return next; }
    /// Median (the mean of the two middle ones for an even count), nearest-rank
    /// p95 and p99, and maximum of the held frames' totals; zeros when empty.
    Figures figures() const;

private:
    std::array<FrameSplit, capacity> ring{};
    std::size_t next = 0;
    std::uint64_t added = 0;
};

class FrameTimeGraph : public SceneManager::Listener, public RenderQueueListener
{
public:
    using Clock = std::chrono::steady_clock;

    /// Pixels of the chart texture: one column per frame, 2 pixels per millisecond.
    static constexpr int chartWidth = static_cast<int>(FrameTimeHistory::capacity);
    static constexpr int chartHeight = 128;
    static constexpr double pixelsPerMs = 2.0;

    /// Follows the frames of `sceneManager`, drawn into the overlay named
    /// "FrameTimeGraph" when there is one. Nothing is recorded or drawn until
    /// it is shown.
    explicit FrameTimeGraph(SceneManager* sceneManager);
    FrameTimeGraph(const FrameTimeGraph&) = delete;
    FrameTimeGraph& operator=(const FrameTimeGraph&) = delete;
    ~FrameTimeGraph() override;

    /// Shows the graph (starting a fresh history) or hides it.
    void setVisible(bool show);
    void toggle() { setVisible(!visible); }
    bool isVisible() const { return visible; }

    /// The name of the application's timed stage in the legend.
    void setStageName(const String& name);

    /// Times the application's own stage while it lives: the graph adds the
    /// time from its making to its end to the frame's stage. Costs nothing
    /// while the graph is hidden.
    class StageTimer
    {
    public:
        explicit StageTimer(FrameTimeGraph& owner);
        StageTimer(const StageTimer&) = delete;
        StageTimer& operator=(const StageTimer&) = delete;
        ~StageTimer();

    private:
        FrameTimeGraph* graph;
        Clock::time_point start;
    };
    StageTimer timeStage() { return StageTimer(*this); }

    /// The frame's end: the time since the last one becomes a sample, and
    /// its column is drawn.
    void frameEnded();

    const FrameTimeHistory& history() const { return frames; }

    void preUpdateSceneGraph(SceneManager* source, Camera* camera) override;
    void postUpdateSceneGraph(SceneManager* source, Camera* camera) override;
    void preFindVisibleObjects(SceneManager* source, SceneManager::IlluminationRenderStage irs,
                               Viewport* viewport) override;
    void postFindVisibleObjects(SceneManager* source, SceneManager::IlluminationRenderStage irs,
                                Viewport* viewport) override;
    void sceneManagerDestroyed(SceneManager* source) override;
    void preRenderQueues() override;

private:
    static std::int64_t since(Clock::time_point start, Clock::time_point end);
    void attach();
    void detach();
    bool prepareDrawing();
    void drawColumn(std::size_t slot, const FrameSplit& frame);
    void clearChart();
    void drawPanel();
    void drawText(const TextAreaOverlayElement& area, const char* text);
    void fillRect(int left, int top, int right, int bottom, std::uint32_t colour);
    void copyChart();
    void upload(int left, int top, int right, int bottom);
    void refreshFigures(Clock::time_point now);

    SceneManager* sceneManager;
    bool visible = false;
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

    String stageName = "frameStarted";
    Overlay* overlay = nullptr;
    OverlayElement* panel = nullptr;
    OverlayElement* chart = nullptr;
    // Where the texts go, in the font, size and colour they are drawn in;
    // hidden, as the panel's image holds them.
    TextAreaOverlayElement* lines = nullptr;
    TextAreaOverlayElement* figuresText = nullptr;
    TextAreaOverlayElement* legend = nullptr;
    TexturePtr texture;
    // The panel as uploaded (0xAARRGGBB, its own size), and the chart's
    // columns in ring order, the newest in column nextSlot() - 1.
    std::vector<std::uint32_t> image;
    int imageWidth = 0, imageHeight = 0;
    int chartLeft = 0, chartTop = 0;
    std::vector<std::uint32_t> chartRing;
    // The font's glyphs: the coverage of each texel of its texture.
    std::vector<std::uint8_t> glyphs;
    int glyphsWidth = 0, glyphsHeight = 0;
    std::size_t newestSlot = 0;
    Clock::time_point lastFigures;
    char figuresShown[128] = {};
};

}
