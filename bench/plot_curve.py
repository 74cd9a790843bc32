#!/usr/bin/env python3
"""Turns the benchmark's JSON lines from a curve run (one per field size and
thread count, in the start view and with the whole field in view) into a table (Markdown) and a plot (PNG) of the cost of one cube
in one frame, in nanoseconds, spinning and still, against the number of cubes.

    plot_curve.py RESULTS.jsonl OUT_DIR
"""
import json
import os
import sys

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402


def main():
    results_path, out_dir = sys.argv[1], sys.argv[2]
    runs = [json.loads(line) for line in open(results_path) if line.startswith("{")]
    if not runs:
        sys.exit("plot_curve.py: no results in " + results_path)
    os.makedirs(out_dir, exist_ok=True)

    def per_cube_ns(run, phase):
        return run[phase]["frame_ms"]["median"] * 1e6 / run["cubes"]

    # Runs from before the benchmark named its view were in the start view.
    views = list(dict.fromkeys(r.get("view", "start") for r in runs))
    threads = sorted({r["threads"] for r in runs})
    counts = sorted({r["cubes"] for r in runs})
    by = {(r.get("view", "start"), r["threads"], r["cubes"]): r for r in runs}

    lines = [
        "# Cost of one cube per frame (ns, median frame time / cubes)",
        "",
        "machine: %s, %d cores; frames per run: %s" % (
            runs[0]["cpu"], runs[0]["cores"],
            "; ".join("%s view: " % v + ", ".join(
                "%d cubes %d" % (c, by[(v, threads[0], c)]["measured_frames"]) for c in counts
                if (v, threads[0], c) in by) for v in views)),
        "",
        "| view | cubes | threads | spinning ms | still ms | spinning ns/cube | still ns/cube | spinning / still | peak RSS MiB |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for v in views:
        for c in counts:
            for t in threads:
                r = by.get((v, t, c))
                if not r:
                    continue
                spin, still = r["spinning"]["frame_ms"]["median"], r["still"]["frame_ms"]["median"]
                lines.append("| %s | %d | %d | %.2f | %.2f | %.1f | %.1f | %.2f | %.0f |" % (
                    v, c, t, spin, still, per_cube_ns(r, "spinning"), per_cube_ns(r, "still"), spin / still,
                    r["run_peak_rss_kib"] / 1024))
    with open(os.path.join(out_dir, "cube_cost.md"), "w") as f:
        f.write("\n".join(lines) + "\n")

    # One panel per view, side by side.
    fig, axes = plt.subplots(1, len(views), figsize=(8 * len(views), 5), dpi=100, squeeze=False)
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    titles = {"start": "the start view", "above": "the whole field in view", "row": "along a row"}
    for ax, v in zip(axes[0], views):
        for i, t in enumerate(threads):
            xs = [c for c in counts if (v, t, c) in by]
            colour = colours[i % len(colours)]
            ax.plot(xs, [per_cube_ns(by[(v, t, c)], "spinning") for c in xs], "o-", color=colour,
                    label="spinning, %d thread%s" % (t, "" if t == 1 else "s"))
            ax.plot(xs, [per_cube_ns(by[(v, t, c)], "still") for c in xs], "s--", color=colour, alpha=0.6,
                    label="still, %d thread%s" % (t, "" if t == 1 else "s"))
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_xticks(counts)
        ax.set_xticklabels(["{:,}".format(c) for c in counts])
        ax.set_xlabel("cubes in the field")
        ax.set_ylabel("ns per cube per frame (median frame / cubes)")
        ax.set_title("Cost of one cube in one frame, %s" % titles.get(v, v))
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=7, ncol=2)
    fig.tight_layout()
    fig.savefig(os.path.join(out_dir, "cube_cost.png"))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
