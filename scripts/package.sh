#!/usr/bin/env bash
# Builds the Debian package of the door (dpkg-buildpackage -us -uc -b) in
# build-deb/, lists what it installs (dpkg-deb -c; the programs, their man
# pages, the sample door and the README must be there) and checks it with
# lintian, which must report no errors. Installs what it needs first (sudo
# when not root).
#
# With --install-check (as root, with no muralis package installed) it
# also installs the package, runs the sample door from a copy of
# /usr/share/muralis/door for a caller who leaves at once, purges the
# package and checks that /usr, /etc and the package list are as before.
set -euo pipefail
cd "$(dirname "$0")/.."

install_check=false
[ "${1:-}" = "--install-check" ] && install_check=true

scripts/install-deps.sh --package

# dpkg-buildpackage leaves its results beside the source tree: a copy of the
# tree in build-deb/ keeps them out of the directory above this one.
out=build-deb
rm -rf "$out"
mkdir -p "$out/src"
tar --exclude=./.git --exclude=./build --exclude='./build-*' -cf - . | tar -C "$out/src" -xf -
(cd "$out/src" && dpkg-buildpackage -us -uc -b >../build.log 2>&1) || {
    tail -40 "$out/build.log"
    exit 1
}
deb=$(ls "$out"/muralis_*.deb)
echo "Built $deb"
listing=$(dpkg-deb -c "$deb")
echo "$listing"
# A package that built but lacks one of these would pass lintian all the same.
for f in usr/bin/muralis usr/bin/makeboard usr/bin/makedemo \
         usr/share/man/man1/muralis.1.gz usr/share/man/man1/makeboard.1.gz usr/share/man/man1/makedemo.1.gz \
         usr/share/muralis/door/muralis.cfg usr/share/muralis/door/muralis.txt usr/share/muralis/door/board1.ANS \
         usr/share/muralis/door/board1.ASC usr/share/doc/muralis/README.md.gz usr/share/doc/muralis/copyright; do
    if ! grep -q " \./$f\$" <<<"$listing"; then
        echo "package.sh: the package lacks /$f" >&2
        exit 1
    fi
done
lintian --fail-on error "$deb"
echo "lintian: no errors"

$install_check || exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "--install-check needs root" >&2
    exit 1
fi
# Any trace of the package (installed, half-installed, its config files
# left) is the sysop's; "not-installed" is what dpkg says of one it merely
# knows of.
known=$(dpkg-query -W -f='${db:Status-Status}' muralis 2>/dev/null || true)
if [ -n "$known" ] && [ "$known" != not-installed ]; then
    echo "--install-check: a muralis package is on this machine already ($known); not touching it" >&2
    exit 1
fi
snapshot() {
    find /usr /etc -xdev \( -path /etc/ld.so.cache -o -path '/usr/share/man/index.*' \) -prune -o -print | sort
    dpkg-query -W -f='${Package} ${Version} ${Status}\n' | sort
}
before=$(mktemp)
after=$(mktemp)
work=$(mktemp -d)
# Whatever ends the check once dpkg -i has begun (a step that fails, an
# interrupt), the package goes again: the machine is left as it was found.
installed=false
leave() {
    if $installed && ! dpkg --purge muralis >/dev/null; then
        echo "--install-check: dpkg --purge muralis failed; the package is still installed" >&2
    fi
    rm -rf "$before" "$after" "$work"
}
trap leave EXIT
snapshot >"$before"

installed=true
dpkg -i "$deb" >/dev/null
# As the README says: a copy of the sample door, the program linked into it,
# and a board's node (DORINFO1.DEF) with the caller on standard input and
# output.
cp -r /usr/share/muralis/door "$work/door"
ln -s /usr/bin/muralis "$work/door/muralis"
makeboard "$work/node" --dorinfo --baud 38400 --name "Package Caller" >/dev/null
status=0
# A door that does not end on its own is cut off rather than waited for.
(sleep 2; printf n; sleep 3) | (cd "$work/node" && TOLK_CONSOLE=none timeout 60 "$work/door/muralis" "$work/node") \
    >"$work/caller.out" 2>"$work/door.err" || status=$?
dpkg --purge muralis >/dev/null
installed=false
snapshot >"$after"

if [ "$status" -ne 0 ] || ! grep -q "Now returning to Your Board" "$work/caller.out"; then
    echo "--install-check: the installed door did not run (exit $status)" >&2
    cat "$work/door.err" >&2
    exit 1
fi
echo "The installed door ran from a copy of /usr/share/muralis/door (exit 0)."
if ! diff "$before" "$after"; then
    echo "--install-check: the system is not as it was before the install" >&2
    exit 1
fi
echo "Purged: /usr, /etc and the package list are as they were."
