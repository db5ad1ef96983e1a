#!/usr/bin/env bash
# Second half of run_isolated.sh, inside the private D-Bus session.
set -euo pipefail
mode=$1
shift

# An unlocked login keyring with a throw-away password: the Secret Service for QtKeychain.
eval "$(printf 'lockwren-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true


pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "${GNOME_KEYRING_PID:-}" ] && kill "$GNOME_KEYRING_PID" 2>/dev/null || true
}
trap cleanup EXIT

if [ "$mode" != offscreen ]; then
    # Xvfb picks a free display number and writes it, with a newline, to fd 3: here a file, read
    # only once the line is complete (a timed read from a pipe can lose a half-read number).
    displayfile=$(mktemp "${TMPDIR:-/tmp}/lockwren-display.XXXXXX")
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
    pids+=($!)
    display=""
    # Generous: on a loaded machine Xvfb can take several seconds to come up.
    for _ in $(seq 1 400); do
        if [ "$(wc -l <"$displayfile")" -ge 1 ]; then
            read -r display <"$displayfile"
            break
        fi
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$displayfile"
    [ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$display"
    if [ "$mode" = tray ]; then
        trayer --edge top --align right --widthtype pixel --width 200 --height 24 >/dev/null 2>&1 &
        pids+=($!)
        sleep 1
    fi
fi

"$@"
