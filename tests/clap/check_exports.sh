#!/bin/sh
# Fails unless the library's dynamic symbol table defines exactly clap_entry.
set -eu
symbols=$(nm -D --defined-only "$1" | awk '{ print $3 }')
if [ "$symbols" != "clap_entry" ]; then
    echo "exported symbols of $1:"
    echo "$symbols"
    exit 1
fi
echo "only clap_entry is exported"
