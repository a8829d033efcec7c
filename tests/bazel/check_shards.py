"""Checks the reports of a Bazel run of //tests/bazel:sharded_suite, shard by shard.

Bazel 4 reads neither the shard status file nor which tests each shard ran, so this does:
every shard must have said that it understands sharding (its status file exists), must have
written its own JUnit report (not Bazel's stand-in), and the shards together must have run
every test of the suite exactly once.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

testlogs, target, shards = sys.argv[1], sys.argv[2], int(sys.argv[3])
expected = set(sys.argv[4].split(","))
problems = []
seen = {}
for index in range(1, shards + 1):
    folder = os.path.join(testlogs, target, "shard_%d_of_%d" % (index, shards))
    if not os.path.exists(os.path.join(folder, "test.shard")):
        problems.append("shard %d: no shard status file (test.shard)" % index)
    report = os.path.join(folder, "test.xml")
    try:
        root = ElementTree.parse(report).getroot()
    except (OSError, ElementTree.ParseError) as error:
        problems.append("shard %d: no readable report: %s" % (index, error))
        continue
    cases = list(root.iter("testcase"))
    if any(case.get("classname") is None for case in cases):
        problems.append("shard %d: the report is Bazel's stand-in, not the runner's" % index)
        continue
    names = [case.get("classname") + "." + case.get("name") for case in cases]
    if not names:
        problems.append("shard %d: ran no test" % index)
    for name in names:
        if name in seen:
            problems.append("%s ran in shard %d and in shard %d" % (name, seen[name], index))
        seen[name] = index
    print("shard %d of %d: %s" % (index, shards, " ".join(names)))
missing = expected - set(seen)
extra = set(seen) - expected
if missing:
    problems.append("never run: " + ", ".join(sorted(missing)))
if extra:
    problems.append("not in the suite: " + ", ".join(sorted(extra)))
for problem in problems:
    print("check_shards: " + problem, file=sys.stderr)
sys.exit(1 if problems else 0)
