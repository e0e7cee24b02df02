#!/usr/bin/env bash
# Runs every fuzz target built in $1 for $2 seconds each on its kept corpus.
# New inputs are written under $1/corpus/<name>; a crash leaves its input in
# $1/artifacts/ and stops the run with a failure.
set -euo pipefail
build=$1
seconds=${2:-180}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for prog in "$build"/fuzz/fuzz_*; do
  [ -x "$prog" ] || continue
  name=${prog##*/fuzz_}
  work="$build/corpus/$name"
  mkdir -p "$work" "$build/artifacts"
  kept="$root/fuzz/corpus/$name"
  mkdir -p "$kept"
  echo "fuzz: $name for ${seconds}s"
  if ! "$prog" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/artifacts/$name-" "$work" "$kept"; then
    echo "fuzz: $name FAILED (see $build/artifacts/)" >&2
    status=1
  fi
done
exit $status
