#!/usr/bin/env bash
# Builds the door and runs every test; builds it as a packager would
# (Release) with GCC and with Clang, so that a warning of either compiler is
# found here; then builds again with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test once more. Warnings are
# errors in every one of these builds. Last, the Debian package is built,
# listed and checked with lintian (scripts/package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLK_WERROR=ON >/dev/null
ninja -C build
ctest --test-dir build --output-on-failure -j "$jobs"

for compiler in gcc:g++ clang:clang++; do
    echo "Release build with ${compiler#*:}"
    cmake -S . -B "build-release-${compiler%%:*}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLK_WERROR=ON \
        -DCMAKE_CXX_COMPILER="${compiler#*:}" >/dev/null
    ninja -C "build-release-${compiler%%:*}"
done

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLK_SANITIZE=ON -DTOLK_WERROR=ON >/dev/null
ninja -C build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

scripts/package.sh
