#!/usr/bin/env bash
# Installs what is missing, builds the standalone program and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
TARGETS=Pelloran_Standalone "$root/scripts/build.sh"
exec "$build/plugin/Pelloran_artefacts/Release/Standalone/Pelloran" "$@"
