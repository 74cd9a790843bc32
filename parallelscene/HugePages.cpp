#include "HugePages.h"

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vantrel::parallelscene
{

namespace
{
constexpr std::uintptr_t hugePageBytes = std::uintptr_t(2) << 20;
constexpr std::uintptr_t smallPageBytes = 4096;

#if defined(__linux__)
// Linux 6.1's synchronous collapse of a range into huge pages; older kernels
// answer EINVAL, and the request made before it still lets the kernel's own
// background scan do the same later.
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

// Puts [begin, end) in huge pages one page at a time, so that a stop is heard
// between two; returns the bytes the kernel reported done.
std::size_t collapse(std::uintptr_t begin, std::uintptr_t end, const std::atomic<bool>& stopping)
{
    std::size_t done = 0;
    for (std::uintptr_t page = begin; page < end && !stopping.load(std::memory_order_relaxed); page += hugePageBytes)
    {
        void* address = reinterpret_cast<void*>(page);
        // Only where every small page is there already: a collapse fills the
        // holes of a huge page with memory of its own, which the program
        // would then hold without using it. A page with a hole in the mapping
        // (the heap's end, a gap) is left alone too.
        std::array<unsigned char, hugePageBytes / smallPageBytes> resident{};
        if (mincore(address, hugePageBytes, resident.data()) != 0 ||
            !std::all_of(resident.begin(), resident.end(), [](unsigned char in) { return in & 1; }))
            continue;
        if (madvise(address, hugePageBytes, MADV_HUGEPAGE) == 0 &&
            madvise(address, hugePageBytes, MADV_COLLAPSE) == 0)
            done += hugePageBytes;
    }
    return done;
}
#endif
}

HugePages::~HugePages()
{
    stopping.store(true, std::memory_order_relaxed);
    wait();
}

void HugePages::wait()
{
    if (worker.joinable())
        worker.join();
}

void HugePages::request(const void* begin, const void* end)
{
    if (begin == lastBegin && end == lastEnd)
        return;
    wait();
    lastBegin = begin;
    lastEnd = end;
#if defined(__linux__)
    // Whole huge pages within the range's first and last: the pages at either
    // end hold other memory too, which huge pages serve as well.
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin) & ~(hugePageBytes - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(end) + hugePageBytes - 1) & ~(hugePageBytes - 1);
    if (first >= last)
        return;
    worker = std::thread([this, first, last] {
        inHugePages.fetch_add(collapse(first, last, stopping), std::memory_order_release);
    });
#endif
}

}
