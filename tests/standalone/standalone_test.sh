#!/usr/bin/env bash
# The standalone program on a bare display: no sound card, no window manager, a fresh home.
# Two copies start and show their windows, stay nearly idle, and quit cleanly through their
# close buttons, leaving the shell's settings in ~/.config/Pelloran.settings.
# Run under an X server (ctest wraps it in xvfb-run). usage: standalone_test.sh path/to/Pelloran
set -uo pipefail
program="$1"

work="$(mktemp -d)"
pids=()
cleanup()
{
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

export HOME="$work/home"
mkdir -p "$HOME"
# An ALSA configuration that defines no device, so the test never touches real audio hardware.
: > "$work/asound.conf"
export ALSA_CONFIG_PATH="$work/asound.conf"

windows() { xdotool search --name '^Pelloran$' 2>/dev/null; }

waitFor() # condition-command, tenths of a second
{
    for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done
    return 1
}

"$program" > "$work/first.log" 2>&1 &
pids+=($!)
waitFor '[ "$(windows | wc -l)" -ge 1 ]' 100 || fail "no window from the first copy"

"$program" > "$work/second.log" 2>&1 &
pids+=($!)
waitFor '[ "$(windows | wc -l)" -ge 2 ]' 100 || fail "the second copy showed no window"

for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null || fail "copy $pid did not keep running"; done

# Idle: the first copy's CPU time over three seconds, in percent of one core.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
before=$(ticks "${pids[0]}")
sleep 3
after=$(ticks "${pids[0]}")
percent=$(( (after - before) * 100 / (3 * $(getconf CLK_TCK)) ))
echo "idle CPU: ${percent}% of a core"
[ "$percent" -lt 10 ] || fail "the idle program uses ${percent}% of a core"

# Quit through the close button at the right end of the window's own title bar, as a user does
# (it saves the processor's state; an interrupt would quit without it).
for _ in 1 2; do
    window=$(windows | head -n 1)
    [ -n "$window" ] || fail "a window went away before its close button was pressed"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    live=$(windows | wc -l)
    xdotool mousemove $((X + WIDTH - 21)) $((Y + 16)) click 1
    waitFor '[ "$(windows | wc -l)" -lt '"$live"' ]' 100 || fail "the close button did not close the window"
done

for pid in "${pids[@]}"; do
    waitFor "! kill -0 $pid 2>/dev/null" 100 || fail "copy $pid did not quit"
    wait "$pid" || fail "copy $pid exited with status $?"
done
pids=()

settings="$HOME/.config/Pelloran.settings"
[ -f "$settings" ] || fail "no $settings"
for key in audioSetup shouldMuteInput filterState windowX windowY; do
    grep -q "name=\"$key\"" "$settings" || fail "no $key in the settings"
done
# The state blob in JUCE's memory-block text form: the byte count, a dot, then the data.
grep -Eq 'name="filterState" val="[0-9]+\.[^"]+"' "$settings" || fail "filterState is not memory-block text"
echo "settings keys: $(grep -o 'name="[A-Za-z]*"' "$settings" | cut -d'"' -f2 | xargs)"
