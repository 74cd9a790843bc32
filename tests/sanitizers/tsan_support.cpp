// Linked into every executable of a ThreadSanitizer build (see tsan.cmake).
//
// 1. The sanitizer's default options with our suppressions, so that tests,
//    tools and the demo behave the same however they are started. The
//    environment (TSAN_OPTIONS) still wins.
//
// 2. Makes sure the process runs on the rendering library built with
//    ThreadSanitizer (scripts/build-tsan-engine), not on the distribution's.
//    The two are interchangeable for the dynamic loader: a run path that is
//    lost, an LD_LIBRARY_PATH or a plug-in folder that names the system's
//    plug-ins would load the uninstrumented engine without a word, and then
//    every race inside it goes unseen. So the process ends at once, with
//    exit code 70 and a message, when
//      - the engine's core or its overlay component was loaded from anywhere
//        else (checked before main), or
//      - a plug-in of the engine built there (the GL render system, the image
//        codec) or one of those libraries is loaded with dlopen from anywhere
//        else, itself or as what a loaded library needs (checked as dlopen
//        returns, by the files the loader chose).
//    Parts of the engine that are not built there (the Bites component,
//    which only the settings dialog loads) are not checked.
//
// Normal builds do none of this.

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {

__attribute__((visibility("default"), used)) const char* __tsan_default_options()
{
    // second_deadlock_stack: both stacks of a lock-order report.
    return "suppressions=" TSAN_SUPPRESSIONS ":second_deadlock_stack=1:print_suppressions=0";
}

}

namespace
{

// What the instrumented engine provides, by file name, and where it lives.
const char* const instrumented[] = {"libOgreMain.so", "libOgreOverlay.so", "RenderSystem_GL.so", "Codec_STBI.so"};
const char* const engineDir = TSAN_ENGINE_DIR;

bool isEngineLibrary(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    for (const char* library : instrumented)
        if (std::strncmp(name, library, std::strlen(library)) == 0)
            return true;
    return false;
}

bool insideEngineDir(const char* path)
{
    char resolved[PATH_MAX], dir[PATH_MAX];
    if (!realpath(path, resolved) || !realpath(engineDir, dir))
        return false;
    const size_t length = std::strlen(dir);
    return std::strncmp(resolved, dir, length) == 0 && resolved[length] == '/';
}

[[noreturn]] void wrongEngine(const char* path, const char* how)
{
    std::fprintf(stderr,
                 "\n*** ThreadSanitizer build: %s %s, which is not the engine built with ThreadSanitizer in %s.\n"
                 "*** Races inside the engine would go unseen; stopping. (See scripts/build-tsan-engine.)\n\n",
                 how, path, engineDir);
    std::fflush(stderr);
    _exit(70);
}

int checkLoaded(dl_phdr_info* info, size_t, void*)
{
    const char* path = info->dlpi_name;
    if (path && *path && isEngineLibrary(path) && !insideEngineDir(path))
        wrongEngine(path, "the process loaded");
    return 0;
}

__attribute__((constructor)) void checkEngineAtStart()
{
    dl_iterate_phdr(checkLoaded, nullptr);
}

}

// Takes the place of the C library's dlopen for the whole process (the
// sanitizer's own wrapper comes next), to see which file each load chose.
extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file, int mode)
{
    using Open = void* (*)(const char*, int);
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    void* handle = next(file, mode);
    if (handle)
        dl_iterate_phdr(checkLoaded, nullptr); // the library and what it brought in
    return handle;
}
