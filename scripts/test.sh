#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test once, under AddressSanitizer and
# UndefinedBehaviorSanitizer, into build/.
# The test build is unoptimised, without debug information and without the precompiled header:
# the fastest build from a clean tree, and it proves every file includes what it uses. Warnings
# fail the build. Among the tests, program_without_test_control fails when the built lockwren holds
# any part of the test control channel (only lockwren_under_test, built with the tests, may).
# SANITIZE=0 builds a plain test tree into build-plain/ instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
common=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DLOCKWREN_BUILD_TESTS=ON -DLOCKWREN_BUILD_BENCH=OFF -DLOCKWREN_PCH=OFF -DCMAKE_CXX_FLAGS_DEBUG= -DCMAKE_C_FLAGS_DEBUG=)
if [ "${SANITIZE:-1}" = 1 ]; then
    build=$root/build
    BUILD_DIR=$build BUILD_TYPE=Debug "$root/scripts/build.sh" -DLOCKWREN_SANITIZE=ON "${common[@]}"
    # Leak reports from system libraries (fontconfig, D-Bus) are not ours to fix.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
    build=$root/build-plain
    BUILD_DIR=$build BUILD_TYPE=Debug "$root/scripts/build.sh" -DLOCKWREN_SANITIZE=OFF "${common[@]}"
fi
cd "$build"
# A build without tests must not pass for a green run.
ctest --no-tests=error --output-on-failure --parallel "$(nproc)" "${@}"
