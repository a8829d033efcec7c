#!/usr/bin/python3
"""Checks that the figures the READMEs quote are what a command prints today.

A fenced block in a README whose opening fence comes right after the line

    <!-- printed by: <command> -->

quotes lines of that command's output. Each of its lines must be a line of the output, in
the same order (lines may be left out between them): the same words, and every number within
5% or 0.05 of the command's. Counts of the project's own paths move by a few hundredths from
one build to the next (code placement); those that run through libc's malloc or string
functions move by a few percent with the heap's history, which other cases in the same run
shape. A count that moves further, a verdict or a "!" that changed, a line
that is gone: the block no longer says what the command prints, and the check fails.

    benchmark/check_figures.py --command benchmark/compare/instructions.sh \\
        --output instructions.txt README.md benchmark/README.md

Exits 1 when a block does not match, or when no block names the command (a marker lost with
an edit would otherwise check nothing). With --update, each quoted line is replaced instead by
the printed line of the same row (the same first words, up to the first number), in order,
and the READMEs are rewritten; a line with no such printed line is left as it is and reported.
"""

import argparse
import re
import sys

MARKER = re.compile(r"^<!-- printed by: (.+?) -->\s*$")
NUMBER = re.compile(r"^([+-]?)(\d+(?:\.\d+)?)([^0-9]*)$")
RELATIVE, ABSOLUTE = 0.05, 0.05


def blocks(path, command):
    """(line number, [(line number, line)]) of every fenced block that `path` marks as printed
    by `command`, its blank lines left out; None for a marker with no block after it."""
    with open(path, encoding="utf-8") as text:
        lines = text.read().split("\n")
    found = []
    for i, line in enumerate(lines):
        marker = MARKER.match(line)
        if not marker or " ".join(marker.group(1).split()) != command:
            continue
        if i + 1 >= len(lines) or not lines[i + 1].startswith("```"):
            found.append((i + 1, None))
            continue
        end = i + 2
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        found.append((i + 1, [(k + 1, lines[k]) for k in range(i + 2, end) if lines[k].strip()]))
    return found


def same_word(quoted, printed):
    if quoted == printed:
        return True
    a, b = NUMBER.match(quoted), NUMBER.match(printed)
    if not a or not b or a.group(3) != b.group(3):
        return False
    x = float(a.group(1) + a.group(2))
    y = float(b.group(1) + b.group(2))
    return abs(x - y) <= max(ABSOLUTE, RELATIVE * abs(y))


def same_line(quoted, printed):
    q, p = quoted.split(), printed.split()
    return len(q) == len(p) and all(same_word(a, b) for a, b in zip(q, p))


def check(path, quoted, output):
    """The first quoted line that the output does not hold in order, or None."""
    at = 0
    for number, line in quoted:
        while at < len(output) and not same_line(line, output[at]):
            at += 1
        if at == len(output):
            words = line.split()
            # The printed line with the same first words, to show what changed.
            nearest = [o for o in output if o.split()[:2] == words[:2]]
            return (f"{path}:{number}: not printed (in this order) by the command:\n  quoted:  {line.strip()}\n"
                    + "".join(f"  printed: {o.strip()}\n" for o in nearest[:3]))
        at += 1
    return None


def shape(line):
    """What names a line's row: its first word and the words after it up to the first number."""
    words = line.split()
    key = words[:1]
    for word in words[1:]:
        if NUMBER.match(word):
            break
        key.append(word)
    return key


def update(path, command, output):
    """Rewrites the blocks of `path` marked as printed by `command` from `output`."""
    with open(path, encoding="utf-8") as text:
        lines = text.read().split("\n")
    missing = []
    i = 0
    while i < len(lines):
        marker = MARKER.match(lines[i])
        if not marker or " ".join(marker.group(1).split()) != command or i + 1 >= len(lines):
            i += 1
            continue
        at, j = 0, i + 2
        while j < len(lines) and not lines[j].startswith("```"):
            if lines[j].strip():
                k = at
                while k < len(output) and shape(output[k]) != shape(lines[j]):
                    k += 1
                if k < len(output):
                    lines[j], at = output[k].rstrip(), k + 1
                else:
                    missing.append(f"{path}:{j + 1}: no printed line like: {lines[j].strip()}\n")
            j += 1
        i = j
    with open(path, "w", encoding="utf-8") as text:
        text.write("\n".join(lines))
    return missing


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--command", required=True, help="the command as the markers name it")
    parser.add_argument("--output", required=True, help="a file holding what the command printed")
    parser.add_argument("--update", action="store_true", help="rewrite the blocks from the output")
    parser.add_argument("readmes", nargs="+")
    args = parser.parse_args()
    command = " ".join(args.command.split())
    with open(args.output, encoding="utf-8") as text:
        output = [l for l in text.read().split("\n") if l.strip()]

    if args.update:
        missing = [m for path in args.readmes for m in update(path, command, output)]
        for line in missing:
            sys.stderr.write(line)
        return 1 if missing else 0

    failures, checked = [], 0
    for path in args.readmes:
        for start, quoted in blocks(path, command):
            if quoted is None:
                failures.append(f"{path}:{start}: the marker for {command} is not followed by a fenced block\n")
                continue
            if not quoted:
                failures.append(f"{path}:{start}: an empty block for {command}\n")
                continue
            checked += len(quoted)
            failure = check(path, quoted, output)
            if failure:
                failures.append(failure)
    if checked == 0 and not failures:
        failures.append(f"no block of {', '.join(args.readmes)} is marked as printed by {command}\n")
    for failure in failures:
        sys.stderr.write(failure)
    if not failures:
        print(f"check_figures: {checked} quoted lines are what {command} prints")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
