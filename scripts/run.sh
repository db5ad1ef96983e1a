#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lockwren.
# The program is built into build-run/, apart from the test build (build/), so neither command
# changes the other's settings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=${BUILD_DIR:-$root/build-run}
BUILD_DIR=$build "$root/scripts/build.sh" -DLOCKWREN_BUILD_TESTS=OFF -DLOCKWREN_BUILD_BENCH=OFF
cd "$build/bin"
# Without a desktop session (a bare server), run inside a private D-Bus session with a keyring of
# our own, stopped again when the program ends, and, if there is no display either, on a virtual one.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- "$root/scripts/with_keyring.sh" ./lockwren
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a ./lockwren
fi
exec ./lockwren
