#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each given target (default: all) on a copy of its
# corpus for the given number of seconds (default 50). The workbook reader's corpus is fuzz/corpus, a
# peer reader's fuzz/corpus_<name> (peer_csv_fuzzer: fuzz/corpus_peer_csv). New inputs stay out of
# the repo.
#   scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-50}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(xlsx_reader_fuzzer peer_csv_fuzzer peer_xml_fuzzer peer_json_fuzzer peer_zip_fuzzer)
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
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
work=$(mktemp -d "${TMPDIR:-/tmp}/lockwren-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
    corpus=$root/fuzz/corpus
    [ "$target" = xlsx_reader_fuzzer ] || corpus=$root/fuzz/corpus_${target%_fuzzer}
    mkdir -p "$work/$target"
    cp "$corpus"/* "$work/$target/"
    echo "== $target: $seconds s"
    # Findings (crash-*, leak-*, timeout-*) are written to the working folder of the run.
    (cd "$build" && "$build/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -max_len=262144 -print_final_stats=1 "$work/$target")
done
