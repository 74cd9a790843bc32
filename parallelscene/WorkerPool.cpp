#include "WorkerPool.h"

#include <algorithm>
#include <chrono>

namespace parallelscene
{

namespace
{
inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
}

WorkerPool::WorkerPool(unsigned threads)
{
    start(threads);
}

WorkerPool::~WorkerPool()
{
    stop();
}

void WorkerPool::setThreads(unsigned threads)
{
    stop();
    start(threads);
}

void WorkerPool::start(unsigned threads)
{
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    stopping.store(false);
    workers.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i)
        workers.emplace_back([this] { work(); });
}

void WorkerPool::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping.store(true);
    }
    wake.notify_all();
    for (std::thread& worker : workers)
        worker.join();
    workers.clear();
}

void WorkerPool::run(std::size_t count, std::size_t grain, Piece piece, void* data)
{
    grain = std::max<std::size_t>(grain, 1);
    if (workers.empty() || count <= grain)
    {
        for (std::size_t begin = 0; begin < count; begin += grain)
            piece(data, begin, std::min(begin + grain, count));
        return;
    }
    bool anyAsleep = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        loopPiece = piece;
        loopData = data;
        loopCount = count;
        loopGrain = grain;
        next.store(0, std::memory_order_relaxed);
        busy = static_cast<unsigned>(workers.size());
        generation.fetch_add(1, std::memory_order_release);
        anyAsleep = sleepers > 0;
    }
    if (anyAsleep)
        wake.notify_all();
    takePieces();
    // The caller has run out of pieces; the workers finish the ones they hold.
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [this] { return busy == 0; });
}

void WorkerPool::takePieces()
{
    for (;;)
    {
        const std::size_t begin = next.fetch_add(loopGrain, std::memory_order_relaxed);
        if (begin >= loopCount)
            return;
        loopPiece(loopData, begin, std::min(begin + loopGrain, loopCount));
    }
}

bool WorkerPool::watchForLoop(unsigned long seen) const
{
    const unsigned window = awakeWindowUs.load(std::memory_order_relaxed);
    if (window == 0)
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(window);
    for (;;)
    {
        for (int i = 0; i < 64; ++i)
        {
            if (generation.load(std::memory_order_acquire) != seen || stopping.load(std::memory_order_relaxed))
                return true;
            pause();
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
}

void WorkerPool::work()
{
    unsigned long seen = 0;
    for (;;)
    {
        if (!watchForLoop(seen))
        {
            std::unique_lock<std::mutex> lock(mutex);
            ++sleepers;
            wake.wait(lock, [&] { return stopping.load() || generation.load(std::memory_order_relaxed) != seen; });
            --sleepers;
        }
        if (stopping.load())
            return;
        // Every worker takes part in every loop (the caller waits for all of
        // them), so the next loop cannot begin before this one is counted.
        seen = generation.load(std::memory_order_acquire);
        takePieces();
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            last = --busy == 0;
        }
        if (last)
            finished.notify_one();
    }
}

}
