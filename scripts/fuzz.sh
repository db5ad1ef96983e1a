#!/usr/bin/env bash
# Builds the workbook reader's libFuzzer target with clang and runs it on a copy of its corpus
# (fuzz/corpus) for the given number of seconds (default 50). New inputs stay out of the repo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-50}
# clang with libFuzzer is needed only here, so it is installed here rather than for every build.
if ! command -v clang++ >/dev/null 2>&1 || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends clang libclang-rt-dev
fi
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
work=$(mktemp -d "${TMPDIR:-/tmp}/lockwren-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$root"/fuzz/corpus/* "$work/"
# Findings (crash-*, leak-*, timeout-*) are written to the working folder of the run.
cd "$build"
"$build/xlsx_reader_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=262144 \
    -print_final_stats=1 "$work"
