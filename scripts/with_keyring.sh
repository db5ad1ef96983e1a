#!/usr/bin/env bash
# Inside a fresh D-Bus session: starts an unlocked gnome-keyring (the Secret Service), runs the
# program given (on a virtual display when there is none) and stops the keyring when it ends.
set -uo pipefail
printf lockwren | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!
trap 'kill "$keyring" 2>/dev/null; wait "$keyring" 2>/dev/null' EXIT
# The program must find the keyring on the bus, not a second one started on demand.
for _ in $(seq 1 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && break
    sleep 0.1
done
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a "$@"
else
    "$@"
fi
