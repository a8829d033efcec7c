#!/usr/bin/env python3
"""Instructions per request of the concurrent arena's common path beside the growing arena's.

Runs bump_threads_instructions under callgrind, reads back each fill's instructions at two sizes
and prints the difference per request, for the fills in the program itself and for the same
fills built into a shared library. Counts are exact and the same on every run of one binary.
Exits 1 when the concurrent arena's common path, in the program, takes more than 3
instructions beyond the growing arena's.

Usage: threads_instructions.py [--program build/default/benchmark/peers/bump_threads_instructions]
                               [--valgrind valgrind]
"""
import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile

MOST_EXTRA = 3.0


def counts(program, valgrind):
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "profile")
        run = subprocess.run([valgrind, "--tool=callgrind", f"--callgrind-out-file={out}", program],
                             capture_output=True, text=True)
        if run.returncode != 0:
            sys.stderr.write(run.stdout + run.stderr)
            sys.exit(1)
        found = {}
        for dump in glob.glob(out + ".*"):
            name = size = None
            with open(dump) as f:
                for line in f:
                    m = re.match(r"desc: Trigger: Client Request: threads (\S+) (\d+)", line)
                    if m:
                        name, size = m.group(1), int(m.group(2))
                    m = re.match(r"summary: (\d+)", line)
                    if m and name is not None:
                        found.setdefault(name, {})[size] = int(m.group(1))
        return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default="build/default/benchmark/peers/bump_threads_instructions")
    parser.add_argument("--valgrind", default="valgrind")
    args = parser.parse_args()

    per = {}
    for name, sizes in counts(args.program, args.valgrind).items():
        if len(sizes) != 2:
            sys.exit(f"threads_instructions: {name} was counted at {sorted(sizes)}, not at two sizes")
        small, large = sorted(sizes)
        per[name] = (sizes[large] - sizes[small]) / (large - small)

    print("Concurrent arena, common path: instructions per request (callgrind, one thread)")
    print(f"  {'request':<22}{'arena':>8}{'concurrent':>12}{'extra':>8}{'in a .so':>10}{'extra':>8}  verdict")
    missed = False
    for request in ("allocAligned<int>", "allocBytes(24,16)"):
        needed = [f"arena.{request}", f"concurrent_arena.{request}", f"shared:concurrent_arena.{request}"]
        if any(n not in per for n in needed):
            sys.exit(f"threads_instructions: missing counts for {request}")
        ours, theirs, shared = (per[n] for n in needed)
        ok = theirs - ours <= MOST_EXTRA
        missed |= not ok
        print(f"  {request:<22}{ours:>8.2f}{theirs:>12.2f}{theirs - ours:>+8.2f}{shared:>10.2f}{shared - ours:>+8.2f}"
              f"  {'met' if ok else 'MISSED'} (at most +{MOST_EXTRA:g} in the program)")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
