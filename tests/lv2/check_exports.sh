#!/usr/bin/env bash
# Fails unless the shared library's dynamic symbol table defines exactly the given names.
# usage: check_exports.sh library name...
set -euo pipefail
library="$1"; shift
actual="$(nm -D --defined-only "$library" | awk '{ print $NF }' | sort)"
expected="$(printf '%s\n' "$@" | sort)"
if [ "$actual" != "$expected" ]; then
    echo "exports of $library differ:"
    diff <(echo "$expected") <(echo "$actual") || true
    exit 1
fi
echo "exports: $(echo $actual)"
