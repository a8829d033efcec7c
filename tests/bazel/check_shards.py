"""Checks the reports of a Bazel run of //tests/bazel:sharded_suite, shard by shard.

Bazel 4 reads neither the shard status file nor which tests each shard ran, so this does:
every shard must have said that it understands sharding (its status file exists), must have
written its own JUnit report (not Bazel's stand-in), and the shards together must have run
every test of the suite exactly once. With a fifth argument, that test must be the run's one
failure.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

testlogs, target, shards = sys.argv[1], sys.argv[2], int(sys.argv[3])
expected = set(sys.argv[4].split(","))
# The one test that must fail, if any: every other test must pass.
must_fail = sys.argv[5] if len(sys.argv) > 5 else None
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
    for case, name in zip(cases, names):
        failed = case.find("failure") is not None or case.find("error") is not None
        if failed != (name == must_fail):
            problems.append("%s %s in shard %d" % (name, "failed" if failed else "passed", index))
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
