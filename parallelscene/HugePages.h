#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace vantrel::parallelscene
{

/// Asks the system to back a range of the heap with huge pages, on a thread
/// of its own, so that the frame never waits for it.
///
/// The engine allocates each entity on the general heap, in pages of 4 KiB:
/// tens of thousands of entities lie on many more pages than the processor's
/// address translation keeps at once, so a pass that reads one line of each
/// entity waits, per entity, for the walk of its page's translation, however
/// early it asks for the line. In pages of 2 MiB the same entities need a few
/// dozen translations. The range keeps its contents and addresses; where the
/// system has no huge pages to give (or none are allowed) nothing changes.
/// Linux only (on other systems no request is made).
class HugePages
{
public:
    HugePages() = default;
    ~HugePages();
    HugePages(const HugePages&) = delete;
    HugePages& operator=(const HugePages&) = delete;

    /// Asks for [begin, end) (widened to whole huge pages) to be put in huge
    /// pages, once per range: a range asked for already is not asked again.
    /// A request under way is finished first.
    void request(const void* begin, const void* end);

    /// Bytes of the ranges asked for so far that the system reported put in
    /// huge pages (0 until a request's thread has run).
    std::size_t bytesInHugePages() const { return inHugePages.load(std::memory_order_acquire); }
    /// Waits until the request under way, if any, is done.
    void wait();

private:
    std::thread worker;
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> inHugePages{0};
    const void* lastBegin = nullptr;
    const void* lastEnd = nullptr;
};

}
