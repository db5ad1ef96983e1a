#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lockwren.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
BUILD_DIR=${BUILD_DIR:-$root/build} "$root/scripts/build.sh" -DLOCKWREN_BUILD_TESTS=OFF -DLOCKWREN_BUILD_BENCH=OFF
cd "$root/build/bin"
# Without a desktop session (a bare server), run inside a private D-Bus session with a keyring and,
# if there is no display either, on a virtual one.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- bash -c '
        eval "$(printf lockwren | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
        if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then exec xvfb-run -a ./lockwren; else exec ./lockwren; fi'
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a ./lockwren
fi
exec ./lockwren
