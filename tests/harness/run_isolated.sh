#!/usr/bin/env bash
# Runs one test program in a throw-away environment:
#   run_isolated.sh offscreen|x11|tray PROGRAM [ARGS...]
# - its own temporary HOME and ALLUSERSPROFILE (removed afterwards),
# - a private D-Bus session with an unlocked gnome-keyring (the Secret Service),
# - Qt offscreen, or a private Xvfb display (x11), or Xvfb with a tray host (tray);
# on Windows the same folders, the user's credential store and the native windows.
set -euo pipefail
mode=$1
shift

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lockwren-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/programdata" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export ALLUSERSPROFILE="$scratch/programdata"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_CACHE_HOME="$scratch/home/.cache"
export LOCKWREN_TEST_SCRATCH="$scratch"
export LC_ALL=C.UTF-8
# Only the test's own local server is ever contacted.
export no_proxy='*' NO_PROXY='*'
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
# The update check of any program a test starts goes to a closed local port unless the test says otherwise.
export LOCKWREN_UPDATE_URL=${LOCKWREN_UPDATE_URL:-http://127.0.0.1:9/version}

# On Windows (Git's bash on the build runner) there is no D-Bus or X server: the keychain is the
# user's credential store and windows are real ones on the runner's desktop. The folders are
# handed over in Windows form.
case "$(uname -s)" in
MINGW* | MSYS* | CYGWIN*)
    export HOME=$(cygpath -w "$HOME") ALLUSERSPROFILE=$(cygpath -w "$ALLUSERSPROFILE")
    export LOCKWREN_TEST_SCRATCH=$(cygpath -w "$scratch")
    case "$mode" in
    offscreen) export QT_QPA_PLATFORM=offscreen ;;
    *) export QT_QPA_PLATFORM=windows ;;
    esac
    # Not exec: the scratch folder is removed when the test ends.
    "$@"
    exit
    ;;
esac

case "$mode" in
offscreen) export QT_QPA_PLATFORM=offscreen ;;
x11 | tray) export QT_QPA_PLATFORM=xcb ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

exec dbus-run-session -- "$(dirname "$0")/in_session.sh" "$mode" "$@"
