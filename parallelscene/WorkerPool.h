#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::parallelscene
{

/// A fixed set of worker threads that share out one loop at a time with the
/// calling thread. The threads live as long as the pool; between loops they
/// sleep on a condition variable until they are woken (they never spin), so
/// that the software rasterizer's threads, which share the machine, get the
/// cores while a frame is drawn. The caller takes pieces of its own loop too,
/// and waits only for pieces that a worker has taken, never for a worker that
/// has not woken up yet: a loop takes no longer than its pieces, whoever runs
/// them. A loop allocates nothing: the work is a plain function and a pointer
/// to its data.
///
/// A thread that cannot be started leaves a smaller pool (the log says so);
/// an exception thrown by a piece, on any thread, is rethrown on the caller
/// once every piece of the loop has been done.
class WorkerPool
{
public:
    /// Starts one worker thread running `body`; throws (std::system_error, as
    /// std::thread does) when it cannot.
    using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

    /// `threads` counts the calling thread; 0 means one per core that the
    /// process may run on (coresAvailable), 1 means no workers (every loop
    /// runs on the caller). `starter` starts the workers (default: std::thread).
    explicit WorkerPool(unsigned threads = 0, ThreadStarter starter = {});
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    /// Stops the workers and starts `threads` anew (same meaning as in the
    /// constructor). Not to be called while a loop runs.
    void setThreads(unsigned threads);

    /// The cores that this process may use: those its affinity allows, and
    /// no more than its CPU quota (cgroup v2 cpu.max, or v1 cpu.cfs_quota_us
    /// over cpu.cfs_period_us), rounded up.
    static unsigned coresAvailable();

    /// The CPU quota in cores, rounded up, of the process whose cgroup file
    /// (/proc/self/cgroup) is `procCgroup`, with the cgroup file systems
    /// mounted under `cgroupRoot` (/sys/fs/cgroup); the smallest over its
    /// cgroup and the cgroups above it. 0 when there is none.
    static unsigned cpuQuota(const std::string& procCgroup, const std::string& cgroupRoot);

    /// The name each worker thread gives itself (where the system has names).
    static constexpr const char* threadName = "scene worker";

    /// Threads that take part in a loop, the caller included.
    unsigned threads() const { return static_cast<unsigned>(workers.size()) + 1; }

    /// Calls body(begin, end) for consecutive pieces of [0, count) of at most
    /// `grain` items, on the workers and the caller; returns when every piece
    /// is done. Pieces are handed out in any order, so the body must make each
    /// item's result depend on that item alone. A loop of at most one piece,
    /// or a pool without workers, runs on the caller alone, piece by piece.
    /// Every piece is called even when another throws; the first exception
    /// caught is then rethrown here.
    template <typename Body> void forEach(std::size_t count, std::size_t grain, Body& body)
    {
        run(count, grain, [](void* data, std::size_t begin, std::size_t end) { (*static_cast<Body*>(data))(begin, end); },
            &body);
    }

private:
    using Piece = void (*)(void* data, std::size_t begin, std::size_t end);

    // One loop as the workers see it.
    struct Loop
    {
        std::uint32_t number = 0; // counts loops; a worker looks again when it changes
        Piece piece = nullptr;
        void* data = nullptr;
        std::size_t count = 0;
        std::size_t grain = 1;
    };

    void run(std::size_t count, std::size_t grain, Piece piece, void* data);
    void runPiece(Piece piece, void* data, std::size_t begin, std::size_t end);
    void start(unsigned threads);
    void stop();
    void work();                      // a worker's life
    void takePieces(const Loop& loop); // runs pieces of `loop` until none is left

    std::vector<std::thread> workers;
    ThreadStarter startThread;

    std::mutex mutex;
    std::condition_variable wake;     // a new loop (or the end) for the workers
    std::condition_variable finished; // the last piece of the loop is done
    Loop present;                     // under `mutex`
    unsigned sleepers = 0;            // workers waiting on `wake`; under `mutex`
    bool stopping = false;            // under `mutex`
    std::exception_ptr failure;       // the loop's first exception; under `mutex`

    // The loop's number in the upper half, its next item in the lower half:
    // a piece is taken only while the number is still the taker's loop.
    std::atomic<std::uint64_t> ticket{0};
    std::atomic<std::size_t> piecesLeft{0};
};

}
