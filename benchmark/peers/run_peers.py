#!/usr/bin/python3
"""Runs bump_peers one case to a process and prints its tables.

Time (the default): every case runs in a process of its own, so that no other case's heap
history (glibc's freed blocks, its moved thresholds) reaches it; the cases run in a shuffled
order, shuffled again for each round, each process pinned to one of --cpus. A case's figure is
the median over the rounds, with the fastest and slowest round beside it.

    benchmark/peers/run_peers.py --program build/default/benchmark/peers/bump_peers \
        --cpus 12,13 --rounds 5 --out report.json

Instructions (--instructions): every case under valgrind --tool=callgrind, again a process
each, at the two --sizes; the figure is the difference between the two counts over the
difference in N, so that setup cancels.

In (d) the tables group the allocators by how a container reaches them (bound at compile time,
through std::pmr, the default allocator), and the summary sets arena_allocator against the
fastest peer bound at compile time and arena_resource against the fastest through std::pmr.

Exits non-zero when any case fails to run or to be counted.
"""

import argparse
import concurrent.futures
import json
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile

OURS = ("arena", "arena_resource")
# Shown for reference, not peers: the fixed-size arenas and the default allocator.
REFERENCE = ("downBump", "bAllocator", "std::allocator")
# (name, title, item, target ratio against the best peer, whether an item is one allocation:
# only there must the cost per item stay flat from the smallest N to the largest).
WORKLOADS = [
    ("blocks", "(a) mixed blocks of 8 to 64 bytes, then a reset", "block", 1.2, True),
    ("tree", "(b) expression tree, a std::string in each node, built and dropped", "node", 1.2, True),
    ("request", "(c) requests of 100 mixed blocks, each back to where it began", "block", 1.2, True),
    ("vector", "(d) std::vector, push_back", "element", 1.0, False),
    ("list", "(d) std::list, push_back", "element", 1.0, False),
    ("unordered_map", "(d) std::unordered_map, emplace", "element", 1.0, False),
    ("map", "(d) std::map, emplace", "element", 1.0, False),
]
GROWTH_LIMIT = 1.10
# How a container reaches its allocator in (d), and the table compares like with like: ours
# against the peers bound the same way. (binding, heading, our allocator bound that way)
BINDINGS = [
    ("bound", "bound at compile time (a standard allocator class)", "arena"),
    ("pmr", "through std::pmr (polymorphic_allocator, a virtual call per allocation)", "arena_resource"),
    ("default", "the default allocator", None),
]
CONTAINERS = ("vector", "list", "unordered_map", "map")


def binding(peer):
    """How a (d) case binds its allocator, told by its name (see container_cases.cpp)."""
    if peer == "std::allocator":
        return "default"
    return "pmr" if "pmr" in peer or "resource" in peer else "bound"


def groups(workload, allocators):
    """The rows of one table as [(heading or None, [allocator])]: (d) by binding, others whole."""
    if workload not in CONTAINERS:
        return [(None, allocators)]
    return [(heading, [p for p in allocators if binding(p) == name]) for name, heading, _ in BINDINGS
            if any(binding(p) == name for p in allocators)]


def comparisons(workload, row):
    """(label, our figure, fastest peer, its figure) for each comparison one row of N makes:
    the arena against every peer, or in (d) each binding's own against the peers bound alike."""
    if workload not in CONTAINERS:
        if "arena" not in row:
            return []
        peer, figure = best_peer(row)
        return [] if peer is None else [(workload, row["arena"], peer, figure)]
    made = []
    for name, _, ours in BINDINGS:
        if ours is None or ours not in row:
            continue
        peer, figure = best_peer({p: v for p, v in row.items() if binding(p) == name})
        if peer is not None:
            made.append((f"{workload}, {name}", row[ours], peer, figure))
    return made


def regex_escape(text):
    return re.sub(r"([.^$*+?()\[\]{}|\\])", r"\\\1", text)


def list_cases(program):
    out = subprocess.run([program, "--list"], check=True, capture_output=True, text=True).stdout
    cases = []
    for line in out.split():
        workload, peer, n = line.split("/")
        cases.append((workload, peer, int(n)))
    return cases


def run_timed(program, case, cpu, min_time):
    workload, peer, n = case
    name = f"{workload}/{peer}/{n}"
    command = ([] if cpu is None else ["taskset", "-c", str(cpu)]) + [
        program, f"--benchmark_filter=^{regex_escape(name)}$", f"--benchmark_min_time={min_time}",
        "--benchmark_format=json"]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        return None, f"{name}: exit status {done.returncode}\n{done.stderr}"
    try:
        runs = json.loads(done.stdout)["benchmarks"]
        rate = next(r["items_per_second"] for r in runs if r.get("run_name", r["name"]) == name)
    except (ValueError, KeyError, StopIteration):
        return None, f"{name}: no rate in its report\n{done.stdout[-2000:]}"
    return 1e9 / rate, None


def measure_times(args, cases):
    cpus = [int(c) for c in args.cpus.split(",")] if args.cpus else [None]
    shuffle = random.Random(args.seed)
    samples = {case: [] for case in cases}
    errors = []
    for _ in range(args.rounds):
        order = list(cases)
        shuffle.shuffle(order)
        # One worker per cpu, each taking the next case of the shuffled round.
        pending = iter(order)
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(cpus)) as pool:
            def worker(cpu):
                for case in pending:
                    ns, error = run_timed(args.program, case, cpu, args.min_time)
                    if error:
                        errors.append(error)
                    else:
                        samples[case].append(ns)
            list(pool.map(worker, cpus))
    figures = {}
    for case, values in samples.items():
        if values:
            figures[case] = (statistics.median(values), min(values), max(values))
    return figures, errors


def count_case(args, name, work):
    small, large = args.size_list
    out = os.path.join(work, re.sub(r"[^A-Za-z0-9_]", "_", name) + ".out")
    command = [args.valgrind, "--tool=callgrind", f"--callgrind-out-file={out}", args.program, "--instructions",
               f"^{regex_escape(name)}$", str(small), str(large)]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        return None, f"{name}: exit status {done.returncode}\n{done.stderr[-3000:]}"
    counts = {}
    for dump in os.listdir(work):
        if not dump.startswith(os.path.basename(out) + "."):
            continue
        items, total = None, None
        with open(os.path.join(work, dump), encoding="utf-8") as lines:
            for line in lines:
                if line.startswith("desc: Trigger: Client Request: peers "):
                    items = int(line.split()[-1])
                elif line.startswith("summary: ") or line.startswith("totals: "):
                    total = int(line.split()[1])
        if items is not None and total is not None:
            counts[items] = total
    if sorted(counts) != [small, large]:
        return None, f"{name}: expected counts at {small} and {large}, read {sorted(counts)}"
    return counts, None


def measure_instructions(args, cases):
    names = sorted({f"{w}/{p}" for w, p, _ in cases})
    figures, errors = {}, []
    with tempfile.TemporaryDirectory() as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for name, (counts, error) in zip(names, pool.map(lambda n: count_case(args, n, work), names)):
                if error:
                    errors.append(error)
                else:
                    figures[name] = counts
    return figures, errors


def fmt(value):
    return f"{value:.2f}" if value < 100 else f"{value:.1f}"


def verdict(ok):
    return "met" if ok else "MISSED"


def best_peer(row):
    """The fastest peer of {allocator: figure}, ours and the references left out."""
    peers = {p: v for p, v in row.items() if p not in OURS and p not in REFERENCE}
    if not peers:
        return None, None
    peer = min(peers, key=lambda p: peers[p][0] if isinstance(peers[p], tuple) else peers[p])
    return peer, peers[peer]


def label(peer):
    return peer + (" (reference)" if peer in REFERENCE else "")


def print_time_tables(figures, out):
    sizes = sorted({n for _, _, n in figures})
    summary = []
    for workload, title, unit, target, flat in WORKLOADS:
        rows = {(p, n): v for (w, p, n), v in figures.items() if w == workload}
        if not rows:
            continue
        allocators = sorted({p for p, _ in rows}, key=lambda p: (p not in OURS, p in REFERENCE, p))
        out.write(f"\n{title}: ns per {unit}, median of the rounds [fastest, slowest]\n")
        out.write(f"  {'allocator':<40}" + "".join(f"{'N = ' + str(n):>28}" for n in sizes) + "\n")
        for heading, members in groups(workload, allocators):
            if heading:
                out.write(f"  {heading}:\n")
            for peer in members:
                cells = []
                for n in sizes:
                    v = rows.get((peer, n))
                    cells.append(f"{fmt(v[0]) + ' [' + fmt(v[1]) + ', ' + fmt(v[2]) + ']' if v else '-':>28}")
                out.write(f"  {label(peer):<40}" + "".join(cells) + "\n")
        for n in sizes:
            row = {p: v for (p, m), v in rows.items() if m == n}
            for name, ours, peer, figure in comparisons(workload, row):
                summary.append((name, n, ours[0], peer, figure[0], figure[0] / ours[0], target))
        ours = [rows[("arena", n)][0] for n in sizes if ("arena", n) in rows]
        if flat and len(ours) > 1:
            growth = ours[-1] / ours[0]
            out.write(f"  arena from N = {sizes[0]} to {sizes[-1]}: {growth:.2f}x per {unit} "
                      f"(target within {GROWTH_LIMIT:.2f}x): {verdict(abs(growth - 1) <= GROWTH_LIMIT - 1)}\n")
    out.write("\nSummary, time: the arena against the fastest peer of each row (peer / arena, higher is better);\n"
              "in (d) arena_allocator against the peers bound at compile time, arena_resource against those\n"
              "through std::pmr\n")
    out.write(f"  {'workload':<22}{'N':>10}{'ours ns':>10}  {'fastest peer':<32}{'its ns':>9}{'ratio':>8}"
              f"{'target':>9}  verdict\n")
    for workload, n, ours, peer, theirs, ratio, target in summary:
        out.write(f"  {workload:<22}{n:>10}{fmt(ours):>10}  {peer:<32}{fmt(theirs):>9}{ratio:>7.2f}x"
                  f"{'>= ' + format(target, '.1f') + 'x':>9}  {verdict(ratio >= target)}\n")


def print_instruction_tables(figures, sizes, out):
    small, large = sizes
    out.write(f"\nInstructions per item under callgrind: (count at N = {large} - count at N = {small}) / "
              f"({large} - {small}); beside it the whole pass per item at each N\n")
    summary = []
    for workload, title, unit, target, flat in WORKLOADS:
        rows = {name.split("/", 1)[1]: c for name, c in figures.items() if name.split("/", 1)[0] == workload}
        if not rows:
            continue
        marginal = {p: (c[large] - c[small]) / (large - small) for p, c in rows.items()}
        out.write(f"\n{title}: instructions per {unit}\n")
        out.write(f"  {'allocator':<40}{'marginal':>12}{'N = ' + str(small):>14}{'N = ' + str(large):>14}\n")
        for heading, members in groups(workload, sorted(rows, key=lambda p: (p not in OURS, p in REFERENCE, p))):
            if heading:
                out.write(f"  {heading}:\n")
            for peer in members:
                c = rows[peer]
                out.write(f"  {label(peer):<40}{fmt(marginal[peer]):>12}{fmt(c[small] / small):>14}"
                          f"{fmt(c[large] / large):>14}\n")
        for name, ours, peer, figure in comparisons(workload, marginal):
            mine = "arena_resource" if name.endswith(", pmr") else "arena"
            growth = (rows[mine][large] / large) / (rows[mine][small] / small)
            summary.append((name, ours, peer, figure, figure / ours, target, growth if flat else None))
    out.write("\nSummary, instructions: the arena's marginal count against the fewest of any peer; in (d)\n"
              "arena_allocator against the peers bound at compile time, arena_resource against those through\n"
              "std::pmr\n")
    out.write(f"  {'workload':<22}{'ours':>9}  {'fewest peer':<32}{'its':>9}{'ratio':>8}{'target':>9}  verdict"
              f"   ours per item, N = {large} / N = {small}\n")
    for workload, ours, peer, theirs, ratio, target, growth in summary:
        out.write(f"  {workload:<22}{fmt(ours):>9}  {peer:<32}{fmt(theirs):>9}{ratio:>7.3f}x"
                  f"{'>= ' + format(target, '.1f') + 'x':>9}  {verdict(ratio >= target):<7}   "
                  + ("-" if growth is None else f"{growth:.2f}x ({verdict(abs(growth - 1) <= GROWTH_LIMIT - 1)})")
                  + "\n")


def write_report(figures, path):
    """The figures as Google Benchmark aggregates (rates), which charts.py reads."""
    runs = []
    for (workload, peer, n), (median, fastest, slowest) in sorted(figures.items()):
        name = f"{workload}/{peer}/{n}"
        # A rate's minimum is the slowest round.
        for aggregate, ns in (("median", median), ("min", slowest), ("max", fastest)):
            runs.append({"name": f"{name}_{aggregate}", "run_name": name, "run_type": "aggregate",
                         "aggregate_name": aggregate, "items_per_second": 1e9 / ns})
    with open(path, "w", encoding="utf-8") as report:
        json.dump({"context": {"program": "bump_peers"}, "benchmarks": runs}, report, indent=1)
        report.write("\n")


def read_report(path):
    """The figures of a report written by --out, back as {(workload, allocator, N): figure}."""
    with open(path, encoding="utf-8") as report:
        runs = json.load(report)["benchmarks"]
    stats = {}
    for run in runs:
        workload, peer, n = run["run_name"].split("/")
        stats.setdefault((workload, peer, int(n)), {})[run["aggregate_name"]] = 1e9 / run["items_per_second"]
    # The slowest round has the smallest rate, the "min" aggregate.
    return {case: (s["median"], s["max"], s["min"]) for case, s in stats.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default="build/default/benchmark/peers/bump_peers")
    parser.add_argument("--sizes", help="comma-separated N (default: every N; with --instructions 1000,100000)")
    parser.add_argument("--filter", default="", help="a regular expression over workload/allocator")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--min-time", default="0.2", help="Google Benchmark's --benchmark_min_time, seconds")
    parser.add_argument("--cpus", default="", help="comma-separated cores to pin to, one worker each")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", help="write the time figures as JSON, for benchmark/compare/charts.py --peers")
    parser.add_argument("--from", dest="report", help="print the time tables of a report written by --out")
    parser.add_argument("--instructions", action="store_true")
    parser.add_argument("--valgrind", default="valgrind")
    parser.add_argument("--jobs", type=int, default=4, help="callgrind processes at once")
    args = parser.parse_args()

    if args.report:
        print_time_tables(read_report(args.report), sys.stdout)
        return 0
    cases = [c for c in list_cases(args.program) if re.search(args.filter, f"{c[0]}/{c[1]}")]
    if args.instructions:
        args.size_list = [int(s) for s in (args.sizes or "1000,100000").split(",")]
        if len(args.size_list) != 2 or args.size_list[0] >= args.size_list[1]:
            parser.error("--instructions takes two sizes, the smaller first")
        figures, errors = measure_instructions(args, cases)
        print_instruction_tables(figures, args.size_list, sys.stdout)
    else:
        if args.sizes:
            wanted = {int(s) for s in args.sizes.split(",")}
            cases = [c for c in cases if c[2] in wanted]
        figures, errors = measure_times(args, cases)
        print_time_tables(figures, sys.stdout)
        if args.out:
            write_report(figures, args.out)
    if not cases:
        errors.append("no case selected")
    for error in errors:
        sys.stderr.write(f"run_peers: {error}\n")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
