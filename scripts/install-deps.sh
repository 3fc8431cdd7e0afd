#!/usr/bin/env bash
# Installs the Debian packages the door needs to build and test, skipping the
# ones already there. Uses sudo when not run as root. With --demo, only what
# building the door needs (the demo needs no browser or telnet client); with
# --fuzz, also what the fuzz runs need (clang and its libFuzzer); with
# --package, only what scripts/package.sh needs to build and check the Debian
# package.
set -euo pipefail

build=(cmake ninja-build g++ clang pkg-config libncurses-dev googletest libgtest-dev libgmock-dev
       libvterm-dev libbenchmark-dev zlib1g-dev)
# The tests look at the door through a real terminal, a telnet client and a browser.
packages=("${build[@]}" tmux telnet chromium fonts-dejavu-core)
case "${1:-}" in
    --demo) packages=("${build[@]}") ;;
    --fuzz) packages+=(libclang-rt-dev) ;;
    --package) packages=(build-essential debhelper dpkg-dev fakeroot lintian cmake pkg-config libncurses-dev) ;;
esac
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
