// The worker pool that shares out the field's loops: every item of a loop is
// handed out exactly once, in pieces no larger than asked, on loop after loop,
// with loops following each other at once, and a loop of many pieces
// really runs on more than one thread. A thread that cannot be started leaves
// a smaller pool; an exception in a piece reaches the caller after the loop.

#include "LogRecorder.h"
#include "WorkerPool.h"

#include <OgreLogManager.h>

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

using vantrel::parallelscene::WorkerPool;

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

TEST(WorkerPool, AThreadThatCannotBeStartedLeavesASmallerPoolAndSaysSo)
{
    Ogre::LogManager logs;
    logs.createLog("pool.log", true, false, true);
    testing_support::LogRecorder recorder;
    logs.getDefaultLog()->addListener(&recorder);

    // The fourth worker of seven fails to start: as std::thread fails, or by
    // whatever a starter of the caller's throws.
    struct Case
    {
        const char* name;
        std::function<void()> fail;
        const char* reason; // in the log line
    };
    const Case cases[] = {
        {"std::system_error",
         [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
         "Resource temporarily unavailable"},
        {"an int", [] { throw 7; }, "not a standard exception"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        recorder.messages.clear();
        int started = 0;
        WorkerPool pool(8, [&](std::function<void()> body) {
            if (++started == 4)
                c.fail();
            return std::thread(std::move(body));
        });
        EXPECT_EQ(pool.threads(), 4u);
        Coverage coverage(5000);
        pool.forEach(5000, 16, coverage);
        EXPECT_EQ(coverage.notOnce(), 0u);

        EXPECT_TRUE(recorder.heard(std::string("thread 5 of 8 could not be started (") + c.reason + ")"))
            << "no line in the log";
    }
    logs.getDefaultLog()->removeListener(&recorder);
}

// A piece that throws, on the caller or on a worker: every other piece still
// runs before the loop returns, the first exception reaches the caller, and
// the pool goes on with the next loop.
TEST(WorkerPool, AnExceptionInAPieceReachesTheCallerAfterEveryPieceIsDone)
{
    const std::thread::id caller = std::this_thread::get_id();
    const struct
    {
        const char* where;
        unsigned threads;
        bool onCaller;
    } cases[] = {
        {"on the caller, with workers", 4, true},
        {"on a worker", 4, false},
        {"on the caller, without workers", 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        WorkerPool pool(c.threads);
        Coverage coverage(64);
        std::atomic<bool> thrown{false};
        auto body = [&](size_t begin, size_t end) {
            // Slow pieces, so that the workers take some of them.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            coverage(begin, end);
            if ((std::this_thread::get_id() == caller) == c.onCaller && !thrown.exchange(true))
                throw std::runtime_error("piece failed");
        };
        try
        {
            pool.forEach(64, 1, body);
            ADD_FAILURE() << "the loop returned without the exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "piece failed");
        }
        EXPECT_TRUE(thrown.load()) << "no piece ran there";
        EXPECT_EQ(coverage.notOnce(), 0u);

        Coverage next(1000);
        pool.forEach(1000, 8, next);
        EXPECT_EQ(next.notOnce(), 0u);
    }
}

// The CPU quota, read from a cgroup tree laid out as the kernel lays it out.
TEST(WorkerPool, TheCpuQuotaIsTheSmallestOnTheWayUpRoundedUp)
{
    namespace fs = std::filesystem;
    const fs::path top = fs::temp_directory_path() / ("pool-cgroup-" + std::to_string(::getpid()));
    auto write = [&](const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    };
    const struct
    {
        const char* what;
        std::string cgroupFile;
        std::vector<std::pair<std::string, std::string>> files;
        unsigned cores;
    } cases[] = {
        {"v2, no limit", "0::/app", {{"app/cpu.max", "max 100000"}}, 0},
        {"v2, two and a half cores", "0::/app", {{"app/cpu.max", "250000 100000"}}, 3},
        {"v2, the parent's limit is smaller", "0::/a/b",
         {{"a/b/cpu.max", "800000 100000"}, {"a/cpu.max", "200000 100000"}}, 2},
        {"v2, no cpu.max at all", "0::/app", {}, 0},
        {"v1, no limit", "4:cpu,cpuacct:/job\n3:memory:/job",
         {{"cpu,cpuacct/job/cpu.cfs_quota_us", "-1"}, {"cpu,cpuacct/job/cpu.cfs_period_us", "100000"}}, 0},
        {"v1, one and a half cores", "3:memory:/job\n4:cpu,cpuacct:/job",
         {{"cpu,cpuacct/job/cpu.cfs_quota_us", "150000"}, {"cpu,cpuacct/job/cpu.cfs_period_us", "100000"}}, 2},
        {"v1, a quota under one core", "4:cpu:/", {{"cpu/cpu.cfs_quota_us", "20000"}, {"cpu/cpu.cfs_period_us", "100000"}}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(top);
        write(top / "self-cgroup", c.cgroupFile);
        for (const auto& file : c.files)
            write(top / "fs" / file.first, file.second);
        EXPECT_EQ(WorkerPool::cpuQuota((top / "self-cgroup").string(), (top / "fs").string()), c.cores);
    }
    fs::remove_all(top);
}
