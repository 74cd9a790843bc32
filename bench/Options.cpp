#include "Options.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace bench
{

namespace
{
bool parseCount(const std::string& text, int minimum, int& out)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < minimum || value > 1000000)
        return false;
    out = static_cast<int>(value);
    return true;
}
}

void usage(std::FILE* out)
{
    std::fprintf(out,
                 "usage: cube_bench [--warmup N] [--frames N] [--field N] [--threads N] [--frame-log FILE]\n"
                 "                  [--graph | --graph-alternate]\n"
                 "  --warmup N   frames rendered and not measured before each phase (default 100)\n"
                 "  --frames N   measured frames per phase, still and spinning (default 600, at least 1)\n"
                 "  --field N    N x N cubes (default 250, at least 1)\n"
                 "  --threads N  threads that update, cull and turn the field, the render thread\n"
                 "               included (default 0: one per core the process may use; 1: the\n"
                 "               engine's generic scene manager and no thread of the program's own)\n"
                 "  --frame-log FILE  also write every measured frame (phase, frame, frame ms,\n"
                 "               spin pass ms, allocations) to FILE, one line each\n"
                 "  --graph      show the frame-time graph (key G) from the first frame on\n"
                 "  --graph-alternate  show and hide it every 20 frames, and compare the frames\n"
                 "               with it and without\n");
}

bool parseOptions(int argc, char** argv, Options& options, bool& help)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            help = true;
            return true;
        }
        if (arg == "--graph" || arg == "--graph-alternate")
        {
            (arg == "--graph" ? options.graph : options.graphAlternate) = true;
            continue;
        }
        std::string value;
        const size_t equals = arg.find('=');
        if (equals != std::string::npos)
        {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        else if (i + 1 < argc)
        {
            value = argv[++i];
        }
        int* target = nullptr;
        int minimum = 0;
        if (arg == "--warmup")
            target = &options.warmup;
        else if (arg == "--frames")
        {
            target = &options.frames;
            minimum = 1;
        }
        else if (arg == "--field")
        {
            target = &options.field;
            minimum = 1;
        }
        else if (arg == "--threads")
            target = &options.threads;
        else if (arg == "--frame-log")
        {
            options.frameLog = value;
            continue;
        }
        else
        {
            std::fprintf(stderr, "cube_bench: unknown option %s\n", arg.c_str());
            return false;
        }
        if (!parseCount(value, minimum, *target))
        {
            std::fprintf(stderr, "cube_bench: %s needs a whole number of at least %d\n", arg.c_str(), minimum);
            return false;
        }
    }
    return true;
}

}
