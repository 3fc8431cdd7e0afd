#!/usr/bin/env bash
# Builds the door and runs it in this terminal on the built-in demo node: a
# caller at the local keyboard on a single-line RemoteAccess board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --demo

# A build/ made before keeps its generator (Ninja or Makefiles) and type.
if [ -f build/CMakeCache.txt ]; then
    cmake -S . -B build >/dev/null
else
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build --parallel 8 --target muralis makedemo makeboard >/dev/null

# The door directory holds a link to the program (the door finds its own
# files next to the program as started) and the node directory the board
# would start it in. MURALIS_DEMO_DIR puts the demo elsewhere.
demo="${MURALIS_DEMO_DIR:-$PWD/build/demo}"
build/makedemo "$demo"
mkdir -p "$demo/node"
build/makeboard "$demo/node" --demo >/dev/null
ln -sf "$PWD/build/muralis" "$demo/muralis"
cd "$demo/node"
exec env TOLK_DRIVE_C="$demo" "$demo/muralis"
