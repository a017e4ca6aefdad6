#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the test suite).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
"$root/scripts/build.sh"
for b in "$build"/bench/bench_*; do
    [ -x "$b" ] && "$b" "$@"
done
