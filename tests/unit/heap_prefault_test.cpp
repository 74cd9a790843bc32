// Room made in the heap ahead of a long run of small allocations: the heap
// really grows by the room asked for, keeps it once the blocks that grew it
// are freed again, and its pages are mapped in once wait() returns; a thread
// that cannot be started is logged, and the caller goes on without it. And
// the heap the frames run on: what a frame takes and frees at the top of the
// heap stays with it, so the next frame does not fault it in again.

#include "HeapPrefault.h"
#include "LogRecorder.h"

#include <OgreLogManager.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <system_error>
#include <vector>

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

// Pages of [first, first + bytes) that are not resident.
std::size_t pagesMissing(char* first, std::size_t bytes)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(bytes / page);
    EXPECT_EQ(0, mincore(first, resident.size() * page, resident.data()));
    std::size_t missing = 0;
    for (unsigned char pageState : resident)
        missing += (pageState & 1) ? 0 : 1;
    return missing;
}

TEST(HeapPrefault, GrowsTheHeapByTheRoomAskedAndMapsInTheOtherRangesGiven)
{
    if (!HEAP_IS_GLIBCS)
        GTEST_SKIP() << "the C library's own heap is not the one in use";
    // Two ranges mapped and never written, as the scene's node blocks are
    // when they are handed over: of different sizes, so that they are
    // mapped in at different paces.
    const std::size_t sizes[] = {room / 4, room / 32};
    std::vector<char*> mapped;
    HeapPrefault::Ranges also;
    for (std::size_t bytes : sizes)
    {
        void* range = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(range, MAP_FAILED);
        mapped.push_back(static_cast<char*>(range));
        also.emplace_back(range, bytes);
        ASSERT_EQ(pagesMissing(mapped.back(), bytes), bytes / static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
    }
    auto* const before = static_cast<char*>(sbrk(0));
    HeapPrefault prefault(room, {}, also);
    auto* const after = static_cast<char*>(sbrk(0));
    prefault.wait();
    ASSERT_GT(prefault.size(), 0u) << "this kernel or C library cannot map pages ahead";
    EXPECT_GE(static_cast<std::size_t>(after - before), room);
    EXPECT_GE(prefault.size() + 4096, room);

    // None of these pages was written by the test; only the thread that maps
    // them in can have made them resident.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto* const first = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(before) + page - 1) & ~(page - 1));
    EXPECT_EQ(pagesMissing(first, prefault.size()), 0u) << "of the heap's room";
    for (std::size_t i = 0; i < mapped.size(); ++i)
    {
        EXPECT_EQ(pagesMissing(mapped[i], sizes[i]), 0u) << "of range " << i;
        munmap(mapped[i], sizes[i]);
    }
}

TEST(HeapPrefault, AThreadThatCannotBeStartedIsLoggedAndTheCallerGoesOn)
{
    if (!HEAP_IS_GLIBCS)
        GTEST_SKIP() << "the C library's own heap is not the one in use";
    Ogre::LogManager logs;
    logs.createLog("prefault.log", true, false, true);
    testing_support::LogRecorder recorder;
    logs.getDefaultLog()->addListener(&recorder);

    bool asked = false;
    HeapPrefault prefault(room, [&](std::function<void()>) -> std::thread {
        asked = true;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    prefault.wait();
    EXPECT_TRUE(asked) << "the prefault never tried to start its thread";
    EXPECT_EQ(prefault.size(), 0u);
    EXPECT_TRUE(recorder.heard("Heap prefault: its thread could not be started")) << "no line in the log";
    logs.getDefaultLog()->removeListener(&recorder);
}

// A frame's worth of blocks taken from the heap's top and freed again; true
// when freeing them handed the top back to the system.
bool frameHandsTheTopBack()
{
    std::vector<void*> blocks;
    auto* const before = static_cast<char*>(sbrk(0));
    // Blocks below glibc's mmap threshold come from the heap itself; enough
    // of them to outgrow whatever free space it already holds.
    while (static_cast<char*>(sbrk(0)) < before + 2 * 1024 * 1024 && blocks.size() < 4096)
        blocks.push_back(std::malloc(60 * 1024));
    auto* const grown = static_cast<char*>(sbrk(0));
    for (void* block : blocks)
        std::free(block);
    EXPECT_GT(grown, before) << "the blocks never grew the heap: the case shows nothing";
    return static_cast<char*>(sbrk(0)) < grown;
}

TEST(FrameHeap, WhatAFrameFreesAtTheTopStaysWithTheHeap)
{
    if (!HEAP_IS_GLIBCS)
        GTEST_SKIP() << "the C library's own heap is not the one in use";
    // At glibc's default the freed top goes back to the system: the fault
    // the setting is there to avoid.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    ASSERT_TRUE(frameHandsTheTopBack()) << "glibc kept the freed top at its default threshold";

    keepFreedHeapTop(32u * 1024 * 1024);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(frameHandsTheTopBack()) << "frame " << frame;
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

} // namespace
