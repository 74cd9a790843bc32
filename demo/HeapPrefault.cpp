#include "HeapPrefault.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <OgreLogManager.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace
{
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
// glibc's defaults, restored afterwards.
constexpr int defaultTopPad = 128 * 1024;
constexpr int defaultTrimThreshold = 128 * 1024;
// Blocks small enough to come from the heap rather than from mmap.
constexpr std::size_t growBlock = 64 * 1024;
// The kernel is asked for this much at a time, so that the lock it takes on
// the address space is never held for long against the caller's own mmap and
// brk calls.
constexpr std::size_t populateStep = 2 * 1024 * 1024;
#endif
}

HeapPrefault::HeapPrefault(std::size_t bytes, const ThreadStarter& startThread, const Ranges& alsoMapped)
{
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
    std::vector<std::pair<char*, std::size_t>> ranges;
    for (const auto& range : alsoMapped)
        if (range.first && range.second)
            ranges.emplace_back(static_cast<char*>(range.first), range.second);
    if (bytes >= growBlock && bytes <= static_cast<std::size_t>(INT32_MAX / 2) &&
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * bytes)))
    {
        // The next growth of the heap takes `bytes` more than it needs, and
        // freed space at the top is kept, so the blocks freed below leave it
        // in place.
        trimHeld = true;
        mallopt(M_TOP_PAD, static_cast<int>(bytes));
        auto* const start = static_cast<char*>(sbrk(0));
        std::vector<void*> blocks;
        while (static_cast<char*>(sbrk(0)) == start && blocks.size() < 64)
        {
            void* block = std::malloc(growBlock);
            if (!block)
                break;
            blocks.push_back(block);
        }
        for (void* block : blocks)
            std::free(block);
        mallopt(M_TOP_PAD, defaultTopPad);
        auto* const end = static_cast<char*>(sbrk(0));
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        auto* const first =
            reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1));
        if (end > first)
        {
            length = static_cast<std::size_t>(end - first);
            ranges.emplace(ranges.begin(), first, length);
        }
    }
    if (ranges.empty())
    {
        wait();
        return;
    }
    // Mapping a page in changes no byte of it, so the heap (or the owner of
    // a range) may hand these pages out to the caller while the thread is
    // still at work. Each step goes to the range least far along.
    std::function<void()> body = [ranges] {
        std::vector<std::size_t> done(ranges.size(), 0);
        for (;;)
        {
            std::size_t next = ranges.size();
            for (std::size_t i = 0; i < ranges.size(); ++i)
                if (done[i] < ranges[i].second &&
                    (next == ranges.size() ||
                     double(done[i]) / double(ranges[i].second) < double(done[next]) / double(ranges[next].second)))
                    next = i;
            if (next == ranges.size())
                return;
            const std::size_t step = std::min(populateStep, ranges[next].second - done[next]);
            if (madvise(ranges[next].first + done[next], step, MADV_POPULATE_WRITE) != 0)
                done[next] = ranges[next].second; // left to be mapped in where it is first written
            else
                done[next] += step;
        }
    };
    try
    {
        mapper = startThread ? startThread(std::move(body)) : std::thread(std::move(body));
    }
    catch (const std::exception& e)
    {
        // The pages are then mapped in where they are first written, as
        // without this: slower, and nothing else.
        length = 0;
        if (Ogre::LogManager* log = Ogre::LogManager::getSingletonPtr())
            log->logWarning(std::string("Heap prefault: its thread could not be started (") + e.what() +
                            "); the heap's pages are mapped in as they are first used");
        wait();
    }
#else
    (void)bytes;
    (void)startThread;
    (void)alsoMapped;
#endif
}

HeapPrefault::~HeapPrefault()
{
    wait();
}

void HeapPrefault::wait()
{
    if (mapper.joinable())
        mapper.join();
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
    if (trimHeld)
        mallopt(M_TRIM_THRESHOLD, defaultTrimThreshold);
#endif
    trimHeld = false;
}

void keepFreedHeapTop(std::size_t bytes)
{
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<std::size_t>(bytes, INT32_MAX)));
#else
    (void)bytes;
#endif
}
