#!/usr/bin/env bash
# Builds the suite with sanitizers and runs it:
#   scripts/sanitize.sh             the whole suite under ASan+UBSan, then under TSan
#   scripts/sanitize.sh address     only ASan+UBSan        scripts/sanitize.sh thread   only TSan
# Build dirs: build-asan and build-tsan (or $ASAN_BUILD_DIR / $TSAN_BUILD_DIR). Extra ctest
# arguments go in CTEST_ARGS; TSAN_TARGETS and TSAN_CTEST_ARGS narrow the TSan pass to a subset. Suppressions for code that isn't ours live in tests/sanitizers/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
supp="$root/tests/sanitizers"
which="${1:-all}"

"$root/scripts/setup.sh"

sanitized_build() # dir, sanitizers, build targets...
{
    local dir="$1" sanitize="$2"; shift 2
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLORAN_SANITIZE="$sanitize" \
        -DPELLORAN_BUILD_BENCH=OFF >/dev/null
    # The build runs JUCE's LV2 helper to write the Turtle files; its exit-time leaks are JUCE's.
    ASAN_OPTIONS=detect_leaks=0 cmake --build "$dir" --parallel "$jobs" "${targets[@]}"
}

if [ "$which" = all ] || [ "$which" = address ]; then
    dir="${ASAN_BUILD_DIR:-$root/build-asan}"
    sanitized_build "$dir" address,undefined
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
    (cd "$dir" && ctest --output-on-failure --parallel "$jobs" ${TSAN_CTEST_ARGS:-${CTEST_ARGS:-}})
fi

if [ "$which" = all ] || [ "$which" = thread ]; then
    dir="${TSAN_BUILD_DIR:-$root/build-tsan}"
    # The whole suite: besides tests/threads, the CLAP and LV2 hosts' tests run audio, state and
    # editors on threads of their own.
    sanitized_build "$dir" thread ${TSAN_TARGETS:-}
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
    (cd "$dir" && ctest --output-on-failure --parallel "$jobs" ${TSAN_CTEST_ARGS:-${CTEST_ARGS:-}})
fi
