#!/usr/bin/env bash
# Long soak of the built plug-ins (not part of the test suite): 30 minutes of audio per format,
# faster than real time, with random block lengths, distance automation and sample-rate
# changes; fails on non-finite output, a slowdown between the first and last audio minute,
# or growing resident size.
#   scripts/soak.sh                 both formats, 30 audio minutes each
#   scripts/soak.sh lv2 --seed 3    one format; extra arguments go to the soak program
# Logs go to $SOAK_LOG_DIR (default <build>/soak-logs).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
logs="${SOAK_LOG_DIR:-$build/soak-logs}"

formats=(clap lv2)
if [ $# -gt 0 ] && { [ "$1" = clap ] || [ "$1" = lv2 ]; }; then
    formats=("$1")
    shift
fi

BUILD_DIR="$build" TARGETS=pelloran_soak "$root/scripts/build.sh"
mkdir -p "$logs"

status=0
for format in "${formats[@]}"; do
    echo "== $format"
    if ! "$build/tests/soak/pelloran_soak" --format "$format" --audio-seconds 1800 --strict "$@" \
            | tee "$logs/soak-$format.log"; then
        status=1
    fi
done
exit $status
