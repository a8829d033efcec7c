#!/usr/bin/python3
"""Turns bump_compare's JSON report into SVG charts.

    build/default/benchmark/compare/bump_compare --benchmark_out=report.json \
        --benchmark_out_format=json ...
    /usr/bin/python3 benchmark/compare/charts.py report.json benchmark/compare/charts

Writes arenas.svg (ns per allocation against N, log scales, every allocator in both regimes),
aligned.svg, containers.svg (ns per element against N) and copies.svg (handles, strings,
memcpy). With repetitions in the report each point is the median, and a bar spans the fastest
to the slowest repetition. Needs matplotlib (Debian: python3-matplotlib).

    /usr/bin/python3 benchmark/compare/charts.py --peers peers.json benchmark/peers/charts

writes peers.svg from the report of benchmark/peers/run_peers.py --out peers.json.
"""

import json
import os
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)

# SVG output that does not change from one run of the script to the next on the same data.
plt.rcParams["svg.hashsalt"] = "bump_compare"
plt.rcParams["svg.fonttype"] = "none"


def read_figures(path):
    """{run name: (median, fastest, slowest)} in ns per item, from items_per_second."""
    with open(path, encoding="utf-8") as report:
        runs = json.load(report)["benchmarks"]
    singles, aggregates = {}, {}
    for run in runs:
        rate = run.get("items_per_second")
        if not rate or run.get("error_occurred"):
            continue
        ns = 1e9 / rate
        name = run.get("run_name", run["name"])
        if run.get("run_type") == "aggregate":
            aggregates.setdefault(name, {})[run["aggregate_name"]] = ns
        else:
            singles.setdefault(name, []).append(ns)
    figures = {}
    for name, values in singles.items():
        values.sort()
        figures[name] = (values[len(values) // 2], values[0], values[-1])
    for name, stats in aggregates.items():
        if "median" in stats:
            # A rate's minimum is the slowest repetition.
            median = stats["median"]
            figures[name] = (median, stats.get("max", median), stats.get("min", median))
    return figures


def series(figures, prefix):
    """The points (N, median, fastest, slowest) of the runs named prefix/<N>, by N."""
    points = []
    for name, (median, fastest, slowest) in figures.items():
        head, _, tail = name.rpartition("/")
        if head == prefix and tail.isdigit():
            points.append((int(tail), median, fastest, slowest))
    return sorted(points)


def plot_line(axes, points, label, style):
    if not points:
        return
    ns = [p[0] for p in points]
    medians = [p[1] for p in points]
    below = [p[1] - p[2] for p in points]
    above = [p[3] - p[1] for p in points]
    axes.errorbar(ns, medians, yerr=[below, above], label=label, capsize=3, marker="o", markersize=4, **style)


def legend(axes):
    """One legend, on the first chart that has lines."""
    for ax in axes:
        if ax.get_legend_handles_labels()[0]:
            ax.legend(fontsize="small")
            return


def log_axes(axes, title, ylabel):
    axes.set_xscale("log")
    axes.set_yscale("log")
    axes.set_title(title)
    axes.set_xlabel("N")
    axes.set_ylabel(ylabel)
    axes.grid(True, which="both", linewidth=0.3)


def arenas_chart(figures, path):
    shapes = ["int", "double", "char[256]"]
    kinds = ["floor", "downBump", "bAllocator", "pmr"]
    colours = {"floor": "black", "downBump": "tab:blue", "bAllocator": "tab:green", "pmr": "tab:orange",
               "malloc": "tab:red", "new": "tab:purple"}
    fig, axes = plt.subplots(1, len(shapes), figsize=(15, 5), sharey=True)
    for ax, shape in zip(axes, shapes):
        for kind in kinds:
            for regime, line in (("registers", "-"), ("memory", "--")):
                plot_line(ax, series(figures, f"arena/{kind}/{regime}/{shape}"), f"{kind}, state in {regime}",
                          {"color": colours[kind], "linestyle": line})
        for kind in ("malloc", "new"):
            plot_line(ax, series(figures, f"arena/{kind}/{shape}"), kind, {"color": colours[kind]})
        log_axes(ax, f"blocks of {shape}", "ns per allocation")
    legend(axes)
    fig.suptitle("One allocation, filling N blocks (pmr aligns, alloc<T> does not)")
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def bars(ax, groups, labels, values, title, ylabel, log=False):
    """Grouped bars: values[label][group] = (median, fastest, slowest) or None."""
    width = 0.8 / max(1, len(labels))
    for i, label in enumerate(labels):
        xs, heights, below, above = [], [], [], []
        for g, group in enumerate(groups):
            figure = values[label].get(group)
            if figure is None:
                continue
            xs.append(g + (i - (len(labels) - 1) / 2) * width)
            heights.append(figure[0])
            below.append(figure[0] - figure[1])
            above.append(figure[2] - figure[0])
        if xs:
            ax.bar(xs, heights, width, yerr=[below, above], capsize=2, label=label)
    ax.set_xticks(range(len(groups)))
    ax.set_xticklabels(groups)
    ax.set_title(title)
    ax.set_ylabel(ylabel)
    if log:
        ax.set_yscale("log")
    ax.grid(True, axis="y", which="both", linewidth=0.3)
    if len(labels) > 1:
        ax.legend(fontsize="small")


def aligned_chart(figures, path):
    shapes = ["int", "double", "line64"]
    kinds = ["pmr", "downBump.allocAligned", "bAllocator.allocAligned", "downBump.alloc", "bAllocator.alloc"]
    fig, axes = plt.subplots(1, 2, figsize=(13, 5), sharey=True)
    for ax, regime in zip(axes, ("registers", "memory")):
        values = {}
        for kind in kinds:
            values[kind] = {}
            for shape in shapes:
                points = series(figures, f"aligned/{kind}/{regime}/{shape}")
                if points:
                    values[kind][shape] = points[-1][1:]
        bars(ax, shapes, kinds, values, f"aligned blocks, state in {regime}", "ns per allocation")
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def containers_chart(figures, path):
    containers = ["vector", "list", "map", "unordered_map"]
    sources = ["default", "monotonic", "pool", "resource.downBump", "resource.bAllocator", "allocator.downBump",
               "allocator.bAllocator"]
    fig, axes = plt.subplots(1, len(containers), figsize=(18, 5))
    for ax, container in zip(axes, containers):
        for source in sources:
            plot_line(ax, series(figures, f"container/{container}/{source}"), source, {})
        log_axes(ax, f"std::{container}", "ns per element")
    legend(axes)
    fig.suptitle("Filling a container with N elements and destroying it")
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def copies_chart(figures, path):
    fig, axes = plt.subplots(1, 3, figsize=(16, 5))
    handles = {"copy": {}}
    for label, name in (("temp_ref", "handle/temp_ref"),
                        ("shared_ptr,\nbefore any thread", "handle/shared_ptr/before_any_thread"),
                        ("shared_ptr,\nafter one thread", "handle/shared_ptr/after_one_thread")):
        if name in figures:
            handles["copy"][label] = figures[name]
    bars(axes[0], list(handles["copy"]), ["copy"], handles, "copy and destroy one handle", "ns")
    lengths = ["16", "1024", "65536"]
    strings = {"my_string": {}, "std::string": {}}
    for label, base in (("my_string", "string/my_string"), ("std::string", "string/std_string")):
        for length in lengths:
            if f"{base}/{length}" in figures:
                strings[label][length] = figures[f"{base}/{length}"]
    bars(axes[1], lengths, list(strings), strings, "copy and destroy one string, by length", "ns", log=True)
    copies = {"memcpy 64 KiB": {}}
    for label, name in (("same place\nin page", "memcpy/same_place_in_page/65536"),
                        ("16 bytes further\n(as std::string's)", "memcpy/16_bytes_further/65536")):
        if name in figures:
            copies["memcpy 64 KiB"][label] = figures[name]
    bars(axes[2], list(copies["memcpy 64 KiB"]), ["memcpy 64 KiB"], copies, "memcpy between two fixed buffers", "ns")
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


# The peers chart: one panel per workload, each allocator in one colour on every panel.
PEER_WORKLOADS = [("blocks", "(a) mixed blocks, then a reset", "ns per block"),
                  ("tree", "(b) expression tree, built and dropped", "ns per node"),
                  ("request", "(c) requests of 100 blocks, rewound", "ns per block"),
                  ("vector", "(d) std::vector", "ns per element"),
                  ("list", "(d) std::list", "ns per element"),
                  ("unordered_map", "(d) std::unordered_map", "ns per element"),
                  ("map", "(d) std::map", "ns per element")]


def peers_chart(figures, path):
    allocators = sorted({name.split("/")[1] for name in figures if name.count("/") == 2})
    ours = [a for a in allocators if a.startswith("arena")]
    others = [a for a in allocators if a not in ours]
    palette = plt.get_cmap("tab20").colors
    styles = {a: {"color": "black", "linewidth": 2.5, "linestyle": "-" if a == "arena" else ":"} for a in ours}
    styles.update({a: {"color": palette[i % len(palette)], "linewidth": 1} for i, a in enumerate(others)})
    fig, axes = plt.subplots(2, 4, figsize=(20, 9))
    panels = list(axes.flat)
    for ax, (workload, title, ylabel) in zip(panels, PEER_WORKLOADS):
        for allocator in ours + others:
            plot_line(ax, series(figures, f"{workload}/{allocator}"), allocator, styles[allocator])
        log_axes(ax, title, ylabel)
    # The last panel holds the legend of every line.
    handles, labels = {}, {}
    for ax in panels[:len(PEER_WORKLOADS)]:
        for handle, text in zip(*ax.get_legend_handles_labels()):
            handles.setdefault(text, handle)
    panels[-1].axis("off")
    if handles:
        panels[-1].legend(list(handles.values()), list(handles), loc="center", fontsize="small")
    fig.suptitle("bump_arenas::arena beside other arenas and pools, each case in a process of its own")
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def main(argv):
    if len(argv) == 4 and argv[1] == "--peers":
        os.makedirs(argv[3], exist_ok=True)
        peers_chart(read_figures(argv[2]), os.path.join(argv[3], "peers.svg"))
        return 0
    if len(argv) != 3:
        sys.stderr.write("usage: charts.py <bump_compare JSON report> <output directory>\n"
                         "       charts.py --peers <run_peers.py JSON report> <output directory>\n")
        return 2
    figures = read_figures(argv[1])
    os.makedirs(argv[2], exist_ok=True)
    arenas_chart(figures, os.path.join(argv[2], "arenas.svg"))
    aligned_chart(figures, os.path.join(argv[2], "aligned.svg"))
    containers_chart(figures, os.path.join(argv[2], "containers.svg"))
    copies_chart(figures, os.path.join(argv[2], "copies.svg"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
