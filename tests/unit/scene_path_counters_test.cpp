// The demo's default run takes the threaded scene path's fast ways, as the
// path's own counters report them: the cubes turned by the shared-out pass,
// the root's children updated on all threads the short way, the view tested
// in the update and its answers used by the search, the turn's plan made once.
// The spin pass and the update of the full field allocate nothing. The turned
// cubes' entities are put in huge pages where the system gives them. And where
// the start-up comparison with the engine finds a difference, the demo runs on
// the engine's generic scene manager and says so once.

#include "AllocationCount.h"
#include "EngineThreads.h"
#include "FrameEvents.h"
#include "LogRecorder.h"
#include "ParallelSceneManager.h"
#include "VantrelApp.h"
#include "VantrelLister.h"
#include "Workspace.h"

#include <Ogre.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

using namespace Ogre;
using vantrel::parallelscene::ParallelSceneManager;
using vantrel::parallelscene::PathCounters;
using vantrel::parallelscene::WorkerPool;
using testing_support::Workspace;

namespace
{

// The demo as it builds itself by default: one thread per core (four where
// the process may use one core only, so that the threaded path is the one
// looked at).
class DefaultApp : public VantrelApp
{
public:
    explicit DefaultApp(int field = defaultFieldSize, unsigned threadCount = WorkerPool::coresAvailable() > 1 ? 0 : 4)
        : VantrelApp(field, threadCount)
    {
    }
    using VantrelApp::camera;
    using VantrelApp::cubeEntities;
    using VantrelApp::prepare;
    using VantrelApp::root;
    using VantrelApp::sceneManager;

    VantrelLister& lister() { return dynamic_cast<VantrelLister&>(*frameListener); }
    ParallelSceneManager* parallel() { return dynamic_cast<ParallelSceneManager*>(sceneManager); }

protected:
    bool openRenderWindow() override
    {
        testing_support::startNoEngineWorkers(*root);
        return VantrelApp::openRenderWindow();
    }
};

constexpr std::uint64_t cubes = 62500;

// The demo prepared as it builds itself by default, on the threaded manager.
class PreparedDemo : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.prepare());
        scene = app.parallel();
        ASSERT_NE(scene, nullptr);
    }

    Workspace workspace;
    DefaultApp app;
    ParallelSceneManager* scene = nullptr;
};
using SceneHugePages = PreparedDemo;
using SceneAllocations = PreparedDemo;

} // namespace

TEST(ScenePathCounters, TheDemosDefaultFramesTakeTheFastWays)
{
    Workspace workspace;
    DefaultApp app;
    ASSERT_TRUE(app.prepare());
    ParallelSceneManager* scene = app.parallel();
    ASSERT_NE(scene, nullptr) << "the demo fell back to the engine's scene manager";
    ASSERT_GT(scene->threads(), 1u);
    ASSERT_EQ(app.cubeEntities.size(), cubes);

    // Real frames of the render loop: the listener's turn, the update, the
    // search and the drawing.
    ASSERT_TRUE(app.root->renderOneFrame(0.01f));
    scene->resetCounters();
    const std::uint64_t frames = 20;
    for (std::uint64_t frame = 0; frame < frames; ++frame)
        ASSERT_TRUE(app.root->renderOneFrame(0.01f));
    const PathCounters spinning = scene->counters();

    // The turn: every cube by the shared-out pass, each needUpdate the short
    // way, the plan of the array made once, before these frames.
    EXPECT_EQ(spinning.cubesTurnedShared, frames * cubes);
    EXPECT_EQ(spinning.shortNeedUpdates, frames * cubes);
    EXPECT_EQ(spinning.cubesRolled, 0u);
    EXPECT_EQ(spinning.turnPlansMade, 0u);
    // The update: every child in the shared-out loop, the short way, some
    // pieces on the workers; none in the engine's order on this thread, and
    // never the engine's own serial code.
    EXPECT_EQ(spinning.childrenUpdatedShared, frames * cubes);
    EXPECT_EQ(spinning.shortNodeUpdates, frames * cubes);
    EXPECT_EQ(spinning.childrenUpdatedInOrder, 0u);
    EXPECT_EQ(spinning.enginesUpdates, 0u);
    EXPECT_GT(spinning.piecesOnWorkers, 0u) << "no worker thread took a piece of the update in " << frames << " frames";
    // The view tested in the update, and the search using those answers.
    EXPECT_EQ(spinning.viewTestsInUpdate, frames * cubes);
    EXPECT_EQ(spinning.searchesShared, frames);
    EXPECT_EQ(spinning.searchesReusingAnswers, frames);

    // Still frames (the update and the search of the render loop, without
    // the turn): the update skipped, the search's answers used again.
    scene->resetCounters();
    for (int frame = 0; frame < 3; ++frame)
    {
        scene->_updateSceneGraph(app.camera);
        VisibleObjectsBoundsInfo bounds;
        scene->_findVisibleObjects(app.camera, &bounds, false);
        scene->getRenderQueue()->clear();
    }
    const PathCounters still = scene->counters();
    EXPECT_EQ(still.stillUpdatesSkipped, 3u);
    EXPECT_EQ(still.childrenUpdatedShared, 0u);
    EXPECT_EQ(still.searchesReusingAnswers, 3u);
}

#if defined(__linux__)
namespace
{
// Whether this kernel puts a range in huge pages when asked (Linux 6.1 on,
// huge pages not switched off): tried on a mapping of our own.
bool kernelCollapsesRanges()
{
#ifndef MADV_COLLAPSE
    constexpr int MADV_COLLAPSE = 25;
#endif
    const std::size_t huge = std::size_t(2) << 20;
    void* mapped = mmap(nullptr, 2 * huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    char* page = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(mapped) + huge - 1) & ~(huge - 1));
    for (std::size_t at = 0; at < huge; at += 4096)
        page[at] = 1;
    const bool collapsed = madvise(page, huge, MADV_COLLAPSE) == 0;
    munmap(mapped, 2 * huge);
    return collapsed;
}

// What the kernel says of the mapping that holds `address`: its anonymous
// memory in huge pages, in KiB.
std::uint64_t hugePageKiBAround(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(maps, line);)
    {
        std::uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> begin >> dash >> end && dash == '-')
            inside = begin <= at && at < end;
        else if (inside && line.rfind("AnonHugePages:", 0) == 0)
            return std::stoull(line.substr(14));
    }
    return 0;
}
}

TEST_F(SceneHugePages, TheTurnedFieldsEntitiesLieInHugePages)
{
    if (!kernelCollapsesRanges())
        GTEST_SKIP() << "this kernel does not put a range in huge pages when asked";
    EXPECT_EQ(scene->entityBytesInHugePages(), 0u) << "before the first turn";
    ASSERT_TRUE(app.root->renderOneFrame(0.01f));
    scene->waitForHugePages();
    // Most of the entities' memory (the heap around them holds their
    // sub-entities and other memory of the engine's too), and the kernel's
    // own account of the mapping of an entity in the field's middle.
    EXPECT_GE(scene->entityBytesInHugePages(), cubes * sizeof(Entity) / 2);
    EXPECT_GE(hugePageKiBAround(app.cubeEntities[cubes / 2]), 2048u);
    // Asked once, with the turn's plan: later frames ask nothing more.
    const std::size_t once = scene->entityBytesInHugePages();
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(app.root->renderOneFrame(0.01f));
    scene->waitForHugePages();
    EXPECT_EQ(scene->entityBytesInHugePages(), once);
    EXPECT_EQ(scene->counters().turnPlansMade, 1u);
}
#endif

TEST_F(SceneAllocations, TheSpinPassAndTheUpdateOfTheFullFieldAllocateNothing)
{
    if (!alloc_count::active())
        GTEST_SKIP() << "allocations are not counted in this build";
    ASSERT_TRUE(app.root->renderOneFrame(0.01f)); // the plan, the loops' arrays

    std::uint64_t spin = 0, update = 0;
    for (int frame = 0; frame < 10; ++frame)
    {
        // Counted on every thread: the workers take part in both.
        std::uint64_t before = alloc_count::total();
        ASSERT_TRUE(app.lister().frameStarted(frameOf(0.01f)));
        spin += alloc_count::total() - before;
        before = alloc_count::total();
        scene->getRootSceneNode()->_update(true, false);
        update += alloc_count::total() - before;
    }
    EXPECT_EQ(spin, 0u) << "in 10 spin passes";
    EXPECT_EQ(update, 0u) << "in 10 updates of the turned field";
    EXPECT_EQ(scene->counters().cubesTurnedShared, 10 * cubes + cubes) << "the threaded pass was not what was measured";
}

// A comparison with the engine that finds a difference: the engine's generic
// scene manager, the cubes turned with Node::roll, and one message in the log
// and on standard error.
TEST(SceneSelfCheck, ADifferenceFromTheEngineFallsBackToItsSceneManagerAndSaysSoOnce)
{
    Workspace workspace;
    const std::string says = "The threaded scene path does not give this engine's results (cube 7: orientation)";
    const auto times = [&](const std::string& text) {
        size_t found = 0;
        for (size_t at = text.find(says); at != std::string::npos; at = text.find(says, at + 1))
            ++found;
        return found;
    };
    {
        DefaultApp app;
        ParallelSceneManager::spoilSelfCheck(true);
        testing::internal::CaptureStderr();
        const bool prepared = app.prepare();
        const std::string err = testing::internal::GetCapturedStderr();
        ParallelSceneManager::spoilSelfCheck(false);
        ASSERT_TRUE(prepared);
        EXPECT_EQ(times(err), 1u) << "standard error: " << err;

        EXPECT_EQ(app.sceneManager->getTypeName(), DefaultSceneManagerFactory::FACTORY_TYPE_NAME);
        EXPECT_EQ(app.sceneManager->getName(), "ExampleSMInstance");

        // The cubes still turn, as Node::roll turns them, and are drawn.
        ASSERT_TRUE(app.root->renderOneFrame(0.25f));
        const Quaternion turned = Quaternion(Radian(0.25f), Vector3::UNIT_Z);
        size_t wrong = 0;
        for (Entity* cube : app.cubeEntities)
            wrong += !(cube->getParentSceneNode()->getOrientation() == turned);
        EXPECT_EQ(wrong, 0u);
    }
    const std::string log = workspace.read("Ogre.log");
    EXPECT_EQ(times(log), 1u) << "the log says it " << times(log) << " times";
}

// Without the spoiling hook the comparison finds the threaded path right, on
// any number of threads the demo may be given.
TEST(SceneSelfCheck, TheThreadedPathPassesTheComparisonOnItsOwn)
{
    for (unsigned threads : {2u, 5u})
    {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        Workspace workspace;
        DefaultApp app(10, threads);
        ASSERT_TRUE(app.prepare());
        EXPECT_EQ(app.sceneManager->getTypeName(), ParallelSceneManager::typeName);
        EXPECT_EQ(workspace.read("Ogre.log").find("does not give this engine's results"), std::string::npos);
    }
}
