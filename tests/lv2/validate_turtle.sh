#!/usr/bin/env bash
# Validates the bundle's Turtle against the LV2 schemas with sord_validate. The errors it reports
# must be exactly those listed in the known-errors file: the ones JUCE's Turtle writer gives every
# plug-in. Blank node names and the plug-in URI are normalised before comparing.
# usage: validate_turtle.sh bundle-dir plugin-uri known-errors-file
set -uo pipefail
bundle="$1"; uri="$2"; known="$3"
# Only the LV2 schema bundles that lv2-dev installs, not plug-ins installed next to them.
mapfile -t schemas < <(dpkg -L lv2-dev 2>/dev/null | grep '^/usr/lib/lv2/.*\.ttl$')
[ ${#schemas[@]} -gt 0 ] || { echo "no LV2 schemas found (lv2-dev)"; exit 1; }

output="$(sord_validate "${schemas[@]}" "$bundle"/manifest.ttl "$bundle"/dsp.ttl "$bundle"/ui.ttl 2>&1)"
normalised="$(echo "$output" | grep -v '^Found ' | sed -e "s|$uri|PLUGIN|g" -e 's/^\( *\)b[0-9]\+$/\1_:blank/' | grep -v '^ *$')"
if [ "$normalised" != "$(grep -v '^#' "$known")" ]; then
    echo "sord_validate reported other errors than the known ones:"
    diff <(grep -v '^#' "$known") <(echo "$normalised")
    exit 1
fi
echo "$output" | grep '^Found '
