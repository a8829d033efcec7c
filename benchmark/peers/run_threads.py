#!/usr/bin/env python3
"""Runs the threads workload of bump_peers (and bump_peers_tcmalloc) and prints its tables.

Each of T threads makes N mixed small blocks (workload (a)), then a tree of N nodes with a
std::string in each (workload (b)), from one shared allocator, reset between passes by one
thread. For every peer and T: the time per allocation (the pass's wall time times T over its
T * 2N allocations: what one allocation costs its thread), the throughput (allocations per
second of wall time), and the throughput of the threads' part alone (the pass without its reset,
which one thread makes). Medians over --repetitions runs; wall times on a shared machine are
noisy, and the machine's core count and load are printed with them.

Usage: run_threads.py [--program build/default/benchmark/peers/bump_peers]
                      [--tcmalloc build/default/benchmark/peers/bump_peers_tcmalloc]
                      [--repetitions 5] [--min-time 0.2] [--filter REGEX]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

REFERENCE = "protobuf::Arena"
OURS = "concurrent_arena"
PER_ALLOCATION_TARGET = 1.5  # ours at least this many times faster per allocation, at every T
SCALING_TARGET = 6.0  # throughput at 8 threads over 1 thread, with 8 free cores


def run(program, args):
    command = [program, "--benchmark_filter=^threads/" + (args.filter or ""), "--benchmark_format=json",
               f"--benchmark_repetitions={args.repetitions}", f"--benchmark_min_time={args.min_time}"]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode == 0 and not done.stdout.strip():
        return {"benchmarks": [], "context": {}}  # the filter matched none of its cases
    if done.returncode != 0:
        sys.stderr.write(done.stderr)
        sys.exit(f"run_threads: {program} failed with status {done.returncode}")
    return json.loads(done.stdout)


def collect(reports):
    """{(peer, T): {"ips": [...], "team": [...], "n": N}} from the repetitions' runs."""
    found = {}
    for report in reports:
        for b in report["benchmarks"]:
            if b.get("run_type") != "iteration":
                continue
            # threads/<peer>/<T>/<N>[/real_time]; a peer's name may hold a slash.
            parts = [p for p in b["run_name"].split("/")[1:] if p != "real_time"]
            peer, threads, n = "/".join(parts[:-2]), parts[-2], parts[-1]
            entry = found.setdefault((peer, int(threads)), {"ips": [], "team": [], "cpu": [], "n": int(n)})
            entry["ips"].append(b["items_per_second"])
            entry["team"].append(b["team_seconds"])
            entry["cpu"].append(b["cpu_seconds"])
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default="build/default/benchmark/peers/bump_peers")
    parser.add_argument("--tcmalloc", default="build/default/benchmark/peers/bump_peers_tcmalloc")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--min-time", default="0.2")
    parser.add_argument("--filter", default="", help="a regular expression over <peer>/<T>")
    args = parser.parse_args()

    load_before = os.getloadavg()[0]
    reports = [run(args.program, args)]
    if args.tcmalloc and os.path.exists(args.tcmalloc):
        reports.append(run(args.tcmalloc, args))
    load_after = os.getloadavg()[0]
    figures = collect(reports)
    if not figures:
        sys.exit("run_threads: no threads case ran")

    peers = []
    for peer, _ in figures:
        if peer not in peers:
            peers.append(peer)
    teams = sorted({t for _, t in figures})
    n = next(iter(figures.values()))["n"]
    context = reports[0].get("context", {})
    cores = os.cpu_count()
    print(f"Threads workload: each of T threads makes {n} mixed small blocks, then a tree of {n} nodes, from one")
    print("shared allocator, reset between passes by one thread.")
    print(f"Machine: {cores} cores ({context.get('num_cpus')} as Google Benchmark counts them), load average "
          f"{load_before:.1f} before the run and {load_after:.1f} after; medians of {args.repetitions} runs.")

    def median(peer, t, what):
        entry = figures.get((peer, t))
        return statistics.median(entry[what]) if entry else None

    def per_allocation(peer, t):
        ips = median(peer, t, "ips")
        return None if ips is None else 1e9 * t / ips

    def throughput(peer, t):
        ips = median(peer, t, "ips")
        return None if ips is None else ips / 1e6

    def team_throughput(peer, t):
        team = median(peer, t, "team")
        return None if team is None else t * 2 * n / team / 1e6

    def cpu_per_allocation(peer, t):
        cpu = median(peer, t, "cpu")
        return None if cpu is None else 1e9 * cpu / (t * 2 * n)

    def table(title, cell, digits):
        print()
        print(title)
        print(f"  {'peer':<22}" + "".join(f"{'T=' + str(t):>10}" for t in teams))
        for peer in peers:
            values = [cell(peer, t) for t in teams]
            print(f"  {peer:<22}" + "".join(f"{'-':>10}" if v is None else f"{v:>10.{digits}f}" for v in values))

    table("ns per allocation (the thread's time: wall time x T / allocations)", per_allocation, 2)
    table("throughput, millions of allocations per second of wall time", throughput, 1)
    table("throughput of the threads' part alone (the pass without its reset), millions per second",
          team_throughput, 1)
    table("CPU ns per allocation in the threads' part (their CPU time / allocations: flat when nothing contends)",
          cpu_per_allocation, 2)

    print()
    print("Targets")
    for t in teams:
        ours, theirs = per_allocation(OURS, t), per_allocation(REFERENCE, t)
        if ours is None or theirs is None:
            continue
        ratio = theirs / ours
        verdict = "met" if ratio >= PER_ALLOCATION_TARGET else "MISSED"
        print(f"  T={t:<3} per allocation: {OURS} {ours:.2f} ns, {REFERENCE} {theirs:.2f} ns: {ratio:.2f}x "
              f"(at least {PER_ALLOCATION_TARGET}x) {verdict}")
    if (OURS, 1) in figures and (OURS, 8) in figures:
        scaling = throughput(OURS, 8) / throughput(OURS, 1)
        part = team_throughput(OURS, 8) / team_throughput(OURS, 1)
        free = cores - load_before
        valid = "" if free >= 8 else f" (only about {max(free, 0):.0f} of {cores} cores were free: not a fair test)"
        verdict = "met" if scaling >= SCALING_TARGET else "MISSED"
        print(f"  throughput at 8 threads over 1: {scaling:.2f}x (at least {SCALING_TARGET}x) {verdict}{valid}; "
              f"the threads' part alone: {part:.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
