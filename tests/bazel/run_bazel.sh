#!/usr/bin/env bash
# The Bazel workspace, built and tested as a Bazel user would, with no network: the sharded
# suite passes, its four shards together run each test exactly once, and the same suite with
# one failing test fails `bazel test`, naming that test; a user's workspace builds on the libraries.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="${BUMP_BAZEL_ROOT:-$PWD/build/bazel}"
bazel=(bazel --output_user_root="$root")
stop_servers() {
  "${bazel[@]}" shutdown >/dev/null 2>&1 || true
  (cd tests/bazel/consumer && "${bazel[@]}" shutdown >/dev/null 2>&1) || true
}
trap stop_servers EXIT

suite=Arena.SumsTen,Arena.SumsHundred,Arena.SumsNone,Arena.MakesStrings,Arena.Resets
suite=$suite,Text.Appends,Text.Compares,Text.Finds,Text.Empties

echo "bazel: bazel test //... (every library and the sharded suite)"
"${bazel[@]}" test --nocache_test_results //... 2>&1 | grep -v 'linux-sandbox' || { echo "bazel: the workspace's tests failed" >&2; exit 1; }
testlogs=$("${bazel[@]}" info bazel-testlogs 2>/dev/null)
/usr/bin/python3 tests/bazel/check_shards.py "$testlogs" tests/bazel/sharded_suite 4 "$suite,Text.Sizes"

echo "bazel: a user's workspace that depends on every library"
(cd tests/bazel/consumer && "${bazel[@]}" test --nocache_test_results //... 2>&1 | grep -v 'linux-sandbox') ||
  { echo "bazel: the consumer workspace failed" >&2; exit 1; }

echo "bazel: the suite with one failing test must fail, naming it"
set +e
"${bazel[@]}" test --nocache_test_results //tests/bazel:sharded_suite_failing > "$root/failing.log" 2>&1
status=$?
set -e
if [ "$status" -eq 0 ]; then
  echo "bazel: a suite with a failing test passed" >&2
  exit 1
fi
failed_shards=$(grep -c 'FAILED in' "$root/failing.log" || true)
logs=$(grep -o '/[^ ]*sharded_suite_failing/shard_[0-9]*_of_4/test.log' "$root/failing.log" | sort -u)
if [ -z "$logs" ] || ! grep -q 'Text.FailsOnPurpose' $logs; then
  echo "bazel: the failing shard's log does not name Text.FailsOnPurpose" >&2
  cat "$root/failing.log" >&2
  exit 1
fi
/usr/bin/python3 tests/bazel/check_shards.py "$testlogs" tests/bazel/sharded_suite_failing 4 "$suite,Text.FailsOnPurpose" Text.FailsOnPurpose
echo "bazel: passed (status $status for the failing suite, failing shards: $(echo "$logs" | wc -l), $failed_shards FAILED lines)"
