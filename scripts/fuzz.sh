#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan+UBSan) and runs each of them.
#   scripts/fuzz.sh                 every target, FUZZ_RUNS inputs each (default 1000000)
#   scripts/fuzz.sh art_manifest    one target
# FUZZ_SECONDS=N runs each target for N seconds instead.
# New inputs go to $BUILD_DIR/corpus/<target>; fuzz/corpus/<target> holds the small seed corpora
# (add a failing input there once it is fixed: the normal test suite replays them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-fuzz}"
runs="${FUZZ_RUNS:-1000000}"
all_targets=(processor_state art_manifest clap_state lv2_state)
if [ $# -gt 0 ]; then targets=("$@"); else targets=("${all_targets[@]}"); fi

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELLORAN_SANITIZE=address,undefined -DPELLORAN_FUZZ=ON \
    -DPELLORAN_BUILD_TESTS=OFF -DPELLORAN_BUILD_BENCH=OFF >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=(--target "fuzz_$t"); done
# The LV2 build runs JUCE's helper on the sanitized library; its exit-time leaks are JUCE's.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" --parallel "${JOBS:-$(nproc)}" "${build_targets[@]}"

# No display: the targets open no window, and one that goes away mid-run would end the run.
# (JUCE takes ":0.0" when DISPLAY is empty, so name one that isn't there.)
export DISPLAY=:65000
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp}"

if [ -n "${FUZZ_SECONDS:-}" ]; then limit=(-max_total_time="$FUZZ_SECONDS"); else limit=(-runs="$runs"); fi

for t in "${targets[@]}"; do
    work="$build/corpus/$t"
    mkdir -p "$work" "$build/artifacts/$t"
    log="$build/fuzz-$t.log"
    echo "== $t (log: $log)"
    # A finding stops the run with a non-zero status and leaves the input in artifacts/.
    if ! "$build/fuzz/fuzz_$t" "${limit[@]}" -artifact_prefix="$build/artifacts/$t/" \
            "$work" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "FINDING in $t: input saved under $build/artifacts/$t/" >&2
        exit 1
    fi
    grep -h "^Done" "$log"
done
