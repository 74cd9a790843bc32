#include "WorkerPool.h"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

namespace parallelscene
{

namespace
{
// Items of a loop fit the lower half of the ticket, with room for one more piece.
constexpr std::size_t largestShared = std::size_t(1) << 31;
}

// Fewer than the machine's cores when the process is confined to some of
// them (a container, taskset), and then more threads would only wait for
// each other.
unsigned WorkerPool::coresAvailable()
{
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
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
        threads = coresAvailable();
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = false;
    }
    workers.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i)
        workers.emplace_back([this] { work(); });
}

void WorkerPool::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& worker : workers)
        worker.join();
    workers.clear();
}

void WorkerPool::run(std::size_t count, std::size_t grain, Piece piece, void* data)
{
    grain = std::min(std::max<std::size_t>(grain, 1), largestShared);
    if (workers.empty() || count <= grain || count >= largestShared)
    {
        for (std::size_t begin = 0; begin < count; begin += grain)
            piece(data, begin, std::min(begin + grain, count));
        return;
    }
    Loop loop;
    bool anyAsleep = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        present.number += 1;
        present.piece = piece;
        present.data = data;
        present.count = count;
        present.grain = grain;
        loop = present;
        piecesLeft.store((count + grain - 1) / grain, std::memory_order_relaxed);
        ticket.store(std::uint64_t(loop.number) << 32, std::memory_order_release);
        anyAsleep = sleepers > 0;
    }
    if (anyAsleep)
        wake.notify_all();
    takePieces(loop);
    // Out of pieces: what is left are pieces that workers hold.
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [this] { return piecesLeft.load(std::memory_order_acquire) == 0; });
}

void WorkerPool::takePieces(const Loop& loop)
{
    for (;;)
    {
        std::uint64_t t = ticket.load(std::memory_order_acquire);
        std::size_t begin = 0;
        for (;;)
        {
            if (std::uint32_t(t >> 32) != loop.number)
                return; // that loop is over; another has begun
            begin = static_cast<std::size_t>(t & 0xffffffffu);
            if (begin >= loop.count)
                return;
            if (ticket.compare_exchange_weak(t, t + loop.grain, std::memory_order_acq_rel))
                break;
        }
        loop.piece(loop.data, begin, std::min(begin + loop.grain, loop.count));
        if (piecesLeft.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished.notify_one();
        }
    }
}

void WorkerPool::work()
{
    std::uint32_t seen = 0;
    for (;;)
    {
        Loop loop;
        {
            std::unique_lock<std::mutex> lock(mutex);
            ++sleepers;
            wake.wait(lock, [&] { return stopping || present.number != seen; });
            --sleepers;
            if (stopping)
                return;
            loop = present;
        }
        seen = loop.number;
        takePieces(loop);
    }
}

}
