#include "WorkerPool.h"

#include <OgreLogManager.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace vantrel::parallelscene
{

namespace
{
// Items of a loop fit the lower half of the ticket, with room for one more piece.
constexpr std::size_t largestShared = std::size_t(1) << 31;
}

namespace
{
// Cores of a quota of `quota` microseconds in every `period`, rounded up; 0
// for none ("max", -1) or what cannot be read.
unsigned coresOfQuota(double quota, double period)
{
    if (!(quota > 0) || !(period > 0))
        return 0;
    return static_cast<unsigned>(std::max(1.0, std::ceil(quota / period)));
}

unsigned smallerQuota(unsigned a, unsigned b)
{
    return a == 0 ? b : b == 0 ? a : std::min(a, b);
}

std::string firstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}
}

unsigned WorkerPool::cpuQuota(const std::string& procCgroup, const std::string& cgroupRoot)
{
    // Each line: hierarchy id, controllers, the cgroup's path. v2 has id 0
    // and no controllers; v1 lists "cpu" among them.
    std::ifstream in(procCgroup);
    std::string line;
    unsigned cores = 0;
    while (std::getline(in, line))
    {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        bool v1 = false;
        std::string mount = cgroupRoot;
        if (!controllers.empty())
        {
            std::istringstream list(controllers);
            std::string name;
            while (std::getline(list, name, ','))
                v1 = v1 || name == "cpu";
            if (!v1)
                continue;
            mount += "/" + controllers; // e.g. cpu,cpuacct
        }
        // The limit of every cgroup on the way up counts.
        for (;;)
        {
            const std::string dir = mount + (path == "/" ? "" : path);
            if (v1)
            {
                std::istringstream quota(firstLine(dir + "/cpu.cfs_quota_us"));
                std::istringstream period(firstLine(dir + "/cpu.cfs_period_us"));
                double q = 0, p = 0;
                if (quota >> q && period >> p)
                    cores = smallerQuota(cores, coresOfQuota(q, p));
            }
            else
            {
                std::istringstream max(firstLine(dir + "/cpu.max"));
                std::string quota;
                double period = 0;
                if (max >> quota >> period && quota != "max")
                    cores = smallerQuota(cores, coresOfQuota(std::atof(quota.c_str()), period));
            }
            if (path.empty() || path == "/")
                break;
            const std::size_t slash = path.rfind('/');
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        }
    }
    return cores;
}

// Fewer than the machine's cores when the process is confined to some of
// them (a container, taskset) or given a share of the machine's time (a
// container's CPU quota), and then more threads would only wait for each
// other.
unsigned WorkerPool::coresAvailable()
{
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        cores = static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned quota = cpuQuota("/proc/self/cgroup", "/sys/fs/cgroup");
    if (quota > 0)
        cores = std::min(cores, quota);
#endif
    return cores;
}

WorkerPool::WorkerPool(unsigned threads, ThreadStarter starter)
    : startThread(std::move(starter))
{
    if (!startThread)
        startThread = [](std::function<void()> body) { return std::thread(std::move(body)); };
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
    {
        std::string reason;
        try
        {
            workers.push_back(startThread([this] { work(); }));
            continue;
        }
        catch (const std::exception& e)
        {
            reason = e.what();
        }
        catch (...)
        {
            // A starter of the caller's may throw anything, and an exception
            // leaving a constructor would take the whole scene path with it.
            reason = "not a standard exception";
        }
        // Fewer threads share the loops; they are not needed for a right answer.
        if (Ogre::LogManager* log = Ogre::LogManager::getSingletonPtr())
            log->logWarning("Worker pool: thread " + std::to_string(i + 1) + " of " + std::to_string(threads) +
                            " could not be started (" + reason + "); running on " +
                            std::to_string(workers.size() + 1) + " threads");
        break;
    }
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
        // Every piece still runs after one has thrown, as on several threads.
        std::exception_ptr first;
        for (std::size_t begin = 0; begin < count; begin += grain)
        {
            try
            {
                piece(data, begin, std::min(begin + grain, count));
            }
            catch (...)
            {
                if (!first)
                    first = std::current_exception();
            }
        }
        if (first)
            std::rethrow_exception(first);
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
    if (failure)
    {
        std::exception_ptr first;
        std::swap(first, failure);
        lock.unlock();
        std::rethrow_exception(first);
    }
}

void WorkerPool::runPiece(Piece piece, void* data, std::size_t begin, std::size_t end)
{
    // Caught here on every thread: a worker must not end the program, and the
    // caller must not leave the loop, and its data, while workers still run
    // pieces of it.
    try
    {
        piece(data, begin, end);
    }
    catch (...)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure)
            failure = std::current_exception();
    }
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
        runPiece(loop.piece, loop.data, begin, std::min(begin + loop.grain, loop.count));
        if (piecesLeft.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished.notify_one();
        }
    }
}

void WorkerPool::work()
{
#if defined(__linux__)
    // So that a thread list (top -H, a debugger) tells the workers apart.
    pthread_setname_np(pthread_self(), threadName);
#endif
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
