#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

/// Makes room for a long run of small allocations ahead of time. The C
/// library's heap is grown by about `bytes` at once, and a thread of its own
/// asks the kernel to map those pages in while the caller goes on with other
/// work; the allocations that follow then land in memory that is already
/// mapped instead of taking a page fault every 4 KiB on the caller's thread.
/// Other memory the run is to fill (`alsoMapped`: start and bytes, mapped
/// but not yet written) is mapped in by the same thread, each range keeping
/// pace with the heap's in proportion to its size, as a run that fills
/// them side by side uses them.
///
/// The room is the heap's own free space: nothing is allocated for the
/// caller, and what the run does not use stays with the heap (freed space at
/// the heap's top is not handed back to the system until wait() has
/// returned). Where the C library or the kernel cannot do this (another
/// allocator, a kernel without MADV_POPULATE_WRITE), it does nothing; so too
/// when its thread cannot be started, which the engine's log then says, and
/// the caller goes on without it.
class HeapPrefault
{
public:
    /// Starts the thread that maps the pages in; throws (std::system_error,
    /// as std::thread does) when it cannot.
    using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

    using Ranges = std::vector<std::pair<void*, std::size_t>>;

    explicit HeapPrefault(std::size_t bytes, const ThreadStarter& start = {}, const Ranges& alsoMapped = {});
    ~HeapPrefault();
    HeapPrefault(const HeapPrefault&) = delete;
    HeapPrefault& operator=(const HeapPrefault&) = delete;

    /// Waits for the pages to be mapped and lets the heap hand freed space
    /// back to the system again, above the C library's default threshold
    /// (set explicitly, which ends glibc's own adjusting of its thresholds
    /// for the rest of the process).
    void wait();

    /// Bytes of heap the thread was given to map (0 if it could not start).
    std::size_t size() const { return length; }

private:
    std::thread mapper;
    std::size_t length = 0;
    bool trimHeld = false;
};

/// From now on the heap keeps up to `bytes` of freed space at its top rather
/// than the C library's default 128 KiB. A frame takes and frees a few
/// hundred kilobytes (the GL driver's command lists, the engine's render
/// queues); with the default, freeing them hands the heap's top back to the
/// system at the end of every frame, and the next frame faults its pages in
/// again (a frame-time graph on screen cost 10-18 % of the frame that way).
/// The resident memory stays at what the frames needed at most. Does nothing
/// where the heap is not glibc's.
void keepFreedHeapTop(std::size_t bytes);
