#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the test suite). BENCH names the ones to run
# (e.g. BENCH=deliverable, or BENCH="engine deliverable"; all by default); arguments go to
# each, e.g. --benchmark_repetitions=5 or --benchmark_filter=48000/256.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
"$root/scripts/build.sh"
if [ -n "${BENCH:-}" ]; then
    benches=()
    for name in $BENCH; do benches+=("$build/bench/bench_$name"); done
else
    benches=("$build"/bench/bench_*)
fi
for b in "${benches[@]}"; do
    [ -x "$b" ] || { echo "no benchmark $b" >&2; exit 1; }
    "$b" "$@"
done
