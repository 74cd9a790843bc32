/*
 * Turns the samples of the two measured phases and the start-up milestones into a printed table,
 * then one line of JSON for other programs to read. report reduces each phase to its figures once
 * and feeds both outputs from them, so they differ only in rounding and in how a lacking value is
 * shown: "n/a" or "-" in the table, usually null in the JSON. With a recorded flight it also
 * searches each phase for the slowest second of the path. writeFrameLog is separate and writes the
 * raw samples frame by frame.
 */
#include "Report.h"

#include "AllocationCount.h"
#include "Figures.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

namespace bench
{

namespace
{
// Keys in the order they are set, as the report has always written them.
using Json = nlohmann::ordered_json;

// Nanosecond clock readings to milliseconds: 16700000 ns apart gives 16.7. The subtraction is done
// on integers, before the conversion, so large clock values cost no precision.
double ms(int64_t from, int64_t to)
{
    return static_cast<double>(to - from) / 1e6;
}

// Takes the first "model name" line, as the file repeats it for each processor. Where the file
// does not exist the loop never runs and the answer is "unknown".
std::string cpuModel()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
    {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind("model name", 0) == 0)
        {
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                return line.substr(line.find_first_not_of(" \t", colon + 1));
        }
    }
    return "unknown";
}

std::string fixed(double value, int places)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    return text;
}

// A figure for the JSON line, to `places` decimals (written in the shortest
// form that reads back as that value).
double rounded(double value, int places)
{
    // For example 16.66667 to 2 decimals: times 100 is 1666.667, rounded 1667, divided again
    // 16.67.
    const double scale = std::pow(10.0, places);
    return std::round(value * scale) / scale;
}

Json jsonCount(const Count& c, bool counting)
{
    // Null tells a reader that nothing was counted, where 0 would say that the frames made no
    // allocations.
    if (!counting)
        return nullptr;
    return Json{{"mean", rounded(c.mean, 2)}, {"max", c.max}};
}

// The whole second of the flight (by its own clock) whose frames took longest
// on average in `phase`, one measured frame per recorded frame.
struct WorstSecond
{
    long from = 0; // seconds after the flight's start
    // 0 means that no second was found, which is how worstSecond recognises its first candidate.
    size_t frames = 0;
    double meanMs = 0;
};

// Splits the frames into runs that share a whole second of the flight's clock, counted from its
// first frame. Recorded times 10.2, 10.9 and 11.3 lie 0, 0.7 and 1.1 s after the start, so the
// first two frames form second 0 and the third second 1. The frame times averaged are the
// benchmark's own, not the recorded ones. It stops at the end of the shorter list, and an empty
// flight gives a result with 0 frames.
WorstSecond worstSecond(const Phase& phase, const vantrel::Flight& flight)
{
    WorstSecond worst;
    size_t i = 0;
    while (i < phase.samples.size() && i < flight.size())
    {
        const long second = static_cast<long>(std::floor(flight[i].seconds - flight.front().seconds));
        double sum = 0;
        size_t n = 0;
        // Continues with the outer loop's index, so each frame is added once. The frame that set
        // `second` always passes the test, so the outer loop moves on by at least one frame each
        // time.
        for (; i < phase.samples.size() && i < flight.size() &&
               static_cast<long>(std::floor(flight[i].seconds - flight.front().seconds)) == second;
             ++i, ++n)
            sum += static_cast<double>(phase.samples[i].ns) / 1e6;
        // Means are compared, not sums, as seconds may hold different numbers of frames: 20 frames
        // of 50 ms beat 70 frames of 16 ms, though their sum is 1000 against 1120. On a tie the
        // earlier second stays.
        if (n > 0 && (worst.frames == 0 || sum / double(n) > worst.meanMs))
            worst = {second, n, sum / double(n)};
    }
    return worst;
}

Json jsonWorstSecond(const WorstSecond& w)
{
    return Json{{"from_s", w.from}, {"frames", w.frames}, {"mean_ms", rounded(w.meanMs, 3)}};
}

// The keys are the same for both phases, so that they can be read alike. The still phase leaves
// the spin pass out, and its spin figures are null instead of a misleading 0.
Json jsonPhase(const PhaseFigures& f, bool spinning, bool counting)
{
    Json j;
    j["frame_ms"] = Json{{"median", rounded(f.frameMs.medianMs, 3)},
                         {"p95", rounded(f.frameMs.p95Ms, 3)},
                         {"p99", rounded(f.frameMs.p99Ms, 3)},
                         {"max", rounded(f.frameMs.maxMs, 3)}};
    j["spin_pass_ms_median"] = spinning ? Json(rounded(f.spinMedianMs, 3)) : Json(nullptr);
    j["allocs_per_frame"] = jsonCount(f.allocs, counting);
    j["main_thread_allocs_per_frame"] = jsonCount(f.mainAllocs, counting);
    j["caption_allocs_per_frame"] = jsonCount(f.captionAllocs, counting);
    j["input_allocs_per_frame"] = jsonCount(f.inputAllocs, counting);
    j["engine_allocs_per_frame"] = jsonCount(f.engineAllocs, counting);
    j["other_thread_allocs_per_frame"] = jsonCount(f.otherThreadAllocs, counting);
    j["spin_pass_allocs_per_frame"] = spinning ? jsonCount(f.spinAllocs, counting) : Json(nullptr);
    // Written as it stands, so an unknown peak appears here as -1, where the table shows "n/a".
    j["peak_rss_kib"] = f.peakKb;
    j["peak_rss_of_phase"] = f.peakOfPhase;
    j["batches"] = f.batches;
    j["triangles"] = f.triangles;
    // The graph's own code, told apart from the engine and the driver in the
    // warm-up frames with the graph shown; null when there were none.
    j["graph_own_allocs"] = counting && f.graphWatchedFrames > 0
                                ? Json{{"frames", f.graphWatchedFrames}, {"allocs", f.graphOwnAllocs}}
                                : Json(nullptr);
    return j;
}
}

// Expects both phases to be present and to hold samples, since the means divide by their number.
// Nothing is measured here except the process's peak memory, read once more for the whole run.
void report(const RunInfo& app, const Options& options, const StartUp& s, const vantrel::Flight& flight)
{
    const PhaseFigures still = figures(*app.still);
    const PhaseFigures spinning = figures(*app.spinning);
    // Above 1 when spinning costs time: medians of 12 ms spinning and 10 ms still give 1.2.
    const double ratio = spinning.frameMs.medianMs / still.frameMs.medianMs;
    const bool counting = alloc_count::active();
    const std::string cpu = cpuModel();
    // The standard library may answer 0 when it cannot tell the number.
    const unsigned cores = std::thread::hardware_concurrency();
    // The phases restart the peak, so the whole run's peak is the largest of theirs.
    const long runPeakKb = std::max({s.peakKb, still.peakKb, spinning.peakKb, peakResidentKb()});

    // Prints one table row. Both value columns are plain strings in the order spinning, still, so
    // a swapped pair would go unnoticed; the widths match the heading printed further down.
    auto line = [](const char* label, const std::string& spinText, const std::string& stillText,
                   const std::string& ratioText = "") {
        std::printf("  %-34s %12s %12s %10s\n", label, spinText.c_str(), stillText.c_str(), ratioText.c_str());
    };
    auto countText = [counting](double value, int places) {
        return counting ? fixed(value, places) : std::string("n/a");
    };
    // A negative size is the probe's mark for unknown; 524288 KiB becomes "512.0".
    auto mib = [](long kb) { return kb < 0 ? std::string("n/a") : fixed(static_cast<double>(kb) / 1024.0, 1); };

    std::printf("Cube field frame benchmark: %zu cubes, %u x %u window, %s, view: %s\n", app.cubes,
                app.windowWidth, app.windowHeight, app.renderSystem.c_str(), options.viewName.c_str());
    std::printf("Machine: %s, %u cores; %u threads update, cull and turn the field; drawn by: %s\n", cpu.c_str(),
                cores, app.threads, app.draw == "lean" ? "the lean way" : "the engine");
    std::printf("Frames: %d warm-up and %d measured per phase (still, then spinning)%s\n\n", options.warmup,
                options.frames, counting ? "" : "; allocation counting is off in this build");

    // The indented rows below are the gaps between neighbouring milestones, each starting where
    // the one before ended, so together they add up to the total. A new milestone has to split an
    // existing row to keep that true.
    std::printf("Start-up                                       ms\n");
    std::printf("  %-34s %12.1f%s\n", "process start to first frame", ms(s.exec, s.firstFrame),
                s.fromExec ? "" : "  (from main)");
    // Without a time for the start of the process image the total begins at main, and there is no
    // loading time to show.
    if (s.fromExec)
        std::printf("    %-32s %12.1f\n", "libraries loaded, to main", ms(s.exec, s.main));
    else
        std::printf("    %-32s %12s\n", "libraries loaded, to main", "n/a");
    std::printf("    %-32s %12.1f\n", "working directory and log", ms(s.main, s.prepare));
    std::printf("    %-32s %12.1f\n", "root and overlay system", ms(s.prepare, s.resources));
    std::printf("    %-32s %12.1f\n", "resource locations", ms(s.resources, s.window));
    std::printf("    %-32s %12.1f\n", "render window", ms(s.window, s.scene));
    std::printf("    %-32s %12.1f\n", "scene manager, camera, viewport", ms(s.scene, s.groups));
    std::printf("    %-32s %12.1f\n", "resource groups initialised", ms(s.groups, s.buildStart));
    std::printf("    %-32s %12.1f\n", "build of the field alone", ms(s.buildStart, s.buildEnd));
    std::printf("    %-32s %12.1f\n", "listener and input", ms(s.buildEnd, s.listenerReady));
    std::printf("    %-32s %12.1f\n", "first frame", ms(s.listenerReady, s.firstFrame));
    std::printf("  %-34s %12s\n\n", "peak resident memory (MiB)", mib(s.peakKb).c_str());

    std::printf("  %-34s %12s %12s %10s\n", "Per frame", "spinning", "still", "ratio");
    line("frame time median (ms)", fixed(spinning.frameMs.medianMs, 3), fixed(still.frameMs.medianMs, 3),
         fixed(ratio, 2));
    // The ratio compares the two phases' percentiles; it is not a percentile of frame-by-frame
    // ratios.
    line("frame time p95 (ms)", fixed(spinning.frameMs.p95Ms, 3), fixed(still.frameMs.p95Ms, 3),
         fixed(spinning.frameMs.p95Ms / still.frameMs.p95Ms, 2));
    line("frame time p99 (ms)", fixed(spinning.frameMs.p99Ms, 3), fixed(still.frameMs.p99Ms, 3),
         fixed(spinning.frameMs.p99Ms / still.frameMs.p99Ms, 2));
    line("frame time max (ms)", fixed(spinning.frameMs.maxMs, 3), fixed(still.frameMs.maxMs, 3),
         fixed(spinning.frameMs.maxMs / still.frameMs.maxMs, 2));
    line("spin pass median (ms)", fixed(spinning.spinMedianMs, 3), "-");
    // The five indented means below (spin pass, captions, input, engine, other threads) add up to
    // this one, apart from rounding: 4 + 10 + 1 + 50 + 2 gives 67. The probe derives the last two
    // as remainders to make it so. The maxima need not add up, as they can come from different
    // frames.
    line("allocations per frame (mean)", countText(spinning.allocs.mean, 2), countText(still.allocs.mean, 2));
    line("allocations per frame (max)", countText(double(spinning.allocs.max), 0),
         countText(double(still.allocs.max), 0));
    line("  spin pass (mean)", countText(spinning.spinAllocs.mean, 2), "-");
    line("  spin pass (max)", countText(double(spinning.spinAllocs.max), 0), "-");
    line("  overlay captions (mean)", countText(spinning.captionAllocs.mean, 2),
         countText(still.captionAllocs.mean, 2));
    line("  input and camera (mean)", countText(spinning.inputAllocs.mean, 2), countText(still.inputAllocs.mean, 2));
    line("  engine and GL driver (mean)", countText(spinning.engineAllocs.mean, 2),
         countText(still.engineAllocs.mean, 2));
    line("  other threads (mean)", countText(spinning.otherThreadAllocs.mean, 2),
         countText(still.otherThreadAllocs.mean, 2));
    // If the peak could be reset when measuring began, it belongs to the phase; otherwise it
    // reaches back to the start of the process, and the label says so.
    line(spinning.peakOfPhase ? "peak resident memory (MiB)" : "peak resident, process (MiB)",
         mib(spinning.peakKb), mib(still.peakKb));
    // Batches and triangles are the window's statistics read once, after the phase's last measured
    // frame, not averages.
    line("batches drawn", std::to_string(spinning.batches), std::to_string(still.batches));
    line("triangles drawn", std::to_string(spinning.triangles), std::to_string(still.triangles));
    // Compares the two kinds of turn within each phase. Frames on which the graph was switched
    // carry -1 and count for neither.
    if (options.graphAlternate)
    {
        // A kind of turn without frames shows "-", not 0 or an infinite ratio.
        const auto medianText = [](const PhaseFigures& f, int shown) {
            return f.hadGraphTurn(shown) ? fixed(f.graphMedianMs[shown], 3) : std::string("-");
        };
        const auto ratioText = [](const PhaseFigures& f) {
            // Needs frames of both kinds, since the hidden median is the divisor and stays 0
            // without any.
            return f.hadGraphTurn(0) && f.hadGraphTurn(1) ? fixed(f.graphMedianMs[1] / f.graphMedianMs[0], 3)
                                                          : std::string("-");
        };
        const auto allocText = [&](const PhaseFigures& f, int shown) {
            // Two different gaps: "-" when there were no such frames, "n/a" when there were but
            // allocations are not counted.
            return f.hadGraphTurn(shown) ? countText(f.graphAllocs[shown], 2) : std::string("-");
        };
        line("graph hidden: frame median (ms)", medianText(spinning, 0), medianText(still, 0));
        line("graph shown: frame median (ms)", medianText(spinning, 1), medianText(still, 1));
        line("  shown / hidden", ratioText(spinning), ratioText(still));
        line("graph hidden: allocations (mean)", allocText(spinning, 0), allocText(still, 0));
        line("graph shown: allocations (mean)", allocText(spinning, 1), allocText(still, 1));
    }
    // These figures come from the warm-up, so they are missing when --warmup is 0 or the graph was
    // hidden throughout it.
    if (spinning.graphWatchedFrames > 0 || still.graphWatchedFrames > 0)
    {
        // Per warm-up frame with the graph shown; "-" where there was none.
        const auto ownText = [&](const PhaseFigures& f) {
            // The total spread over the watched frames: 30 allocations in 100 frames print as
            // 0.30.
            return f.graphWatchedFrames > 0
                       ? countText(double(f.graphOwnAllocs) / double(f.graphWatchedFrames), 2)
                       : std::string("-");
        };
        line("graph's own code: allocations", ownText(spinning), ownText(still));
        line("  in warm-up frames, graph shown", std::to_string(spinning.graphWatchedFrames),
             std::to_string(still.graphWatchedFrames));
    }
    std::printf("  %-34s %12s\n\n", "peak resident, whole run (MiB)", mib(runPeakKb).c_str());
    // The first and last frame exist only in a flight that is not empty, hence the test before
    // they are read.
    const double flightSeconds = flight.empty() ? 0 : flight.back().seconds - flight.front().seconds;
    // Called without a flight too: the results are then empty, and both places that use them test
    // for a flight first.
    const WorstSecond worstSpinning = worstSecond(*app.spinning, flight);
    const WorstSecond worstStill = worstSecond(*app.still, flight);
    if (!flight.empty())
    {
        std::printf("Flight %s: %zu frames over %.2f s of its own clock, one per measured frame\n",
                    options.flight.c_str(), flight.size(), flightSeconds);
        std::printf("  %-34s %12s %12s\n", "Its worst second", "spinning", "still");
        line("  from (s of the flight)", std::to_string(worstSpinning.from), std::to_string(worstStill.from));
        line("  frame time mean (ms)", fixed(worstSpinning.meanMs, 3), fixed(worstStill.meanMs, 3));
        line("  frames", std::to_string(worstSpinning.frames), std::to_string(worstStill.frames));
        std::printf("\n");
    }

    // The same figures again as numbers with fixed key names. Programs that read this line depend
    // on the names and on null for values that do not apply.
    Json j;
    j["benchmark"] = "cube_field";
    j["cubes"] = app.cubes;
    j["window"] = std::to_string(app.windowWidth) + "x" + std::to_string(app.windowHeight);
    j["render_system"] = app.renderSystem;
    j["cpu"] = cpu;
    j["cores"] = cores;
    j["field"] = options.field;
    j["threads"] = app.threads;
    j["view"] = options.viewName;
    j["draw"] = app.draw;
    j["warmup_frames"] = options.warmup;
    j["measured_frames"] = options.frames;
    // Three possible values: true, "alternate" or false. The command line refuses both graph
    // options together, so the order of the tests does not matter there.
    j["frame_graph"] = options.graph ? Json(true) : options.graphAlternate ? Json("alternate") : Json(false);
    j["allocation_counting"] = counting;
    // The same milestones as in the start-up table, to 2 decimals; "from_exec" tells whether the
    // total includes the time before main.
    j["startup_ms"] = Json{{"to_first_frame", rounded(ms(s.exec, s.firstFrame), 2)},
                           {"from_exec", s.fromExec},
                           {"to_main", s.fromExec ? Json(rounded(ms(s.exec, s.main), 2)) : Json(nullptr)},
                           {"setup", rounded(ms(s.main, s.prepare), 2)},
                           {"root", rounded(ms(s.prepare, s.resources), 2)},
                           {"resource_locations", rounded(ms(s.resources, s.window), 2)},
                           {"window", rounded(ms(s.window, s.scene), 2)},
                           {"scene_camera_viewport", rounded(ms(s.scene, s.groups), 2)},
                           {"resource_groups", rounded(ms(s.groups, s.buildStart), 2)},
                           {"field_build", rounded(ms(s.buildStart, s.buildEnd), 2)},
                           {"listener", rounded(ms(s.buildEnd, s.listenerReady), 2)},
                           {"first_frame", rounded(ms(s.listenerReady, s.firstFrame), 2)}};
    j["startup_peak_rss_kib"] = s.peakKb;
    j["spinning"] = jsonPhase(spinning, true, counting);
    j["still"] = jsonPhase(still, false, counting);
    j["ratio_median"] = rounded(ratio, 3);
    // The key is there in every report, null without a flight, unlike "graph_turns", which appears
    // only with --graph-alternate.
    j["flight"] = flight.empty() ? Json(nullptr)
                                 : Json{{"file", options.flight},
                                        {"frames", flight.size()},
                                        {"seconds", rounded(flightSeconds, 3)},
                                        {"worst_second", Json{{"spinning", jsonWorstSecond(worstSpinning)},
                                                              {"still", jsonWorstSecond(worstStill)}}}};
    j["run_peak_rss_kib"] = runPeakKb;
    if (options.graphAlternate)
    {
        // null for a kind of turn that had no frames, and for allocations
        // that the build cannot count.
        const auto turns = [&](const PhaseFigures& f) {
            // `known` is false only for allocations in a build that does not count them; the
            // medians are always passed as known.
            const auto value = [&](int shown, double v, int places, bool known) {
                return known && f.hadGraphTurn(shown) ? Json(rounded(v, places)) : Json(nullptr);
            };
            return Json{{"hidden_median_ms", value(0, f.graphMedianMs[0], 3, true)},
                        {"shown_median_ms", value(1, f.graphMedianMs[1], 3, true)},
                        {"hidden_allocs_mean", value(0, f.graphAllocs[0], 2, counting)},
                        {"shown_allocs_mean", value(1, f.graphAllocs[1], 2, counting)}};
        };
        j["graph_turns"] = Json{{"spinning", turns(spinning)}, {"still", turns(still)}};
    }
    // One line; text that is not valid UTF-8 is written with replacement
    // characters rather than ending the report.
    std::printf("%s\n", j.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
}

// One line for each measured frame, separated by spaces under a heading line, the still phase
// first as it was rendered. Frame numbers start at 0 in each phase, and warm-up frames are absent
// because they have no samples.
bool writeFrameLog(const RunInfo& run, const std::string& path)
{
    std::ofstream out(path);
    out << "phase frame frame_ms spin_ms allocs\n";
    for (const Phase* phase : {run.still, run.spinning})
        for (size_t i = 0; i < phase->samples.size(); ++i)
        {
            const FrameSample& s = phase->samples[i];
            out << phase->name << ' ' << i << ' ' << fixed(static_cast<double>(s.ns) / 1e6, 3) << ' '
                << fixed(static_cast<double>(s.spinNs) / 1e6, 3) << ' ' << s.allocs << '\n';
        }
    // A stream that failed to open, or failed on a write, stays failed and ignores what follows,
    // so this one test at the end covers the opening too.
    return static_cast<bool>(out);
}

}
