#include "AllocationCount.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANTREL_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VANTREL_COUNT_ALLOCATIONS 0
#endif
#endif
#if !defined(VANTREL_COUNT_ALLOCATIONS) && defined(__GLIBC__)
#define VANTREL_COUNT_ALLOCATIONS 1
#endif
#ifndef VANTREL_COUNT_ALLOCATIONS
#define VANTREL_COUNT_ALLOCATIONS 0
#endif

namespace alloc_count
{
namespace
{
std::atomic<std::uint64_t> processCount{0};
thread_local std::uint64_t threadCount = 0;
}

bool active()
{
    return VANTREL_COUNT_ALLOCATIONS != 0;
}

std::uint64_t total()
{
    return processCount.load(std::memory_order_relaxed);
}

std::uint64_t thisThread()
{
    return threadCount;
}

#if VANTREL_COUNT_ALLOCATIONS
namespace
{
inline void note()
{
    processCount.fetch_add(1, std::memory_order_relaxed);
    ++threadCount;
}
}
#endif
}

#if VANTREL_COUNT_ALLOCATIONS

// glibc's own entry points behind malloc and friends.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

using alloc_count::note;

namespace
{
bool validAlignment(std::size_t alignment)
{
    return alignment != 0 && (alignment & (alignment - 1)) == 0;
}

void* newBlock(std::size_t size)
{
    note();
    if (size == 0)
        size = 1;
    void* block = __libc_malloc(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* newAlignedBlock(std::size_t size, std::size_t alignment)
{
    note();
    if (size == 0)
        size = 1;
    void* block = __libc_memalign(alignment, size);
    if (!block)
        throw std::bad_alloc();
    return block;
}
}

extern "C" {

void* malloc(std::size_t size)
{
    note();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    note();
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size)
{
    // A realloc that only shrinks or frees still goes through the allocator; it is counted.
    note();
    return __libc_realloc(block, size);
}

void free(void* block)
{
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    note();
    if (!validAlignment(alignment))
    {
        errno = EINVAL;
        return nullptr;
    }
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    note();
    if (!validAlignment(alignment) || alignment % sizeof(void*) != 0)
        return EINVAL;
    void* block = __libc_memalign(alignment, size);
    if (!block)
        return ENOMEM;
    *out = block;
    return 0;
}

void* valloc(std::size_t size)
{
    note();
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size)
{
    note();
    return __libc_pvalloc(size);
}
}

void* operator new(std::size_t size)
{
    return newBlock(size);
}

void* operator new[](std::size_t size)
{
    return newBlock(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return __libc_malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return __libc_malloc(size ? size : 1);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return newAlignedBlock(size, static_cast<std::size_t>(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return newAlignedBlock(size, static_cast<std::size_t>(alignment));
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    note();
    return __libc_memalign(static_cast<std::size_t>(alignment), size ? size : 1);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    note();
    return __libc_memalign(static_cast<std::size_t>(alignment), size ? size : 1);
}

void operator delete(void* block) noexcept { __libc_free(block); }
void operator delete[](void* block) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t) noexcept { __libc_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(block); }

#endif
