#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
# Our own sources must build without a warning: here any warning of theirs fails the build.
"$root/scripts/build.sh" -DPELLORAN_WERROR=ON
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
