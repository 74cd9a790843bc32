#pragma once

// The figures of a measured phase: the spread of its frame times and the
// counts of its allocations.

#include "FrameProbe.h"

#include "FrameProfiler.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace bench
{

// The spread of frame times: median, nearest-rank p95 and p99, maximum, by
// the same function as the frame-time graph's figures.
using Spread = vantrel::FrameFigures;

inline Spread spread(std::vector<double> values)
{
    return vantrel::figuresOf(values.data(), values.size());
}

inline double median(std::vector<double> values)
{
    return spread(std::move(values)).medianMs;
}

struct Count
{
    double mean = 0;
    uint64_t max = 0;
};

template <typename Field> Count count(const Phase& phase, Field field)
{
    Count c;
    for (const FrameSample& s : phase.samples)
    {
        c.mean += static_cast<double>(s.*field);
        c.max = std::max(c.max, s.*field);
    }
    c.mean /= static_cast<double>(phase.samples.size());
    return c;
}

struct PhaseFigures
{
    Spread frameMs;
    double spinMedianMs = 0;
    Count allocs, mainAllocs, spinAllocs, inputAllocs, captionAllocs, engineAllocs, otherThreadAllocs;
    long peakKb = -1;
    bool peakOfPhase = false;
    size_t batches = 0, triangles = 0;
    size_t graphWatchedFrames = 0;
    uint64_t graphOwnAllocs = 0;
    // With --graph-alternate: the frames with the graph hidden [0] and shown [1].
    size_t graphFrames[2] = {0, 0};
    double graphMedianMs[2] = {0, 0};
    double graphAllocs[2] = {0, 0};
    // A run too short for a whole turn of each kind has no frames of one.
    bool hadGraphTurn(int shown) const { return graphFrames[shown] > 0; }
};

inline PhaseFigures figures(const Phase& phase)
{
    PhaseFigures f;
    std::vector<double> frameMs, spinMs;
    for (const FrameSample& s : phase.samples)
    {
        frameMs.push_back(static_cast<double>(s.ns) / 1e6);
        spinMs.push_back(static_cast<double>(s.spinNs) / 1e6);
    }
    f.frameMs = spread(frameMs);
    f.spinMedianMs = median(spinMs);
    f.allocs = count(phase, &FrameSample::allocs);
    f.mainAllocs = count(phase, &FrameSample::mainAllocs);
    f.spinAllocs = count(phase, &FrameSample::spinAllocs);
    f.inputAllocs = count(phase, &FrameSample::inputAllocs);
    f.captionAllocs = count(phase, &FrameSample::captionAllocs);
    f.engineAllocs = count(phase, &FrameSample::engineAllocs);
    f.otherThreadAllocs = count(phase, &FrameSample::otherThreadAllocs);
    f.peakKb = phase.peakKb;
    f.peakOfPhase = phase.peakOfPhase;
    f.batches = phase.batches;
    f.triangles = phase.triangles;
    f.graphWatchedFrames = phase.graphWatchedFrames;
    f.graphOwnAllocs = phase.graphOwnAllocs;
    for (int shown = 0; shown < 2; ++shown)
    {
        std::vector<double> turnMs;
        double allocs = 0;
        for (const FrameSample& s : phase.samples)
            if (s.graph == shown)
            {
                turnMs.push_back(static_cast<double>(s.ns) / 1e6);
                allocs += static_cast<double>(s.allocs);
            }
        f.graphFrames[shown] = turnMs.size();
        if (!turnMs.empty())
        {
            f.graphMedianMs[shown] = median(turnMs);
            f.graphAllocs[shown] = allocs / static_cast<double>(turnMs.size());
        }
    }
    return f;
}

}
