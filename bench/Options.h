#pragma once

// The benchmark's command line.

#include "VantrelApp.h"
#include "VantrelLister.h"

#include <cstdio>
#include <string>

namespace bench
{

struct Options
{
    int warmup = 100; // frames rendered before each measured phase
    int frames = 600; // measured frames per phase
    int field = VantrelApp::defaultFieldSize; // cubes along each side of the field
    int threads = 0;  // threads of the scene manager and the spin pass; 0: one per core
    std::string frameLog; // where to write every measured frame; empty: nowhere
    // The demo's view (its key V) that the camera is put at before the first
    // frame, and its name in the report.
    VantrelLister::View view = VantrelLister::View::Start;
    std::string viewName = "start";
    // A recorded flight to fly in each phase, one of its frames per measured
    // frame; empty: none (the camera stays at the view).
    std::string flight;
    bool graph = false;   // the frame-time graph (key G) shown throughout
    // The graph shown and hidden in turns of graphTurn frames, to compare
    // the frames with it and without within one run, on the same machine load.
    bool graphAlternate = false;
    static constexpr int graphTurn = 20;
    std::string renderSystem = "gl"; // gl, gl3plus or gles2 (renderSystemName)
    // How the cubes are drawn: "lean" (the demo's way, where it can) or
    // "engine" (the engine's own drawing, as key L switches it).
    std::string draw = "lean";
};

/// The engine's name of a render system the benchmark can choose; empty for
/// any other key.
std::string renderSystemName(const std::string& key);

void usage(std::FILE* out);

/// Returns false (after saying why) when the arguments cannot be used.
bool parseOptions(int argc, char** argv, Options& options, bool& help);

}
