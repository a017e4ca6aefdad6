#!/usr/bin/env bash
# Renders the product's art (plugin/art) and the maker's logo (common/art) from their SVG
# sources at 1x, 2x and 3x. Every resolution is drawn from the vector source at its own
# size, never scaled from another bitmap. The PNGs are committed, so a build needs none of this.
#
#   scripts/render-art.sh           regenerate the SVGs from their Python drawings (when python3
#                                   is there), then render every PNG
#   scripts/render-art.sh --svg     render the committed SVGs only
#
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert (both in scripts/setup.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
plugin_art="$root/plugin/art"
common_art="$root/common/art"

if [ "${1:-}" != "--svg" ] && command -v python3 >/dev/null; then
    for drawing in "$plugin_art"/src/panel.py "$plugin_art"/src/pelloran.py "$plugin_art"/src/tab.py \
                   "$common_art"/src/logo.py; do
        python3 -B "$drawing"
    done
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# render <svg> <out dir> <art name> <1x width> <1x height> <colour type: 2 (RGB) or 6 (RGBA)>
render() {
    local svg=$1 dir=$2 name=$3 w=$4 h=$5 type=$6
    for n in 1 2 3; do
        local raw="$tmp/$name@${n}x.png"
        rsvg-convert --width $((w * n)) --height $((h * n)) --format png -o "$raw" "$svg"
        # Force 8-bit, non-interlaced PNGs of the one colour type the art table promises, and
        # drop metadata chunks so a re-render of unchanged sources gives the same bytes.
        if [ "$type" = 2 ]; then
            convert "$raw" -background black -alpha remove -alpha off -strip -interlace none \
                -define png:bit-depth=8 -define png:color-type=2 -define png:exclude-chunks=date,time \
                "PNG24:$dir/$name@${n}x.png"
        else
            convert "$raw" -strip -interlace none \
                -define png:bit-depth=8 -define png:color-type=6 -define png:exclude-chunks=date,time \
                "PNG32:$dir/$name@${n}x.png"
        fi
    done
}

render "$plugin_art/src/panel.svg"    "$plugin_art" panel    720 540 2
render "$plugin_art/src/pelloran.svg" "$plugin_art" pelloran 104 167 6
render "$plugin_art/src/tab.svg"      "$plugin_art" tab      131 151 6
render "$common_art/src/logo.svg"     "$common_art" logo      44  44 6

# Every PNG must be what the art table promises: its size, bit depth 8, its colour type, no interlace.
check() {
    local file=$1 w=$2 h=$3 type=$4
    local got
    got="$(od -An -tu1 -j16 -N13 "$file" | tr -s ' ' | sed 's/^ //')"
    local want
    want="$(printf '0 0 %d %d 0 0 %d %d 8 %d 0 0 0' $((w >> 8)) $((w & 255)) $((h >> 8)) $((h & 255)) "$type")"
    if [ "$got" != "$want" ]; then
        echo "render-art: $file has IHDR [$got], wanted [$want]" >&2
        exit 1
    fi
}

for n in 1 2 3; do
    check "$plugin_art/panel@${n}x.png"    $((720 * n)) $((540 * n)) 2
    check "$plugin_art/pelloran@${n}x.png" $((104 * n)) $((167 * n)) 6
    check "$plugin_art/tab@${n}x.png"      $((131 * n)) $((151 * n)) 6
    check "$common_art/logo@${n}x.png"     $((44 * n))  $((44 * n))  6
done
echo "render-art: 12 images rendered and checked"
