#!/usr/bin/env python3
"""Compiles every C++ example of the user's guide and of the API pages against the build.

Examples are the ```cpp blocks of the Markdown files and the \\code ... \\endcode blocks of the
headers' /// comments. An HTML comment just before a block says what it is:

    <!-- example: KIND
    declarations of the names the example takes from outside the project
    -->

KIND is
    fragment  (the default, when there is no comment) statements, compiled inside a function;
              the declarations come before that function;
    file      a source file's contents (tests, classes, functions), compiled after the
              declarations;
    program   a whole program as written: compiled, linked with the libraries (and with
              fixture_main's main when it has none of its own) and run; it must exit with 0;
    none      not compiled (the comment says why).
Fragments and files see the three umbrella headers and the common standard headers; a
program sees only what it includes. Every name from the project is the real one.

Usage: examples.py --compiler CXX --include DIR --workdir DIR [--headers] [--flags "..."]
                   [--libraries "a.a b.a"] [--main fixture_main.a] [--root DIR] FILE...
"""
import argparse
import concurrent.futures
import os
import re
import shlex
import subprocess
import sys

PRELUDE = """#include <bump_arenas/arenas.h>
#include <bump_arenas/fixture.h>
#include <bump_arenas/sharing.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <memory_resource>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>
"""

KINDS = ("fragment", "file", "program", "none")
MARKER = re.compile(r"<!--\s*example:\s*(\w+)(.*)$")


class Example:
    def __init__(self, path, line, kind, declarations, code):
        self.path, self.line, self.kind = path, line, kind
        self.declarations, self.code = declarations, code

    @property
    def where(self):
        return f"{self.path}:{self.line}"


def read_marker(lines, end, strip):
    """The marker comment ending on lines[end - 1], if any: (kind, declarations, first line)."""
    if end == 0 or not strip(lines[end - 1]).rstrip().endswith("-->"):
        return None
    start = end - 1
    while start >= 0 and "<!--" not in strip(lines[start]):
        start -= 1
    if start < 0:
        return None
    body = [strip(line) for line in lines[start:end]]
    body[-1] = body[-1].rstrip()[: -len("-->")]
    match = MARKER.search(body[0])
    if not match:
        return None
    first = match.group(2).strip()
    rest = body[1:]
    declarations = "\n".join(([first] if first else []) + rest) if match.group(1) != "none" else ""
    return match.group(1), declarations, start + 1


def markdown_examples(path, text):
    lines = text.split("\n")
    examples, i = [], 0
    while i < len(lines):
        fence = re.match(r"^(\s*)(```+|~~~+)\s*(\S*)", lines[i])
        if not fence:
            i += 1
            continue
        indent, ticks, language = fence.groups()
        j = i + 1
        while j < len(lines) and not lines[j].strip().startswith(ticks):
            j += 1
        if language in ("cpp", "c++", "cxx"):
            code = "\n".join(line[len(indent):] if line.startswith(indent) else line for line in lines[i + 1:j])
            marker = read_marker(lines, i, lambda line: line)
            kind, declarations = (marker[0], marker[1]) if marker else ("fragment", "")
            examples.append(Example(path, i + 2, kind, declarations, code))
        i = j + 1
    return examples


def header_examples(path, text):
    lines = text.split("\n")
    comment = re.compile(r"^\s*/// ?")

    def strip(line):
        return comment.sub("", line, count=1) if comment.match(line) else "\x00"

    examples, i = [], 0
    while i < len(lines):
        if comment.match(lines[i]) and re.match(r"\\code(\{[^}]*\})?\s*$", strip(lines[i]).strip()):
            j = i + 1
            while j < len(lines) and strip(lines[j]).strip() != "\\endcode":
                j += 1
            code = "\n".join(strip(line) for line in lines[i + 1:j])
            marker = read_marker(lines, i, strip)
            kind, declarations = (marker[0], marker[1]) if marker else ("fragment", "")
            examples.append(Example(path, i + 2, kind, declarations, code))
            i = j + 1
        else:
            i += 1
    return examples


def source_of(example):
    line = f'#line {example.line} "{example.path}"\n'
    if example.kind == "program":
        return line + example.code + "\n"
    text = PRELUDE
    if example.declarations.strip():
        text += f"\n// declared for the example\n{example.declarations}\n"
    if example.kind == "file":
        return text + "\n" + line + example.code + "\n"
    return text + "\nvoid bump_example_fragment() {\n" + line + example.code + "\n}\n"


def has_main(code):
    return re.search(r"\bint\s+main\s*\(", code) is not None


def run(command, **options):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **options)


def check(example, index, args):
    base = os.path.join(args.workdir, f"example_{index:03d}")
    with open(base + ".cpp", "w") as out:
        out.write(source_of(example))
    flags = [*shlex.split(args.flags), "-std=c++17", "-Wall", "-Wextra", "-Wpedantic", "-Werror",
             "-Wno-unused-variable", "-Wno-unused-but-set-variable", "-Wno-unused-parameter",
             "-Wno-unused-function", "-Wno-unused-value", "-Wno-unused-result", "-pthread",
             "-I", args.include]
    if example.kind != "program":
        result = run([args.compiler, *flags, "-c", base + ".cpp", "-o", base + ".o"])
        return None if result.returncode == 0 else f"does not compile:\n{result.stdout}"
    libraries = shlex.split(args.libraries)
    if not has_main(example.code) and args.main:
        libraries = [args.main, *libraries]
    result = run([args.compiler, *flags, base + ".cpp", "-o", base, "-Wl,--start-group", *libraries,
                  "-Wl,--end-group"])
    if result.returncode != 0:
        return f"does not build:\n{result.stdout}"
    try:
        result = run([base], cwd=args.workdir, timeout=60, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return "ran for more than 60 s"
    if result.returncode != 0:
        return f"exited with status {result.returncode}:\n{result.stdout}"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--include", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--root", default=".", help="paths in messages are relative to this")
    parser.add_argument("--flags", default="")
    parser.add_argument("--libraries", default="")
    parser.add_argument("--main", default="")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--headers", action="store_true",
                        help="also every header under the --include folder")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    files = [(path, os.path.relpath(path, args.root)) for path in args.files]
    if args.headers:
        for folder, _, names in sorted(os.walk(args.include)):
            for name in sorted(names):
                if name.endswith(".h"):
                    path = os.path.join(folder, name)
                    files.append((path, os.path.relpath(path, args.include)))

    examples, errors = [], []
    for path, shown in files:
        with open(path, encoding="utf-8") as source:
            text = source.read()
        found = header_examples(shown, text) if path.endswith(".h") else markdown_examples(shown, text)
        for example in found:
            if example.kind not in KINDS:
                errors.append(f"{example.where}: unknown kind '{example.kind}' (one of {', '.join(KINDS)})")
        examples += found
    compiled = [e for e in examples if e.kind in KINDS and e.kind != "none"]
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(lambda pair: check(pair[1], pair[0], args), enumerate(compiled)))
    for example, failure in zip(compiled, results):
        if failure:
            errors.append(f"{example.where}: {example.kind} {failure}")
    counts = {kind: sum(1 for e in examples if e.kind == kind) for kind in KINDS}
    summary = ", ".join(f"{counts[kind]} {kind}" for kind in KINDS)
    if errors:
        print("\n".join(errors))
        print(f"{len(errors)} of {len(examples)} examples fail ({summary})")
        return 1
    print(f"{len(examples)} examples from {len(files)} files: {summary}; every one compiles")
    return 0


if __name__ == "__main__":
    sys.exit(main())
