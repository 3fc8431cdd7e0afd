#!/usr/bin/env bash
# Runs one fuzz target for a given time with libFuzzer, the whole toolkit
# instrumented for coverage and under AddressSanitizer and
# UndefinedBehaviorSanitizer:
#
#     scripts/fuzz.sh TARGET SECONDS      e.g. scripts/fuzz.sh fuzz_codes 600
#     scripts/fuzz.sh --list              the targets
#
# Needs clang (scripts/install-deps.sh --fuzz installs it). The corpus grows
# in build-fuzz/corpus/TARGET and is kept between runs; a finding is written
# to build-fuzz/findings/TARGET/ and makes the script fail, as does one input
# that takes longer than the per-input time-out (10 s; FUZZ_INPUT_TIMEOUT
# sets another).
set -euo pipefail
cd "$(dirname "$0")/.."

targets() { ls tests/fuzz/fuzz_*.cpp | sed 's|.*/||; s|\.cpp$||'; }

if [ "${1:-}" = "--list" ]; then targets; exit 0; fi
if [ $# -ne 2 ] || ! targets | grep -qx "$1" || ! [[ "$2" =~ ^[0-9]+$ ]]; then
    echo "usage: scripts/fuzz.sh TARGET SECONDS   (targets: scripts/fuzz.sh --list)" >&2
    exit 2
fi
target=$1
seconds=$2

scripts/install-deps.sh --fuzz

build=build-fuzz
mkdir -p $build
# Several runs may start at once: the first configures and builds, the
# others wait for it.
(
    flock 9
    if [ ! -f $build/build.ninja ]; then
        CXX=clang++ cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DTOLK_FUZZ=ON -DTOLK_SANITIZE=ON >/dev/null
    fi
    ninja -C $build -j6 "$target" >/dev/null
) 9>"$build/.lock"

corpus=$PWD/$build/corpus/$target
findings=$PWD/$build/findings/$target
mkdir -p "$corpus" "$findings"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/tests/$target" "$corpus" -max_total_time="$seconds" -artifact_prefix="$findings/" \
    -timeout="${FUZZ_INPUT_TIMEOUT:-10}" -print_final_stats=1
