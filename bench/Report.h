#pragma once

// The report of one run: a table for people, then one JSON line for tools.

#include "FrameProbe.h"
#include "FlightRecording.h"
#include "Options.h"

#include <string>

namespace bench
{

/// What the run was: its field, window, renderer and threads, and its phases.
struct RunInfo
{
    size_t cubes = 0;
    unsigned windowWidth = 0, windowHeight = 0;
    std::string renderSystem;
    unsigned threads = 1;
    std::string draw; // "lean" or "engine": how the cubes were drawn
    const Phase* still = nullptr;
    const Phase* spinning = nullptr;
};

/// `flight`: the one flown in each phase, or none.
void report(const RunInfo& run, const Options& options, const StartUp& startUp, const vantrel::Flight& flight);

/// Writes every measured frame of both phases to `path`: phase, frame, frame
/// time and spin pass in ms, allocations of the frame. False when it cannot.
bool writeFrameLog(const RunInfo& run, const std::string& path);

}
