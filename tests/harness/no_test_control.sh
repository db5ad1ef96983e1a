#!/usr/bin/env bash
# Fails when the program users run holds any part of the test control channel:
#   no_test_control.sh PROGRAM UNDER_TEST_PROGRAM
# A part is a symbol under TestControl or the channel's environment variable name. The program
# built for automated runs must hold both, so a renamed channel cannot make the check pass unseen.
set -euo pipefail
program=$1
under_test=$2

channel_parts() { # program: prints what of the channel it holds
    { nm -C "$1" 2>/dev/null || true; nm -C -D "$1" 2>/dev/null || true; } | grep -i 'testcontrol' || true
    grep -a -o 'LOCKWREN_TEST_CONTROL' "$1" | head -n 1 || true
}

found=$(channel_parts "$program")
if [ -n "$found" ]; then
    echo "$program holds the test control channel:" >&2
    echo "$found" | head -n 20 >&2
    exit 1
fi
reference=$(channel_parts "$under_test")
if ! grep -q -i 'testcontrol' <<<"$reference" || ! grep -q 'LOCKWREN_TEST_CONTROL' <<<"$reference"; then
    echo "the check finds no channel in $under_test either; it no longer looks for the right names" >&2
    exit 1
fi
echo "$program holds no part of the test control channel"
