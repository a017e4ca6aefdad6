#!/usr/bin/env bash
# Runs a command on a private virtual X server. Xvfb picks a free display itself (-displayfd),
# so tests running in parallel never race for a display number.
set -u
screen="${XVFB_SCREEN:-1280x1024x24}"
ready="$(mktemp)"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$ready" 2>/dev/null &
server=$!
for _ in $(seq 200); do
    [ -s "$ready" ] && break
    sleep 0.05
done
number="$(head -n 1 "$ready")"
rm -f "$ready"
if [ -z "$number" ]; then
    echo "with-xvfb: Xvfb did not start" >&2
    kill "$server" 2>/dev/null
    exit 1
fi

DISPLAY=":$number" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
