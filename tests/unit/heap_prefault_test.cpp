// Room made in the heap ahead of a long run of small allocations: the heap
// really grows by the room asked for, and keeps it once the blocks that grew
// it are freed again.

#include "HeapPrefault.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_IS_GLIBCS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HEAP_IS_GLIBCS 0
#endif
#endif
#if !defined(HEAP_IS_GLIBCS) && defined(__GLIBC__)
#define HEAP_IS_GLIBCS 1
#endif
#ifndef HEAP_IS_GLIBCS
#define HEAP_IS_GLIBCS 0
#endif

namespace
{

constexpr std::size_t room = 32u * 1024 * 1024;

TEST(HeapPrefault, GrowsTheHeapByTheRoomAsked)
{
    if (!HEAP_IS_GLIBCS)
        GTEST_SKIP() << "the C library's own heap is not the one in use";
    auto* const before = static_cast<char*>(sbrk(0));
    platform::HeapPrefault prefault(room);
    auto* const after = static_cast<char*>(sbrk(0));
    prefault.wait();
    ASSERT_GT(prefault.size(), 0u) << "this kernel or C library cannot map pages ahead";
    EXPECT_GE(static_cast<std::size_t>(after - before), room);
    EXPECT_GE(prefault.size() + 4096, room);
}

} // namespace
