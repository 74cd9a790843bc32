// The statistics overlay's captions, written at the end of every frame from the
// listener's window statistics and status text, on a real root, GL window and
// the project's overlay: the text of each line, overlay scripts that lack one of
// the seven lines, no overlay at all, captions kept current while hidden, and
// frames of changing figures and camera lines that allocate nothing. The
// numbers in them are written as the engine's string converter writes them.
//
// Statistics of chosen values come from a window double whose statistics the
// test sets; the listener follows it in place of the real window for as long as
// a test needs (the real one is put back before the listener goes).

#include "AllocationCount.h"
#include "Deprecated.h"
#include "FakeRenderWindow.h"
#include "ListenerProbe.h"

#include <OgreCamera.h>
#include <OgreRoot.h>
#include <OgreStringConverter.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayElement.h>
#include <Overlay/OgreOverlayManager.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

using namespace Ogre;
using namespace vantrel;
using testing_support::FakeInputFactory;
using testing_support::FakeKeyboard;
using testing_support::FakeRenderWindow;
using testing_support::ListenerProbe;
using testing_support::TestApplication;
using testing_support::Workspace;
namespace fs = std::filesystem;

namespace
{

// The seven lines, in the order of every table below.
enum Line { Average, Current, Best, Worst, Triangles, Batches, Status, LineCount };
const std::array<const char*, LineCount> lineNames = {"Core/AverageFps", "Core/CurrFps",  "Core/BestFps",
                                                      "Core/WorstFps",   "Core/NumTris",  "Core/NumBatches",
                                                      "Core/DebugText"};
using Captions = std::array<std::string, LineCount>;

const char* const untouched = "(not written)";

/// A window whose frame statistics the test sets.
class StatsWindow : public FakeRenderWindow
{
public:
    void setStats(const RenderTarget::FrameStats& stats) { mStats = stats; }
};

RenderTarget::FrameStats makeStats(float last, float average, float best, float worst, unsigned long bestTime,
                                   unsigned long worstTime, size_t triangles, size_t batches)
{
    RenderTarget::FrameStats stats{};
    stats.lastFPS = last;
    stats.avgFPS = average;
    stats.bestFPS = best;
    stats.worstFPS = worst;
    stats.bestFrameTime = bestTime;
    stats.worstFrameTime = worstTime;
    stats.triangleCount = triangles;
    stats.batchCount = batches;
    return stats;
}

/// The listener, counting the refreshes that reach it through the virtual call.
class CountingListener : public ListenerProbe
{
public:
    using ListenerProbe::ListenerProbe;
    int refreshes = 0;
    void refreshStats() override
    {
        ++refreshes;
        ListenerProbe::refreshStats();
    }
};

/// The folder of the framework's media, the first the default resource list names.
fs::path mediaDir()
{
    std::istringstream list(Workspace::mediaResources());
    const std::string key = "FileSystem=";
    for (std::string line; std::getline(list, line);)
        if (line.compare(0, key.size(), key) == 0)
            return line.substr(key.size());
    return {};
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

/// The overlay script with the definition of one element cut out (from its
/// "overlay_element" line to its closing brace); empty when it is not there.
std::string withoutElement(const std::string& script, const std::string& element)
{
    const size_t start = script.find("overlay_element " + element + " ");
    if (start == std::string::npos)
        return {};
    size_t at = script.find('{', start);
    int depth = 0;
    for (; at < script.size(); ++at)
    {
        if (script[at] == '{')
            ++depth;
        else if (script[at] == '}' && --depth == 0)
            break;
    }
    if (at >= script.size())
        return {};
    return script.substr(0, script.rfind('\n', start) + 1) + script.substr(at + 1);
}

class StatisticsOverlayTest : public ::testing::Test
{
protected:
    /// Starts on the project's media.
    void startWithMedia() { start(Workspace::mediaResources(), {}); }

    /// Starts on a private copy of the overlay (with its material and the
    /// project's font) that lacks the element `missing`.
    void startWithout(const std::string& missing)
    {
        const fs::path media = mediaDir();
        ASSERT_FALSE(media.empty());
        const std::string script = withoutElement(readFile(media / "DebugOverlay.overlay"), missing);
        ASSERT_FALSE(script.empty()) << "the overlay script defines no " << missing;
        start("[General]\nFileSystem=overlay\nFileSystem=" + (media / "fonts").string() + "\n",
              [&](const fs::path& dir) {
                  fs::create_directory(dir / "overlay");
                  fs::copy_file(media / "DebugOverlay.material", dir / "overlay" / "DebugOverlay.material");
                  fs::copy_file(media / "StatsPanel.png", dir / "overlay" / "StatsPanel.png");
                  std::ofstream(dir / "overlay" / "DebugOverlay.overlay") << script;
              });
        ASSERT_FALSE(overlays().hasOverlayElement(missing));
    }

    /// Starts with no resource location at all, so no overlay.
    void startWithoutOverlay() { start("", {}); }

    void start(const std::string& resources, const std::function<void(const fs::path&)>& prepare)
    {
        workspace = std::make_unique<Workspace>(resources);
        if (prepare)
            prepare(workspace->path());
        app = std::make_unique<TestApplication>();
        ASSERT_TRUE(app->start());
        listener = std::make_unique<CountingListener>(app->window, app->camera);
        keyboard = listener->useDoubles(factory).keyboard;
        app->root->addFrameListener(listener.get());
        statsWindow = std::make_unique<StatsWindow>();
    }

    void TearDown() override
    {
        if (listener)
        {
            app->root->removeFrameListener(listener.get());
            listener->window = app->window;
        }
        listener.reset();
        statsWindow.reset();
        app.reset();
        workspace.reset();
    }

    /// From now on the listener shows these statistics.
    void showStats(const RenderTarget::FrameStats& stats)
    {
        statsWindow->setStats(stats);
        listener->window = statsWindow.get();
    }

    static OverlayManager& overlays() { return OverlayManager::getSingleton(); }

    /// Gives every line that exists a caption that the listener never writes.
    void markCaptions()
    {
        for (const char* name : lineNames)
            if (overlays().hasOverlayElement(name))
                overlays().getOverlayElement(name)->setCaption(untouched);
    }

    /// The caption of every line; "(missing)" for a line that does not exist.
    Captions captions()
    {
        Captions result;
        for (size_t i = 0; i < LineCount; ++i)
            result[i] = overlays().hasOverlayElement(lineNames[i])
                            ? std::string(overlays().getOverlayElement(lineNames[i])->getCaption().asUTF8())
                            : "(missing)";
        return result;
    }

    bool frameEnded() { return listener->frameEnded(FrameEvent()); }

    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<TestApplication> app;
    FakeInputFactory factory;
    std::unique_ptr<CountingListener> listener;
    std::unique_ptr<StatsWindow> statsWindow;
    FakeKeyboard* keyboard = nullptr;
};

void expectCaptions(const Captions& actual, const Captions& expected)
{
    for (size_t i = 0; i < LineCount; ++i)
        EXPECT_EQ(actual[i], expected[i]) << lineNames[i];
}

TEST_F(StatisticsOverlayTest, EachLineShowsItsLabelAndValues)
{
    startWithMedia();
    ASSERT_NE(listener->statsOverlay, nullptr);
    struct Row
    {
        const char* what;
        RenderTarget::FrameStats stats;
        const char* status;
        Captions expected;
    };
    const Row rows[] = {
        {"a steady frame rate",
         makeStats(50, 12.5f, 60, 33.333332f, 16, 30, 750000, 7),
         "Saved: screenshot_1.png",
         {"Average FPS: 12.5", "Current FPS: 50 - 20.00ms", "Best FPS: 60 16 ms", "Worst FPS: 33.3333 30 ms",
          "Triangle Count: 750000", "Batch Count: 7", "Saved: screenshot_1.png"}},
        // The window's start values: nothing measured, nothing shown (no
        // "inf" from 1000 / 0, no best rate of 0 or worst of 999).
        {"nothing measured yet, empty status",
         makeStats(0, 0, 0, 999, 999999, 0, 0, 0),
         "",
         {"Average FPS: -", "Current FPS: -", "Best FPS: - -", "Worst FPS: - -", "Triangle Count: 0",
          "Batch Count: 0", ""}},
        // In the first second the frame times are measured, the rates not yet.
        {"frame times but no rate yet",
         makeStats(0, 0, 0, 999, 5, 230, 1200, 9),
         "",
         {"Average FPS: -", "Current FPS: -", "Best FPS: - 5 ms", "Worst FPS: - 230 ms", "Triangle Count: 1200",
          "Batch Count: 9", ""}},
        // Six significant digits, no fixed notation; the frame time divides in
        // double precision (in single precision 1000 / 2.56 gives 390.62); frame
        // times wider than 32 bits.
        {"six significant digits",
         makeStats(2.56f, 1234567.0f, 0.1f, 0.0001234f, 4294967296UL, 12, 123456789, 62500),
         "P: Vector3(0, 0, 500) O: Quaternion(1, 0, 0, 0)",
         {"Average FPS: 1.23457e+06", "Current FPS: 2.56 - 390.63ms", "Best FPS: 0.1 4294967296 ms",
          "Worst FPS: 0.0001234 12 ms", "Triangle Count: 123456789", "Batch Count: 62500",
          "P: Vector3(0, 0, 500) O: Quaternion(1, 0, 0, 0)"}},
        // A status that is not ASCII is read as UTF-8; exponents and -0.
        {"a status in UTF-8",
         makeStats(1e-7f, -0.0f, 100000, 999999.5f, 0, 4294967295UL, 0, 1),
         "Saved: \xc3\xbc\xe2\x82\xac_1.png",
         {"Average FPS: -0", "Current FPS: 1e-07 - 9999999883.14ms", "Best FPS: 100000 0 ms",
          "Worst FPS: 1e+06 4294967295 ms", "Triangle Count: 0", "Batch Count: 1",
          "Saved: \xc3\xbc\xe2\x82\xac_1.png"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        markCaptions();
        showStats(row.stats);
        listener->statusText = row.status;
        EXPECT_TRUE(frameEnded());
        expectCaptions(captions(), row.expected);
    }
    EXPECT_EQ(listener->refreshes, 5) << "frameEnded refreshes through the virtual operation";
}

TEST_F(StatisticsOverlayTest, RenderLoopRefreshesFromTheRealWindowEveryFrame)
{
    startWithMedia();
    // Before the first frame the window holds its start values, none of them a measurement.
    ASSERT_TRUE(frameEnded());
    const Captions start = captions();
    EXPECT_EQ(start[Current], "Current FPS: -");
    EXPECT_EQ(start[Best], "Best FPS: - -");
    EXPECT_EQ(start[Worst], "Worst FPS: - -");

    listener->statusText = "status";
    for (int frame = 1; frame <= 3; ++frame)
    {
        markCaptions();
        ASSERT_TRUE(app->root->renderOneFrame());
        EXPECT_EQ(listener->refreshes, frame + 1);

        // The window rates its frames once a second, so these first frames
        // have frame times but no rate yet.
        const RenderTarget::FrameStats& stats = app->window->getStatistics();
        ASSERT_EQ(stats.lastFPS, 0) << "a rate within the first second";
        const Captions shown = captions();
        EXPECT_EQ(shown[Average], "Average FPS: -");
        EXPECT_EQ(shown[Current], "Current FPS: -");
        EXPECT_EQ(shown[Best], "Best FPS: - " + std::to_string(stats.bestFrameTime) + " ms");
        EXPECT_EQ(shown[Worst], "Worst FPS: - " + std::to_string(stats.worstFrameTime) + " ms");
        EXPECT_EQ(shown[Triangles], "Triangle Count: " + std::to_string(stats.triangleCount));
        EXPECT_EQ(shown[Batches], "Batch Count: " + std::to_string(stats.batchCount));
        EXPECT_EQ(shown[Status], "status");
    }
    // The overlay itself is drawn, so the counts are those of a real frame.
    EXPECT_GT(app->window->getStatistics().triangleCount, 0u);
}

struct MissingLine
{
    const char* element;
    int linesWritten; // the lines before the missing one's place in the writing order, see below
};

void PrintTo(const MissingLine& row, std::ostream* out)
{
    *out << row.element;
}

// The four frame-rate lines are written only when all four are found, so
// losing any of them writes nothing; after those, each line is written in turn
// up to the missing one, and the lines after it keep their old text. A missing
// line is looked for again on every frame.
class MissingLineTest : public StatisticsOverlayTest, public ::testing::WithParamInterface<MissingLine>
{
};

TEST_P(MissingLineTest, WritesOnlyTheLinesBeforeTheFailedLookup)
{
    const MissingLine& param = GetParam();
    startWithout(param.element);
    ASSERT_NE(listener->statsOverlay, nullptr);
    markCaptions();
    showStats(makeStats(50, 40, 60, 30, 16, 33, 1200, 9));
    listener->statusText = "Saved: screenshot_1.png";
    const Captions written = {"Average FPS: 40",        "Current FPS: 50 - 20.00ms", "Best FPS: 60 16 ms",
                              "Worst FPS: 30 33 ms",    "Triangle Count: 1200",      "Batch Count: 9",
                              "Saved: screenshot_1.png"};
    Captions expected;
    for (size_t i = 0; i < LineCount; ++i)
        expected[i] = int(i) < param.linesWritten ? written[i] : untouched;
    for (size_t i = 0; i < LineCount; ++i)
        if (lineNames[i] == std::string(param.element))
            expected[i] = "(missing)";

    // Every frame tries again and fails the same way, without ending the loop.
    for (int frame = 0; frame < 2; ++frame)
    {
        EXPECT_TRUE(frameEnded());
        expectCaptions(captions(), expected);
    }
    listener->window = app->window;
    EXPECT_TRUE(app->root->renderOneFrame());

    // A line made later is found on the next frame, and the writing goes on past it.
    overlays().createOverlayElement("TextArea", param.element);
    showStats(makeStats(50, 40, 60, 30, 16, 33, 1200, 9));
    EXPECT_TRUE(frameEnded());
    expectCaptions(captions(), written);
}

INSTANTIATE_TEST_SUITE_P(Overlay, MissingLineTest,
                         ::testing::Values(MissingLine{"Core/CurrFps", 0}, MissingLine{"Core/WorstFps", 0},
                                           MissingLine{"Core/NumTris", 4}, MissingLine{"Core/NumBatches", 5},
                                           MissingLine{"Core/DebugText", 6}),
                         [](const ::testing::TestParamInfo<MissingLine>& row) {
                             return "Without" + std::string(row.param.element).substr(5);
                         });

TEST_F(StatisticsOverlayTest, WithoutAnOverlayFrameRunsOnAndFOnlyFlipsTheFlag)
{
    startWithoutOverlay();
    EXPECT_EQ(listener->statsOverlay, nullptr);
    for (const char* name : lineNames)
        ASSERT_FALSE(overlays().hasOverlayElement(name)) << name;

    keyboard->hold({OIS::KC_F});
    ASSERT_TRUE(app->root->renderOneFrame());
    EXPECT_FALSE(listener->statsVisible);
    keyboard->hold({});
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(app->root->renderOneFrame());
    listener->toggleDelay = 0;
    keyboard->hold({OIS::KC_F});
    ASSERT_TRUE(app->root->renderOneFrame());
    EXPECT_TRUE(listener->statsVisible);

    EXPECT_EQ(listener->statsVisibleCalls, (std::vector<bool>{false, true}));
    EXPECT_EQ(listener->refreshes, 5);
    showStats(makeStats(50, 40, 60, 30, 16, 33, 1200, 9));
    EXPECT_TRUE(frameEnded());
}

TEST_F(StatisticsOverlayTest, HiddenOverlayKeepsCurrentCaptions)
{
    startWithMedia();
    Overlay* overlay = listener->statsOverlay;
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(overlay->isVisible());

    // F hides the overlay in the frame that shows these statistics.
    showStats(makeStats(50, 40, 60, 30, 16, 33, 1200, 9));
    keyboard->hold({OIS::KC_F});
    ASSERT_TRUE(app->root->renderOneFrame());
    keyboard->hold({});
    ASSERT_FALSE(overlay->isVisible());
    EXPECT_EQ(captions()[Current], "Current FPS: 50 - 20.00ms");

    // Hidden, the captions still follow the statistics and the status text.
    showStats(makeStats(25, 20, 30, 10, 33, 100, 2400, 18));
    listener->statusText = "Saved: screenshot_1.png";
    ASSERT_TRUE(app->root->renderOneFrame());
    ASSERT_FALSE(overlay->isVisible());
    expectCaptions(captions(), {"Average FPS: 20", "Current FPS: 25 - 40.00ms", "Best FPS: 30 33 ms",
                                "Worst FPS: 10 100 ms", "Triangle Count: 2400", "Batch Count: 18",
                                "Saved: screenshot_1.png"});

    // Shown again, it has the values of the frame that shows it.
    showStats(makeStats(40, 30, 60, 10, 16, 100, 3600, 27));
    listener->toggleDelay = 0;
    keyboard->hold({OIS::KC_F});
    ASSERT_TRUE(app->root->renderOneFrame());
    ASSERT_TRUE(overlay->isVisible());
    expectCaptions(captions(), {"Average FPS: 30", "Current FPS: 40 - 25.00ms", "Best FPS: 60 16 ms",
                                "Worst FPS: 10 100 ms", "Triangle Count: 3600", "Batch Count: 27",
                                "Saved: screenshot_1.png"});
}

// The numbers of the captions and of the camera line, written into a fixed
// buffer, read exactly as the engine's string converter writes them (an ostream
// at precision 6), and the frame time as printf's "%.2f".
TEST(CaptionText, WritesNumbersAsTheEngineConverterDoes)
{
    using limits = std::numeric_limits<float>;
    const float reals[] = {0.0f, -0.0f, 1.0f, 0.1f, 33.333332f, 1e-7f, 1.5e-5f, 0.0001f, 100000.0f, 999999.0f,
                           999999.5f, 1234567.0f, 123456.7f, -3.25f, -1823.54f, 1e10f, limits::max(),
                           limits::min(), limits::denorm_min(), limits::infinity(), -limits::infinity(),
                           limits::quiet_NaN(), -limits::quiet_NaN()};
    for (float value : reals)
    {
        CaptionText text;
        text.real(value);
        EXPECT_EQ(std::string(text.data(), text.size()), StringConverter::toString(value)) << value;
    }

    const unsigned long counts[] = {0, 7, 999999, 4294967296UL, std::numeric_limits<unsigned long>::max()};
    for (unsigned long value : counts)
    {
        CaptionText text;
        text.count(value);
        EXPECT_EQ(std::string(text.data(), text.size()), StringConverter::toString(value)) << value;
    }

    // 1000 / the rate in double precision, as the current line divides it;
    // the smallest rate gives a quotient of 48 digits.
    const float rates[] = {50.0f, 2.56f, 0.333333f, 1e-7f, limits::denorm_min()};
    for (float rate : rates)
    {
        CaptionText text;
        text.fixed(1000.0 / double(rate), 2);
        char expected[96];
        std::snprintf(expected, sizeof expected, "%.2f", 1000.0 / double(rate));
        EXPECT_EQ(std::string(text.data(), text.size()), expected) << rate;
    }

    const float nan = limits::quiet_NaN();
    const Vector3 vectors[] = {Vector3(1.5f, -2, 500), Vector3(-1823.54f, 1e-7f, 1234567),
                               Vector3(-0.0f, nan, limits::infinity())};
    for (const Vector3& value : vectors)
    {
        CaptionText text;
        text.vector(value);
        EXPECT_EQ(std::string(text.data(), text.size()), StringConverter::toString(value));
    }
    const Quaternion quaternions[] = {Quaternion(Degree(90), Vector3::UNIT_Y), Quaternion::IDENTITY,
                                      Quaternion(-0.122413f, -0.050705f, -0.915734f, -0.379309f),
                                      Quaternion(nan, 0, -0.0f, 1e-7f)};
    for (const Quaternion& value : quaternions)
    {
        CaptionText text;
        text.quaternion(value);
        EXPECT_EQ(std::string(text.data(), text.size()), StringConverter::toString(value));
    }
}

TEST(CaptionText, LeavesOffWhatDoesNotFit)
{
    CaptionText text;
    for (std::size_t i = 0; i < CaptionText::capacity - 3; ++i)
        text.text("x");
    text.real(1234567.0f); // "1.23457e+06" has no room left
    EXPECT_EQ(text.size(), CaptionText::capacity - 3);
    text.count(123).text("more");
    EXPECT_EQ(std::string(text.data() + text.size() - 3, 3), "123");
    EXPECT_EQ(text.size(), CaptionText::capacity);
}

// Frame after frame of figures that change, in length too, between measured
// and unmeasured, and a camera line that follows a moving camera: once the
// lines are found, neither the refresh nor the camera line allocates.
TEST_F(StatisticsOverlayTest, ChangingFiguresAndCameraLineAllocateNothing)
{
    if (!alloc_count::active())
        GTEST_SKIP() << "allocations are not counted in this build";
    startWithMedia();
    showStats(makeStats(0, 0, 0, 999, 999999, 0, 0, 0));
    listener->toggleDelay = 0;
    keyboard->hold({OIS::KC_P}); // the camera details on
    ASSERT_TRUE(listener->handleKeyboard(FrameEvent()));
    keyboard->hold({});
    ASSERT_TRUE(frameEnded());

    RenderTarget::FrameStats stats{};
    std::uint64_t allocations = 0;
    for (int frame = 0; frame < 300; ++frame)
    {
        const float f = float(frame);
        stats = frame % 50 == 0 ? makeStats(0, 0, 0, 999, 999999, 0, 0, 0)
                                : makeStats(1 + f * f * 37.3f, f / 7, f * 1000, 1 / (f + 1), unsigned(frame),
                                            unsigned(frame) * 100000UL, size_t(frame) * 33333333u, size_t(frame));
        statsWindow->setStats(stats);
        ALLOW_DEPRECATED_BEGIN
        app->camera->setPosition(Vector3(f * 1e-3f, -f * 1234.5f, f * f * 1e3f));
        app->camera->setOrientation(Quaternion(Degree(f * 7), Vector3(1, f, 2).normalisedCopy()));
        ALLOW_DEPRECATED_END

        const std::uint64_t before = alloc_count::thisThread();
        ASSERT_TRUE(listener->handleKeyboard(FrameEvent()));
        listener->refreshStats();
        allocations += alloc_count::thisThread() - before;
    }
    EXPECT_EQ(allocations, 0u) << "in 300 frames";

    // What the last frame wrote, as the converter writes it.
    const auto real = [](float value) { return StringConverter::toString(value); };
    char frameTime[64];
    std::snprintf(frameTime, sizeof frameTime, " - %.2fms", 1000.0 / double(stats.lastFPS));
    expectCaptions(captions(),
                   {"Average FPS: " + real(stats.avgFPS), "Current FPS: " + real(stats.lastFPS) + frameTime,
                    "Best FPS: " + real(stats.bestFPS) + " " + std::to_string(stats.bestFrameTime) + " ms",
                    "Worst FPS: " + real(stats.worstFPS) + " " + std::to_string(stats.worstFrameTime) + " ms",
                    "Triangle Count: " + std::to_string(stats.triangleCount),
                    "Batch Count: " + std::to_string(stats.batchCount),
                    "P: " + StringConverter::toString(app->camera->getDerivedPosition()) +
                        " O: " + StringConverter::toString(app->camera->getDerivedOrientation())});
}

}  // namespace
