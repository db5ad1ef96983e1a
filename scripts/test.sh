#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# SANITIZE=1 builds into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer.
# LOCKWREN_PCH=OFF builds without the precompiled header.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
pch=-DLOCKWREN_PCH=${LOCKWREN_PCH:-ON}
if [ "${SANITIZE:-0}" = 1 ]; then
    build=$root/build-asan
    BUILD_DIR=$build BUILD_TYPE=Debug "$root/scripts/build.sh" -DLOCKWREN_SANITIZE=ON -DLOCKWREN_BUILD_TESTS=ON -DLOCKWREN_BUILD_BENCH=OFF \
        "$pch"
    # Leak reports from system libraries (fontconfig, D-Bus) are not ours to fix.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
    build=$root/build
    BUILD_DIR=$build "$root/scripts/build.sh" -DLOCKWREN_BUILD_TESTS=ON "$pch"
fi
cd "$build"
# A build without tests must not pass for a green run.
ctest --no-tests=error --output-on-failure --parallel "$(nproc)" "${@}"
