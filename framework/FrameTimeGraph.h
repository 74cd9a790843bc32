#pragma once

// A strip chart of the last 256 frame times, each column stacked by where the
// frame's time went (see FrameProfiler, which measures them), with the 16.7
// and 33.3 ms lines and their labels, and beside it a legend and the median,
// p95, p99 and maximum of those frames.
//
// It is drawn with the engine's overlay elements, laid out by the overlay
// named "FrameTimeGraph": the chart is a panel over a texture of one texel
// per pixel, of which each frame rewrites one column (the newest) and which
// scrolls by the panel's texture coordinates; the labels, figures and legend
// are text areas on a backdrop beside the chart, with a bar of the parts'
// colours beside the legend's names.
// The labels are placed at the rows of their lines, from the chart's scale.
// Per frame the graph writes one column of 128 pixels and moves the texture
// coordinates; the figures are rewritten at most four times a second, and
// only when they change. None of it allocates.

#include "FrameProfiler.h"
#include "OverlayCaption.h"

#include <OgreTexture.h>

#include <array>
#include <cstdint>

namespace Ogre
{
class Overlay;
class PanelOverlayElement;
class TextAreaOverlayElement;
}

namespace vantrel
{


class FrameTimeGraph
{
public:
    using Clock = FrameProfiler::Clock;
    using StageTimer = FrameProfiler::StageTimer;

    /// The chart: one column per frame, 2 pixels per millisecond.
    static constexpr int chartWidth = static_cast<int>(FrameTimeHistory::capacity);
    static constexpr int chartHeight = 128;
    static constexpr double pixelsPerMs = 2.0;

    /// Follows the frames of `sceneManager`, drawn into the overlay named
    /// "FrameTimeGraph" when there is one that fits (see setVisible). Nothing
    /// is recorded or drawn until it is shown.
    explicit FrameTimeGraph(Ogre::SceneManager* sceneManager);
    FrameTimeGraph(const FrameTimeGraph&) = delete;
    FrameTimeGraph& operator=(const FrameTimeGraph&) = delete;
    ~FrameTimeGraph();

    /// Shows the graph (starting a fresh history) or hides it. The overlay is
    /// refused, with a warning in the log, when its chart is not a panel of
    /// chartWidth x chartHeight pixels lying inside its parent panel; the
    /// frames are then still recorded, and nothing is drawn.
    void setVisible(bool show);
    void toggle() { setVisible(!visible); }
    bool isVisible() const { return visible; }
    /// True while the overlay is shown (visible, and the overlay accepted).
    bool isDrawn() const;

    /// The name of the application's timed stage in the legend.
    void setStageName(const Ogre::String& name);

    /// Times the application's own stage while it lives (see FrameProfiler).
    StageTimer timeStage() { return profiler.timeStage(); }

    /// The frame's end: the time since the last one becomes a sample, and
    /// its column is drawn.
    void frameEnded();

    const FrameTimeHistory& history() const { return profiler.history(); }

private:
    bool prepareDrawing();
    void placeLegend();
    void clearChart();
    void drawColumn(std::size_t slot, const FrameSplit& frame);
    void scrollTo(std::size_t nextSlot);
    void refreshFigures(Clock::time_point now);

    FrameProfiler profiler;
    bool visible = false;
    bool refused = false;

    Ogre::String stageName = "frameStarted";
    Ogre::Overlay* overlay = nullptr;
    Ogre::PanelOverlayElement* chart = nullptr;
    Ogre::TextAreaOverlayElement* legend = nullptr;
    Ogre::TexturePtr texture;
    std::array<std::uint32_t, chartHeight> column{}; // 0xAABBGGRR, top row first
    OverlayCaption figures; // median, p95, p99 and maximum
    Clock::time_point lastFigures;
};

}
