#!/usr/bin/env bash
# Configures the project for each build type that ships and checks how the engine's sources
# would be compiled: optimised at -O3 whatever the build type's own flags say, with no
# fused multiply-add contraction and no fast-math, for baseline x86-64; only the block path's
# AVX2 copy (EngineBlockAvx2.cpp) for AVX2, and there without FMA.
# usage: check_engine_flags.sh source-dir
set -euo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0

for type in Release RelWithDebInfo; do
    cmake -S "$source_dir" -B "$work/$type" -DCMAKE_BUILD_TYPE=$type -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
        -DPELLORAN_BUILD_TESTS=OFF -DPELLORAN_BUILD_BENCH=OFF -DPELLORAN_SANITIZE= >/dev/null
    commands="$(grep -o '"command": "[^"]*pelloran_engine\.dir[^"]*"' "$work/$type/compile_commands.json" || true)"
    if [ -z "$commands" ]; then
        echo "$type: no engine sources found"; status=1; continue
    fi
    while IFS= read -r command; do
        file="$(echo "$command" | grep -o '[^ ]*\.cpp"$' | tr -d '"')"
        last_o="$(echo "$command" | grep -oE '(^| )-O[0-9sgz]?( |$)' | tail -n 1 | tr -d ' ')"
        problems=()
        [ "$last_o" = "-O3" ] || problems+=("optimisation ${last_o:-none}")
        echo "$command" | grep -q -- ' -ffp-contract=off' || problems+=("no -ffp-contract=off")
        forbidden=' (-ffast-math|-Ofast|-mfma|-march=[^ ]*|-mavx[^ ]*)( |$)'
        if [ "$(basename "$file")" = EngineBlockAvx2.cpp ]; then
            forbidden=' (-ffast-math|-Ofast|-mfma|-march=[^ ]*|-mavx512[^ ]*)( |$)'
            echo "$command" | grep -q -- ' -mavx2' || problems+=("no -mavx2")
            echo "$command" | grep -q -- ' -mno-fma' || problems+=("no -mno-fma")
        fi
        if echo "$command" | grep -qE -- "$forbidden"; then
            problems+=("$(echo "$command" | grep -oE -- "$forbidden" | tr '\n' ' ')")
        fi
        if [ ${#problems[@]} -gt 0 ]; then
            echo "$type: $(basename "$file"): ${problems[*]}"; status=1
        else
            echo "$type: $(basename "$file"): $last_o"
        fi
    done <<< "$commands"
done
exit $status
