#!/bin/bash
# The capture screen's CPU use in a real window: the demo on Xvfb, the
# close-up slot clicked, then the program's user + system time over 10 s
# read from /proc. Prints the cores used (1.0: one core busy all the time).
#   bench/capture-cpu.sh [PROGRAM] [ARGS...]   e.g. --test-camera-size 4032x3024
set -euo pipefail
program=${1:-build/bin/quorvantelis}
shift || true
seconds=${SECONDS_MEASURED:-10}
work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
    kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" SDL_VIDEODRIVER=x11
unset WAYLAND_DISPLAY
"$program" --demo --out "$work/last.png" "$@" >"$work/log" 2>&1 &
app=$!
timeout 20 xdotool search --sync --name '^Quorvantelis' >/dev/null
sleep 2
# The close-up slot of the 1280x800 home screen.
timeout 10 xdotool search --sync --name '^Quorvantelis' mousemove --window %1 954 225 click 1
sleep 3
ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "cores %.3f\n", t / hz / s }'
kill "$app"
wait "$app" 2>/dev/null || true
app=
[ -n "${KEEP_FRAME:-}" ] && cp "$work/last.png" "$KEEP_FRAME" || true
