#pragma once

// Counts heap allocations of the whole process. The benchmark program defines
// the C allocation functions (malloc, calloc, realloc, the aligned forms) and
// every global operator new itself; an executable's definitions take the place
// of the C library's for every shared library it loads, so the rendering
// library, the GL driver and the standard library all allocate through them.
// Each one counts the call and hands it to the C library's allocator.

#include <cstdint>

namespace alloc_count
{

/// False when the counting functions are not in the program (a sanitizer
/// build brings its own allocator, and then nothing is counted).
bool active();

/// Allocations made so far by every thread of the process.
std::uint64_t total();

/// Allocations made so far by the calling thread.
std::uint64_t thisThread();

/// Starts (true) or stops telling, for every allocation the calling thread
/// makes, whether the frame-time graph's own code made it: whether, walking
/// the call stack outward from the allocation through the program's code and
/// the C and C++ runtime libraries, a function of the graph (FrameTimeGraph,
/// FrameProfiler) comes before any other library (the engine, the GL driver).
/// The walk costs microseconds per allocation: the benchmark watches frames
/// that it does not time. Does nothing where allocations are not counted.
void watchGraph(bool on);

/// Allocations so far, on watched threads, that the graph's own code made.
std::uint64_t graphOwn();

}
