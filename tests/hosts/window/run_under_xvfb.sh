#!/usr/bin/env bash
# Runs a command under a virtual X server of its own (1920x1440, 24-bit), on a display number
# that the server picks itself, so that runs side by side do not collide.
set -euo pipefail
work="$(mktemp -d)"
server=""
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1440x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 </dev/null &
server=$!
for _ in $(seq 1 200); do
    if grep -q . "$work/display" 2>/dev/null; then break; fi
    if ! kill -0 "$server" 2>/dev/null; then cat "$work/xvfb.log" >&2; exit 1; fi
    sleep 0.05
done
number="$(tr -d '[:space:]' <"$work/display")"
if [ -z "$number" ]; then
    echo "run_under_xvfb: the X server did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$number"
unset WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit "$status"
