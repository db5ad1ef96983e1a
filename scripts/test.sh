#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# SANITIZE=1 builds into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
if [ "${SANITIZE:-0}" = 1 ]; then
    build=$root/build-asan
    BUILD_DIR=$build BUILD_TYPE=Debug "$root/scripts/build.sh" -DLOCKWREN_SANITIZE=ON -DLOCKWREN_BUILD_BENCH=OFF
    # Leak reports from system libraries (fontconfig, D-Bus) are not ours to fix.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
    build=$root/build
    BUILD_DIR=$build "$root/scripts/build.sh"
fi
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "${@}"
