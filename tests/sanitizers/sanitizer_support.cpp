// Linked into every executable of a sanitizer build (see sanitizers.cmake).
//
// 1. The sanitizers' default options, so that tests, tools and the demo behave
//    the same whether ctest, an end-to-end test or a developer starts them.
//    The environment (ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS) still wins.
//
// 2. Keeps the GL render system, the image codec, Mesa's GLX library and its
//    software driver loaded for the life of the process. The engine unloads
//    its plug-ins when the root goes, and Mesa unloads its driver when the
//    display closes; memory that only their globals point to is then no longer
//    reachable, and the leak checker reports it with no stack ("<unknown
//    module>"), where no suppression can name it. Loaded with RTLD_NODELETE,
//    they stay mapped: their globals stay reachable, and whatever is allocated
//    inside them keeps a readable stack. Our own leaks are reported as before.
//    (Leaving out the render system or the driver brings the reports back in
//    today's tests; leaving out the GLX library did not, and keeping it costs
//    nothing. The codec has to be loaded here anyway, for point 3.)
//
// 3. Gives the image codec plug-in (Codec_STBI, OGRE 1.12.10) one allocation
//    family. Its image library allocates pixel buffers with malloc and hands
//    them to the engine (Image, MemoryDataStream), which frees them with
//    operator delete[]: AddressSanitizer reports alloc-dealloc-mismatch on
//    every texture load and screenshot. Rather than switching that check off
//    for the whole process, the codec's own calls to malloc, calloc, realloc
//    and free are pointed at operator new[] and delete[]; everything else,
//    our code and the rest of the engine, keeps the full check.
//
// Normal builds do none of this.

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

extern "C" {

// Part of every sanitizer runtime; GCC ships no header that declares it.
size_t __sanitizer_get_allocated_size(const volatile void* block);

// Exported so that a shared sanitizer runtime finds them too.
__attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "detect_leaks=1:check_initialization_order=1:strict_init_order=1:"
           "detect_stack_use_after_return=1:halt_on_error=1";
}

__attribute__((visibility("default"), used)) const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// use_tls=0: the leak checker of GCC 12's runtime reads the threads'
// dynamic-TLS records while it scans them, and for some layouts of the
// process (seen: one test started by ctest from a checkout under /tmp, every
// time) it reads a bogus one and dies with "Tracer caught signal 11", failing
// a test that passed. Without TLS as roots the dynamic loader's own blocks,
// which only those records reach, look leaked; lsan.supp names the loader for
// them. Leaving roots out can only add reports, never hide one of ours.
// print_suppressions=0: the table of suppressions used would end up at the
// end of every program's standard error, which some tests read.
__attribute__((visibility("default"), used)) const char* __lsan_default_options()
{
    return "suppressions=" LSAN_SUPPRESSIONS ":use_tls=0:print_suppressions=0";
}

}

namespace
{

const char* const codecPath = KEEP_LOADED_PLUGIN_DIR "/Codec_STBI.so";

// --- The codec's C allocation calls, served by operator new[] / delete[] ---

void* codecMalloc(size_t size)
{
    return ::operator new[](size ? size : 1, std::nothrow);
}

void codecFree(void* block)
{
    ::operator delete[](block);
}

void* codecCalloc(size_t count, size_t size)
{
    if (size && count > SIZE_MAX / size)
        return nullptr;
    void* block = codecMalloc(count * size);
    if (block)
        std::memset(block, 0, count * size);
    return block;
}

void* codecRealloc(void* block, size_t size)
{
    if (!block)
        return codecMalloc(size);
    if (!size)
    {
        codecFree(block);
        return nullptr;
    }
    void* grown = codecMalloc(size);
    if (!grown)
        return nullptr;
    const size_t old = __sanitizer_get_allocated_size(block);
    std::memcpy(grown, block, old < size ? old : size);
    codecFree(block);
    return grown;
}

struct Redirect
{
    const char* symbol;
    void* target;
    bool done;
};

// Rewrites the codec's global offset table entries for the C allocation
// functions. x86-64 ELF only; elsewhere the mismatch reports stay visible.
int redirectCodecAllocations(dl_phdr_info* info, size_t, void* data)
{
    if (!info->dlpi_name || std::strcmp(info->dlpi_name, codecPath) != 0)
        return 0;
#if defined(__x86_64__)
    auto* redirects = static_cast<Redirect*>(data);
    const ElfW(Addr) base = info->dlpi_addr;
    const ElfW(Dyn)* dynamic = nullptr;
    ElfW(Addr) relroStart = 0, relroEnd = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(base + segment.p_vaddr);
        else if (segment.p_type == PT_GNU_RELRO)
        {
            relroStart = base + segment.p_vaddr;
            relroEnd = relroStart + segment.p_memsz;
        }
    }
    if (!dynamic)
        return 1;

    // The loader has already relocated these addresses on x86-64; older or
    // other loaders leave them as offsets.
    auto address = [base](ElfW(Addr) value) { return value < base ? value + base : value; };
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Rela)* tables[2] = {nullptr, nullptr};
    size_t sizes[2] = {0, 0};
    for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry)
    {
        switch (entry->d_tag)
        {
        case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(address(entry->d_un.d_ptr)); break;
        case DT_STRTAB: names = reinterpret_cast<const char*>(address(entry->d_un.d_ptr)); break;
        case DT_JMPREL: tables[0] = reinterpret_cast<const ElfW(Rela)*>(address(entry->d_un.d_ptr)); break;
        case DT_PLTRELSZ: sizes[0] = entry->d_un.d_val; break;
        case DT_RELA: tables[1] = reinterpret_cast<const ElfW(Rela)*>(address(entry->d_un.d_ptr)); break;
        case DT_RELASZ: sizes[1] = entry->d_un.d_val; break;
        default: break;
        }
    }
    if (!symbols || !names)
        return 1;

    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (int t = 0; t < 2; ++t)
    {
        for (size_t i = 0; tables[t] && i < sizes[t] / sizeof(ElfW(Rela)); ++i)
        {
            const ElfW(Rela)& relocation = tables[t][i];
            const auto type = ELF64_R_TYPE(relocation.r_info);
            if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT)
                continue;
            const char* name = names + symbols[ELF64_R_SYM(relocation.r_info)].st_name;
            for (Redirect* r = redirects; r->symbol; ++r)
            {
                if (std::strcmp(name, r->symbol) != 0)
                    continue;
                const ElfW(Addr) slot = base + relocation.r_offset;
                void* first = reinterpret_cast<void*>(slot & ~(page - 1));
                const size_t length = slot + sizeof(void*) - reinterpret_cast<uintptr_t>(first);
                if (mprotect(first, length, PROT_READ | PROT_WRITE) != 0)
                    continue;
                *reinterpret_cast<void**>(slot) = r->target;
                if (slot >= relroStart && slot < relroEnd)
                    mprotect(first, length, PROT_READ);
                r->done = true;
            }
        }
    }
#else
    (void)data;
#endif
    return 1;
}

__attribute__((constructor)) void keepGraphicsLibrariesLoaded()
{
    const char* const libraries[] = {
        KEEP_LOADED_PLUGIN_DIR "/RenderSystem_GL.so",
        KEEP_LOADED_PLUGIN_DIR "/RenderSystem_GL3Plus.so",
        KEEP_LOADED_PLUGIN_DIR "/RenderSystem_GLES2.so",
        codecPath,
        "libGLX_mesa.so.0",
        KEEP_LOADED_DRI_DRIVER,
    };
    for (const char* library : libraries)
    {
        if (!*library)
            continue;
        // The handle is never closed: that is the point.
        if (!dlopen(library, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE))
            std::fprintf(stderr, "sanitizer support: cannot keep %s loaded: %s\n", library, dlerror());
    }

    Redirect redirects[] = {
        {"malloc", reinterpret_cast<void*>(&codecMalloc), false},
        {"calloc", reinterpret_cast<void*>(&codecCalloc), false},
        {"realloc", reinterpret_cast<void*>(&codecRealloc), false},
        {"free", reinterpret_cast<void*>(&codecFree), false},
        {nullptr, nullptr, false},
    };
    dl_iterate_phdr(redirectCodecAllocations, redirects);
    for (const Redirect* r = redirects; r->symbol; ++r)
        if (!r->done)
            std::fprintf(stderr, "sanitizer support: %s of %s not redirected\n", r->symbol, codecPath);
}

}
