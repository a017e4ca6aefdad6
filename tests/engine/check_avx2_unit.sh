#!/usr/bin/env bash
# Checks the engine's compiled objects: the AVX2 copy of the block path defines one global
# function, Engine::processAvx2, so that no inline or template code compiled for AVX2 can be
# chosen by the linker for baseline callers; and no other engine object holds an instruction
# encoded for AVX (VEX), so that the baseline copy runs on any x86-64.
# usage: check_avx2_unit.sh object... (or one argument, a CMake list of them)
set -euo pipefail
status=0
found=0
IFS=';' read -r -a objects <<< "$*"
for object in "${objects[@]}"; do
    name="$(basename "$object")"
    disassembly="$(objdump -d "$object")"
    if [ "$name" = EngineBlockAvx2.cpp.o ]; then
        found=1
        # Code only: a sanitized build adds data such as the exception personality's reference.
        globals="$(nm -C --defined-only --extern-only "$object" | awk '$2 ~ /^[TWi]$/' | cut -d' ' -f3-)"
        if [ "$globals" != "pelloran::Engine::processAvx2(float const*, float const*, float*, float*, int)" ]; then
            echo "$name defines more than processAvx2:"; echo "$globals"; status=1
        fi
        if grep -qE '\svfn?m(add|sub)' <<< "$disassembly"; then
            echo "$name: fused multiply-adds"; status=1
        fi
    elif grep -qP '\tv[a-z]' <<< "$disassembly"; then
        echo "$name: AVX code in a baseline object"; status=1
    else
        echo "$name: baseline"
    fi
done
[ $found = 1 ] || { echo "no EngineBlockAvx2.cpp.o among the objects"; status=1; }
exit $status
