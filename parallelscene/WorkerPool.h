#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace parallelscene
{

/// A fixed set of worker threads that share out one loop at a time with the
/// calling thread. The threads live as long as the pool. After a loop a
/// worker sleeps on a condition variable until it is woken for the next one,
/// so that the software rasterizer's threads, which share the machine, get
/// the cores while the frame is drawn. It can be made to watch for the next
/// loop for a while first (setAwakeWindow), so that loops that follow each
/// other closely find it awake; on the cube field that did not pay, so by
/// default it sleeps at once. A loop allocates nothing: the work is a plain
/// function and a pointer to its data.
class WorkerPool
{
public:
    /// `threads` counts the calling thread; 0 means one per core, 1 means no
    /// workers (every loop runs on the caller).
    explicit WorkerPool(unsigned threads = 0);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    /// Stops the workers and starts `threads` anew (same meaning as in the
    /// constructor). Not to be called while a loop runs.
    void setThreads(unsigned threads);

    /// Threads that take part in a loop, the caller included.
    unsigned threads() const { return static_cast<unsigned>(workers.size()) + 1; }

    /// How long a worker stays awake after a loop, in microseconds; 0 (the
    /// default) makes it sleep at once.
    void setAwakeWindow(unsigned microseconds) { awakeWindowUs = microseconds; }

    /// Calls body(begin, end) for consecutive pieces of [0, count) of at most
    /// `grain` items, on the workers and the caller; returns when every piece
    /// is done. Pieces are handed out in any order, so the body must make each
    /// item's result depend on that item alone. A loop of at most one piece,
    /// or a pool without workers, runs on the caller alone, piece by piece.
    template <typename Body> void forEach(std::size_t count, std::size_t grain, Body& body)
    {
        run(count, grain, [](void* data, std::size_t begin, std::size_t end) { (*static_cast<Body*>(data))(begin, end); },
            &body);
    }

private:
    using Piece = void (*)(void* data, std::size_t begin, std::size_t end);

    void run(std::size_t count, std::size_t grain, Piece piece, void* data);
    void start(unsigned threads);
    void stop();
    void work();       // a worker's life
    bool watchForLoop(unsigned long seen) const; // true when a new loop began within the window
    void takePieces(); // takes pieces of the present loop until none is left

    std::vector<std::thread> workers;

    std::mutex mutex;
    std::condition_variable wake;     // a new loop (or the end) for the workers
    std::condition_variable finished; // the last worker left the loop
    std::atomic<unsigned long> generation{0}; // counts loops; a worker starts when it changes
    std::atomic<bool> stopping{false};
    unsigned busy = 0;     // workers still inside the present loop
    unsigned sleepers = 0; // workers waiting on `wake`
    std::atomic<unsigned> awakeWindowUs{0};

    // The present loop.
    Piece loopPiece = nullptr;
    void* loopData = nullptr;
    std::size_t loopCount = 0;
    std::size_t loopGrain = 1;
    std::atomic<std::size_t> next{0}; // first item not yet handed out
};

}
