/*
 * Puts the program's own malloc family and operator new in front of glibc's allocator, so that
 * each call passes through note() before it reaches a __libc_ function. note() raises a
 * process-wide counter and a counter of the calling thread; while watchGraph() is on, it also
 * walks the stack to decide whether the graph made the call. The counters only grow, so a caller
 * measures a stretch of work by subtracting two readings. Without glibc, or under a sanitizer, the
 * replacements drop out and the counters stay at zero.
 */
#include "AllocationCount.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANTREL_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// The feature tests have an #if of their own because a preprocessor without __has_feature could
// not parse them, even after a false defined().
#define VANTREL_COUNT_ALLOCATIONS 0
#endif
#endif
#if !defined(VANTREL_COUNT_ALLOCATIONS) && defined(__GLIBC__)
// __GLIBC__ comes from the C library's headers, so this test has to stay below the includes.
#define VANTREL_COUNT_ALLOCATIONS 1
#endif
#ifndef VANTREL_COUNT_ALLOCATIONS
#define VANTREL_COUNT_ALLOCATIONS 0
#endif

namespace alloc_count
{
namespace
{
// Both counters have constant initialisers, so they are ready for allocations made before any
// constructor of a global has run.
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
}

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

namespace alloc_count
{
namespace
{
std::atomic<std::uint64_t> graphCount{0};
thread_local bool watching = false;
thread_local bool walking = false; // an allocation made by the walk itself is not walked

// A half-open stretch of addresses; the default 0 to 0 contains nothing.
struct Range
{
    std::uintptr_t begin = 0, end = 0;
    bool contains(std::uintptr_t address) const { return address >= begin && address < end; }
};
// The program's own code, and the runtime libraries through which it
// allocates (the C library, the C++ library and its unwinder).
Range programCode;
Range runtimeCode[8];
int runtimeCount = 0;

// Called by dl_iterate_phdr for each loaded object; returning 0 asks for the next one. `first`
// points to a flag that is cleared after the first object.
int noteCode(dl_phdr_info* info, std::size_t, void* first)
{
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    Range* into = nullptr;
    if (*static_cast<bool*>(first))
        into = &programCode; // the first object listed is the program
    else if ((std::strstr(name, "/libc.so") || std::strstr(name, "/libstdc++.so") || std::strstr(name, "/libgcc_s.so") ||
              std::strstr(name, "/libm.so")) && runtimeCount < 8)
        into = &runtimeCode[runtimeCount++];
    *static_cast<bool*>(first) = false;
    if (!into)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X))
        {
            // Segment addresses are relative to the load address: an object loaded at 0x70000000
            // with code at 0x2000 of size 0x5000 covers 0x70002000 up to, not including,
            // 0x70007000.
            into->begin = info->dlpi_addr + segment.p_vaddr;
            into->end = into->begin + segment.p_memsz;
        }
    }
    return 0;
}

// The graph's functions are exported from the program (see the benchmark's
// CMakeLists.txt), so that the dynamic symbol table names them with their sizes.
bool inGraph(std::uintptr_t address)
{
    Dl_info info;
    void* entry = nullptr; // the symbol's ElfW(Sym)
    if (!dladdr1(reinterpret_cast<void*>(address), &info, &entry, RTLD_DL_SYMENT) || !info.dli_sname || !entry)
        return false;
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    const auto start = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    // dladdr1 may name a symbol that merely precedes the address, so its size is checked: a symbol
    // at 0x1000 of size 0x40 does not claim 0x1050. The strings are pieces of mangled names, each
    // identifier preceded by its length; renaming either class means changing both the text and
    // the number.
    return address < start + symbol->st_size &&
           (std::strstr(info.dli_sname, "4Ogre14FrameTimeGraph") || std::strstr(info.dli_sname, "4Ogre13FrameProfiler"));
}

// Looks outward from the allocation and lets the first telling frame decide. Frame 0 is this
// function itself and is skipped. A stack whose first 32 frames settle nothing counts as not the
// graph's.
bool madeByGraph()
{
    void* frames[32];
    const int count = backtrace(frames, 32);
    for (int i = 1; i < count; ++i)
    {
        // A return address is the instruction after the call, which can already belong to the next
        // function when the call is the last instruction; one byte back is still within the
        // caller.
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(frames[i]) - 1; // inside the call
        if (programCode.contains(address))
        {
            if (inGraph(address))
                return true;
            continue; // the allocation functions here, or code the graph called
        }
        bool runtime = false;
        for (int r = 0; r < runtimeCount; ++r)
            runtime = runtime || runtimeCode[r].contains(address);
        if (!runtime)
            return false; // another library's own allocation
    }
    return false;
}

inline void note()
{
    processCount.fetch_add(1, std::memory_order_relaxed);
    ++threadCount;
    if (watching && !walking)
    {
        // backtrace may itself allocate and come back into note(). Such a call still raises the
        // two plain counters, but the flag stops it from starting another walk.
        walking = true;
        if (madeByGraph())
            graphCount.fetch_add(1, std::memory_order_relaxed);
        walking = false;
    }
}
}

void watchGraph(bool on)
{
    // Runs once, at the first call whatever `on` is, so the code ranges describe the objects
    // loaded at that moment.
    static const bool ready = [] {
        bool first = true;
        dl_iterate_phdr(noteCode, &first);
        void* frame[2];
        backtrace(frame, 2); // loads the unwinder once, outside any watched frame
        return true;
    }();
    watching = on && ready;
}

std::uint64_t graphOwn()
{
    return graphCount.load(std::memory_order_relaxed);
}
#else
void watchGraph(bool)
{
}

std::uint64_t graphOwn()
{
    return 0;
}
#endif
}

#if VANTREL_COUNT_ALLOCATIONS

// glibc's own entry points behind malloc and friends.
extern "C" {
// Calling plain malloc or free from the replacements would lead back into them without end.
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
// A power of two shares no bit with the number below it: 8 & 7 is 0, but 12 & 11 is 8. Zero would
// pass that test, so it is refused first.
bool validAlignment(std::size_t alignment)
{
    return alignment != 0 && (alignment & (alignment - 1)) == 0;
}

// Calls glibc directly rather than malloc above, which would count the allocation twice. A size of
// 0 becomes 1, so that a null result can only mean failure.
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
    // Counted before the outcome is known, so a failed request counts too.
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
    // Not counted: the totals are of allocation calls, not of blocks still in use.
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
    // Errors are returned, not put in errno, and `*out` is left alone. With 8-byte pointers an
    // alignment of 4 is a power of two but still refused.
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
    // newBlock() throws, which would end the program in a noexcept function, so the null is
    // returned as it is.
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

// Every form of new takes its block from __libc_malloc or __libc_memalign, and __libc_free accepts
// both, so size and alignment can be ignored.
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
