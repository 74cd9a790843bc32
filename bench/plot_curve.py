#!/usr/bin/env python3
"""Turns the benchmark's JSON lines from a curve run (one per field size and
thread count) into a table (Markdown) and a plot (PNG) of the cost of one cube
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

    threads = sorted({r["threads"] for r in runs})
    counts = sorted({r["cubes"] for r in runs})
    by = {(r["threads"], r["cubes"]): r for r in runs}

    lines = [
        "# Cost of one cube per frame (ns, median frame time / cubes)",
        "",
        "machine: %s, %d cores; frames per run: %s" % (
            runs[0]["cpu"], runs[0]["cores"],
            ", ".join("%d cubes %d" % (c, by[(threads[0], c)]["measured_frames"]) for c in counts
                      if (threads[0], c) in by)),
        "",
        "| cubes | threads | spinning ms | still ms | spinning ns/cube | still ns/cube | spinning / still | peak RSS MiB |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for c in counts:
        for t in threads:
            r = by.get((t, c))
            if not r:
                continue
            spin, still = r["spinning"]["frame_ms"]["median"], r["still"]["frame_ms"]["median"]
            lines.append("| %d | %d | %.2f | %.2f | %.1f | %.1f | %.2f | %.0f |" % (
                c, t, spin, still, per_cube_ns(r, "spinning"), per_cube_ns(r, "still"), spin / still,
                r["run_peak_rss_kib"] / 1024))
    with open(os.path.join(out_dir, "cube_cost.md"), "w") as f:
        f.write("\n".join(lines) + "\n")

    fig, ax = plt.subplots(figsize=(8, 5), dpi=100)
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for i, t in enumerate(threads):
        xs = [c for c in counts if (t, c) in by]
        colour = colours[i % len(colours)]
        ax.plot(xs, [per_cube_ns(by[(t, c)], "spinning") for c in xs], "o-", color=colour,
                label="spinning, %d thread%s" % (t, "" if t == 1 else "s"))
        ax.plot(xs, [per_cube_ns(by[(t, c)], "still") for c in xs], "s--", color=colour, alpha=0.6,
                label="still, %d thread%s" % (t, "" if t == 1 else "s"))
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xticks(counts)
    ax.set_xticklabels(["{:,}".format(c) for c in counts])
    ax.set_xlabel("cubes in the field")
    ax.set_ylabel("ns per cube per frame (median frame / cubes)")
    ax.set_title("Cube field: cost of one cube in one frame")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=7, ncol=2)
    fig.tight_layout()
    fig.savefig(os.path.join(out_dir, "cube_cost.png"))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
