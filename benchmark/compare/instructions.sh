#!/usr/bin/env bash
# Prints bump_compare's tables in instructions per item: runs every case at two sizes under
# valgrind --tool=callgrind, reads back the instructions of each, and hands them to
# bump_compare, which prints the difference per item. Counts are exact and the same on every
# run of one binary, unlike times.
#   benchmark/compare/instructions.sh [path/to/bump_compare [part of a case name]]
set -euo pipefail
program=${1:-build/default/benchmark/compare/bump_compare}
filter=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! valgrind --tool=callgrind --callgrind-out-file="$work/profile" "$program" "--instructions=$filter" \
     >"$work/log" 2>&1; then
  cat "$work/log" >&2
  exit 1
fi
# Each dump names its case and size ("desc: Trigger: Client Request: bump <name> <items>")
# and then gives its total ("summary: <instructions>").
for dump in "$work"/profile.*; do
  awk '/^desc: Trigger: Client Request: bump / { name = $6; items = $7 }
       /^summary: / && name != "" { print name, items, $2 }' "$dump"
done >"$work/counts"
"$program" --instruction_table="$work/counts"
