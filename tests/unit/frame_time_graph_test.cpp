// The frame-time graph's numbers: the rolling figures of known sequences of
// frame times, the ring of 256 frames wrapping round, and the split of real
// frames (a root, a GL window, a scene manager) into the timed stage, the
// scene-graph update, culling and the rest, with known stalls in each part.

#include "ListenerProbe.h"
#include "TestApplication.h"
#include "Workspace.h"

#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <Overlay/OgreOverlayElement.h>
#include <Overlay/OgreOverlayManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

using namespace Ogre;
using namespace vantrel;
using testing_support::ListenerFixture;

namespace
{

std::int64_t ms(double value)
{
    return static_cast<std::int64_t>(value * 1e6);
}

FrameSplit frameOf(double totalMs)
{
    FrameSplit frame;
    frame.total = ms(totalMs);
    return frame;
}

TEST(FrameTimeHistory, FiguresOfKnownSequences)
{
    struct Case
    {
        const char* name;
        std::vector<double> frames; // in the order added, ms
        FrameTimeHistory::Figures expected;
    };
    std::vector<double> oneToHundredReversed;
    for (int i = 100; i >= 1; --i)
        oneToHundredReversed.push_back(i);
    std::vector<double> oneSpike(255, 10.0);
    oneSpike.insert(oneSpike.begin() + 100, 90.0);
    std::vector<double> sixSlow(250, 10.0);
    sixSlow.insert(sixSlow.end(), 6, 40.0);
    std::vector<double> oneTo256;
    for (int i = 1; i <= 256; ++i)
        oneTo256.push_back(i);
    std::vector<double> halves;
    for (int i = 0; i < 128; ++i)
        halves.insert(halves.end(), {8.0, 12.0});

    const Case cases[] = {
        {"empty", {}, {0, 0, 0, 0}},
        {"one frame", {5.0}, {5, 5, 5, 5}},
        // Nearest rank: p95 of 100 is the 95th value; the median of an even count is the middle pair's mean.
        {"1 to 100 ms, added backwards", oneToHundredReversed, {50.5, 95, 99, 100}},
        {"one spike in 256", oneSpike, {10, 10, 10, 90}},
        // 250 of 10 and 6 of 40: rank 244 for p95 is still 10, rank 254 for p99 is 40.
        {"six slow frames in 256", sixSlow, {10, 10, 40, 40}},
        {"two alternating times", halves, {10, 12, 12, 12}},
        // Ranks that fall between two values are ceiled: 0.95 x 256 = 243.2
        // gives rank 244 (rounded, 243), 0.99 x 256 = 253.44 rank 254 (253).
        {"1 to 256 ms, all distinct", oneTo256, {128.5, 244, 254, 256}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FrameTimeHistory history;
        for (double frame : c.frames)
            history.add(frameOf(frame));
        const FrameTimeHistory::Figures f = history.figures();
        EXPECT_NEAR(c.expected.medianMs, f.medianMs, 1e-6);
        EXPECT_NEAR(c.expected.p95Ms, f.p95Ms, 1e-6);
        EXPECT_NEAR(c.expected.p99Ms, f.p99Ms, 1e-6);
        EXPECT_NEAR(c.expected.maxMs, f.maxMs, 1e-6);
    }
}

TEST(FrameTimeHistory, RingWrapsAfter256Frames)
{
    FrameTimeHistory history;
    for (int i = 1; i <= 256; ++i)
        history.add(frameOf(i));
    EXPECT_EQ(256u, history.size());
    EXPECT_EQ(0u, history.nextSlot()) << "the 257th frame goes into the first slot again";
    EXPECT_EQ(ms(256), history.newest(0).total);
    EXPECT_EQ(ms(1), history.newest(255).total);

    for (int i = 257; i <= 300; ++i)
        history.add(frameOf(i));
    EXPECT_EQ(256u, history.size());
    EXPECT_EQ(300u, history.framesAdded());
    EXPECT_EQ(44u, history.nextSlot());
    EXPECT_EQ(ms(300), history.newest(0).total);
    EXPECT_EQ(ms(45), history.newest(255).total) << "frames 1 to 44 have been overwritten";
    // The figures cover frames 45 to 300 only.
    const FrameTimeHistory::Figures f = history.figures();
    EXPECT_NEAR(172.5, f.medianMs, 1e-6);
    EXPECT_NEAR(300, f.maxMs, 1e-6);

    history.clear();
    EXPECT_EQ(0u, history.size());
    EXPECT_EQ(0, history.figures().maxMs);
}

// The benchmark's report takes its figures from the same function as the
// graph, over any number of values: the nearest rank is exact where the share
// falls on a whole rank and ceiled where it does not.
TEST(FrameFigures, NearestRankOverAnyCount)
{
    const struct
    {
        std::size_t count; // values 1, 2, ..., count, given in reverse
        unsigned percent;
        double expected;
    } cases[] = {{1, 95, 1}, {20, 95, 19}, {20, 99, 20}, {100, 95, 95}, {100, 99, 99},
                 {600, 95, 570}, {600, 99, 594}, {601, 95, 571}, {601, 50, 301}, {7, 1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.percent << " % of " << c.count);
        std::vector<double> values;
        for (std::size_t i = c.count; i >= 1; --i)
            values.push_back(double(i));
        std::sort(values.begin(), values.end());
        EXPECT_EQ(c.expected, nearestRank(values.data(), values.size(), c.percent));
    }
    std::vector<double> shuffled = {3, 1, 4, 1, 5, 9, 2, 6};
    const FrameFigures f = figuresOf(shuffled.data(), shuffled.size());
    EXPECT_EQ(3.5, f.medianMs);
    EXPECT_EQ(9, f.p95Ms);
    EXPECT_EQ(9, f.maxMs);
    EXPECT_TRUE(std::is_sorted(shuffled.begin(), shuffled.end())) << "sorted in place";
}

// A frame with a stall of known length in each part: the application's timed
// stage (in frameStarted), the scene-graph update and the search for visible
// objects (scene manager listener events that come after the graph's own), and
// the rest (frameRenderingQueued). The frame ends with the listener's
// frameEnded, as in a running program.
class StallingFrames : public FrameListener, public SceneManager::Listener
{
public:
    static constexpr int stageMs = 6, sceneGraphMs = 12, cullingMs = 24, restMs = 40;

    explicit StallingFrames(ExampleFrameListener& frameListener) : listener(frameListener) { ends.reserve(64); }

    bool frameStarted(const FrameEvent&) override
    {
        const FrameTimeGraph::StageTimer timing = listener.frameTimeGraph().timeStage();
        stall(stageMs);
        return true;
    }
    bool frameRenderingQueued(const FrameEvent&) override
    {
        stall(restMs);
        return true;
    }
    bool frameEnded(const FrameEvent& evt) override
    {
        ends.push_back(std::chrono::steady_clock::now());
        return listener.frameEnded(evt);
    }
    void preUpdateSceneGraph(SceneManager*, Camera*) override { stall(sceneGraphMs); }
    void preFindVisibleObjects(SceneManager*, SceneManager::IlluminationRenderStage, Viewport*) override
    {
        stall(cullingMs);
    }

    std::vector<std::chrono::steady_clock::time_point> ends;

private:
    static void stall(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    ExampleFrameListener& listener;
};

class FrameSplitTest : public ListenerFixture
{
protected:
    void render(int frames)
    {
        for (int i = 0; i < frames; ++i)
            ASSERT_TRUE(app.root->renderOneFrame());
    }
};

TEST_F(FrameSplitTest, PartsAddUpToTheFrameTime)
{
    makeListener();
    FrameTimeGraph& graph = listener->frameTimeGraph();
    StallingFrames stalls(*listener);
    graph.setVisible(true); // the graph's scene manager events now come first
    app.sceneManager->addListener(&stalls);
    app.root->addFrameListener(&stalls);

    const int frames = 9;
    render(frames);
    app.root->removeFrameListener(&stalls);
    app.sceneManager->removeListener(&stalls);

    // The first frame only starts the clock.
    const FrameTimeHistory& history = graph.history();
    ASSERT_EQ(size_t(frames - 1), history.size());
    std::vector<double> stage, sceneGraph, culling, rest;
    for (size_t age = 0; age < history.size(); ++age)
    {
        SCOPED_TRACE(age);
        const FrameSplit& frame = history.newest(age);
        const std::int64_t parts = frame.stage + frame.sceneGraph + frame.culling;
        EXPECT_LE(parts, frame.total) << "the measured parts overlap";
        EXPECT_EQ(frame.total, parts + frame.rest());
        // The frame time is the time between two frame ends, as the test saw them.
        const auto seen = stalls.ends[stalls.ends.size() - 1 - age] - stalls.ends[stalls.ends.size() - 2 - age];
        // The two clocks are read a call apart; a busy or instrumented run
        // can be preempted between them, so allow 1 ms, far less than the
        // shortest stall a lost part of the frame would take away.
        EXPECT_NEAR(double(std::chrono::duration_cast<std::chrono::nanoseconds>(seen).count()), double(frame.total),
                    1e6) << "more than 1 ms between the graph's frame time and the test's";
        stage.push_back(double(frame.stage) / 1e6);
        sceneGraph.push_back(double(frame.sceneGraph) / 1e6);
        culling.push_back(double(frame.culling) / 1e6);
        rest.push_back(double(frame.rest()) / 1e6);
    }
    // Each timed part holds its stall and little more (medians, as a sleep
    // can overrun on a busy machine); the rest holds its stall and the real
    // drawing and swapping of the frame.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const struct
    {
        const char* name;
        double medianMs;
        int stallMs;
    } parts[] = {{"stage", median(stage), StallingFrames::stageMs},
                 {"scene graph", median(sceneGraph), StallingFrames::sceneGraphMs},
                 {"culling", median(culling), StallingFrames::cullingMs},
                 {"rest", median(rest), StallingFrames::restMs}};
    for (const auto& part : parts)
    {
        EXPECT_GE(part.medianMs, part.stallMs) << part.name;
        if (part.stallMs != StallingFrames::restMs)
        {
            // A part that took in another's time would have grown by at
            // least the shortest stall.
            EXPECT_LT(part.medianMs, part.stallMs + StallingFrames::stageMs) << part.name;
        }
    }
}

TEST_F(FrameSplitTest, HiddenGraphRecordsNothing)
{
    makeListener();
    FrameTimeGraph& graph = listener->frameTimeGraph();
    StallingFrames stalls(*listener);
    app.root->addFrameListener(&stalls);
    render(3);
    EXPECT_EQ(0u, graph.history().size());

    graph.setVisible(true);
    render(3);
    EXPECT_EQ(2u, graph.history().size());
    graph.setVisible(false);
    render(2);
    EXPECT_EQ(2u, graph.history().size());
    // Shown again, it starts a fresh history.
    graph.setVisible(true);
    render(2);
    EXPECT_EQ(1u, graph.history().size());
    app.root->removeFrameListener(&stalls);
}

// The chart's texture is made for a panel of 256 x 128 pixels inside its
// parent panel; an overlay script edited to put it elsewhere, or at another
// size, is refused (and the frames are still measured) instead of having
// columns written where the chart is not.
class GraphOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(app.start()); }

    testing_support::Workspace workspace; // on the project's media
    testing_support::TestApplication app;
};

TEST_F(GraphOverlayTest, RefusesAChartThatDoesNotFitItsTexture)
{
    const struct
    {
        const char* name;
        Real left, top, width, height;
        GuiMetricsMode metrics;
        bool drawn;
    } cases[] = {
        {"as the script has it", 0, 0, 256, 128, GMM_PIXELS, true},
        {"at the panel's far right", 448 - 256, 0, 256, 128, GMM_PIXELS, true},
        {"wider than its texture", 0, 0, 300, 128, GMM_PIXELS, false},
        {"shorter than its texture", 0, 0, 256, 100, GMM_PIXELS, false},
        {"out of the panel to the right", 193, 0, 256, 128, GMM_PIXELS, false},
        {"out of the panel below", 0, 1, 256, 128, GMM_PIXELS, false},
        {"left of the panel", -1, 0, 256, 128, GMM_PIXELS, false},
        {"in relative measures", 0.01f, 0.01f, 0.3f, 0.2f, GMM_RELATIVE, false},
    };
    ASSERT_TRUE(OverlayManager::getSingleton().getByName("FrameTimeGraph")); // the script read
    OverlayElement* chart = OverlayManager::getSingleton().getOverlayElement("FrameTimeGraph/Chart");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        chart->setMetricsMode(c.metrics);
        chart->setDimensions(c.width, c.height);
        chart->setPosition(c.left, c.top);
        {
            FrameTimeGraph graph(app.sceneManager);
            graph.setVisible(true);
            for (int i = 0; i < 4; ++i)
            {
                ASSERT_TRUE(app.root->renderOneFrame());
                graph.frameEnded();
            }
            EXPECT_EQ(c.drawn, graph.isDrawn());
            EXPECT_EQ(3u, graph.history().size()) << "measured whether drawn or not";
            graph.setVisible(false);
            EXPECT_FALSE(graph.isDrawn());
        }
        chart->setMetricsMode(GMM_PIXELS);
        chart->setDimensions(256, 128);
        chart->setPosition(0, 0);
    }
}

// The figures beside the chart are those of the frames in the history,
// rewritten at most four times a second, each to a tenth of a millisecond.
TEST_F(GraphOverlayTest, TheFiguresShowTheHistorysMedianPercentilesAndMaximum)
{
    OverlayElement* shown = OverlayManager::getSingleton().getOverlayElement("FrameTimeGraph/Figures");
    FrameTimeGraph graph(app.sceneManager);
    graph.setVisible(true);
    ASSERT_TRUE(graph.isDrawn());
    // Frames of a few milliseconds each, for more than a quarter of a second.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < until)
    {
        ASSERT_TRUE(app.root->renderOneFrame());
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        graph.frameEnded();
    }
    // The text is made from the history as it was at its last rewrite; the
    // frames since then are let go of by rewriting it now, after the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
    graph.frameEnded();
    const FrameTimeHistory::Figures f = graph.history().figures();
    char expected[128];
    std::snprintf(expected, sizeof expected, "median %.1f ms\np95 %.1f ms\np99 %.1f ms\nmax %.1f ms", f.medianMs,
                  f.p95Ms, f.p99Ms, f.maxMs);
    EXPECT_EQ(String(expected), String(shown->getCaption()));
    EXPECT_GE(f.medianMs, 3.0) << "the frames were not measured";
}

}
