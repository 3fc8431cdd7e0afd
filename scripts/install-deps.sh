#!/usr/bin/env bash
# Installs the Debian packages the door needs to build and test, skipping the
# ones already there. Uses sudo when not run as root. With --fuzz, also what
# the fuzz runs need (clang and its libFuzzer).
set -euo pipefail

packages=(cmake ninja-build g++ clang pkg-config libncurses-dev googletest libgtest-dev libgmock-dev
          libvterm-dev libbenchmark-dev tmux telnet zlib1g-dev chromium fonts-dejavu-core)
if [ "${1:-}" = "--fuzz" ]; then packages+=(libclang-rt-dev); fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
