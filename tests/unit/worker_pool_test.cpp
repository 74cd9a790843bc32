// The worker pool that shares out the field's loops: every item of a loop is
// handed out exactly once, in pieces no larger than asked, on loop after loop,
// with loops following each other at once, and a loop of many pieces
// really runs on more than one thread.

#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using parallelscene::WorkerPool;

namespace
{

struct Coverage
{
    explicit Coverage(size_t count) : visits(count) {}
    std::vector<std::atomic<int>> visits;
    std::atomic<size_t> biggestPiece{0};
    std::atomic<bool> outOfRange{false};

    void operator()(size_t begin, size_t end)
    {
        if (begin >= end || end > visits.size())
            outOfRange = true;
        size_t piece = end - begin, seen = biggestPiece.load();
        while (piece > seen && !biggestPiece.compare_exchange_weak(seen, piece))
        {
        }
        for (size_t i = begin; i < end && i < visits.size(); ++i)
            ++visits[i];
    }

    size_t notOnce() const
    {
        size_t wrong = 0;
        for (const auto& v : visits)
            wrong += v.load() != 1;
        return wrong;
    }
};

} // namespace

TEST(WorkerPool, EveryItemIsHandedOutOnceInPiecesNoLargerThanTheGrain)
{
    const unsigned threadCounts[] = {1, 2, 4, 15};
    const struct
    {
        size_t count, grain;
    } loops[] = {{0, 64}, {1, 64}, {63, 64}, {64, 64}, {65, 64}, {10007, 64}, {10007, 1}, {500, 0}};
    for (unsigned threads : threadCounts)
    {
        WorkerPool pool(threads);
        ASSERT_EQ(pool.threads(), threads);
        for (const auto& loop : loops)
        {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(loop.count) + " items, grain " +
                         std::to_string(loop.grain));
            Coverage coverage(loop.count);
            pool.forEach(loop.count, loop.grain, coverage);
            EXPECT_EQ(coverage.notOnce(), 0u);
            EXPECT_FALSE(coverage.outOfRange);
            EXPECT_LE(coverage.biggestPiece.load(), std::max<size_t>(loop.grain, 1));
        }
    }
}

// Loops that follow each other at once, each with data of its own on the
// caller's stack: a worker that wakes late must take nothing of a loop that
// has ended, and nothing of the next one with the old one's data.
TEST(WorkerPool, LoopAfterLoopEveryPieceRunsOnceWithItsOwnLoopsData)
{
    WorkerPool pool(6);
    long wrongLoop = 0, total = 0;
    for (int loop = 0; loop < 3000; ++loop)
    {
        std::atomic<long> items{0}, foreign{0};
        const int mine = loop;
        auto add = [&, mine](size_t begin, size_t end) {
            items += static_cast<long>(end - begin);
            if (mine != loop)
                ++foreign;
        };
        pool.forEach(100 + size_t(loop % 7), 10, add);
        total += items.load() - long(100 + loop % 7);
        wrongLoop += foreign.load();
    }
    EXPECT_EQ(total, 0);
    EXPECT_EQ(wrongLoop, 0);
}

TEST(WorkerPool, ALoopOfManyPiecesRunsOnSeveralThreadsAndAPoolOfOneOnTheCallerOnly)
{
    std::mutex mutex;
    std::set<std::thread::id> seen;
    std::atomic<int> done{0};
    auto slow = [&](size_t, size_t) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            seen.insert(std::this_thread::get_id());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++done;
    };

    WorkerPool pool(4);
    pool.forEach(32, 1, slow);
    EXPECT_GE(seen.size(), 2u);
    // The pieces that workers still held when the caller ran out of pieces
    // are done too when the loop returns.
    EXPECT_EQ(done.load(), 32);

    seen.clear();
    pool.setThreads(1);
    pool.forEach(32, 1, slow);
    EXPECT_EQ(seen, std::set<std::thread::id>{std::this_thread::get_id()});

}

TEST(WorkerPool, OnePerCoreMeansTheCoresTheProcessMayRunOn)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 3)
        GTEST_SKIP() << "needs a machine of at least three cores";
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &all))
        {
            CPU_SET(cpu, &two);
            ++taken;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    WorkerPool confined(0);
    const unsigned threads = confined.threads();
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(threads, 2u);
    EXPECT_EQ(WorkerPool(0).threads(), unsigned(CPU_COUNT(&all)));
}
