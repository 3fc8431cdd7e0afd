#!/usr/bin/env bash
# Builds the door in Release and measures it in one run, every figure beside
# what it is compared with: the real door showing a 1 MB picture to a fast
# reader against libvterm and `cat`, the in-process output path against
# libvterm, a slow caller's wake-ups, an idle door's CPU and wake-ups, caller
# key to echo, start to first byte, peak memory and a soak of many nodes on
# one wall. Takes about two minutes; --long measures longer (idle 200 s,
# soak 300 s, more keys and starts).
#
#   scripts/bench.sh [--long] [--nodes N] [--soak-seconds S] [--idle-seconds S]
set -euo pipefail
cd "$(dirname "$0")/.."

idle=70 soak=30 nodes=50 keys=500 starts=20 outputRuns=5 pictureRounds=3 slow=60
while [ $# -gt 0 ]; do
    case "$1" in
        --long) idle=200 soak=300 keys=2000 starts=50 outputRuns=9 pictureRounds=9 slow=120 ;;
        --nodes) nodes="$2"; shift ;;
        --soak-seconds) soak="$2"; shift ;;
        --idle-seconds) idle="$2"; shift ;;
        -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done

scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build-bench -j"$(( $(nproc) > 6 ? 6 : $(nproc) ))" muralis bench_output_path bench_door_process >/dev/null

out=build-bench/bench-results
mkdir -p "$out"
rm -f "$out"/*.txt
rows="$out/rows.txt"
: >"$rows"

echo "MURALIS benchmarks, $(date '+%Y-%m-%d %H:%M'), $(nproc) CPUs, Release build"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

# The idle doors sleep through everything else, which therefore runs meanwhile
# (an idle door's CPU and wake-ups are its own, whatever else the machine does).
build-bench/bench/bench_door_process idle "$idle" >"$out/idle.txt" 2>&1 &
idlePid=$!
# So do the doors held up by a slow caller.
build-bench/bench/bench_door_process slowline "$slow" >"$out/slowline.txt" 2>&1 &
slowPid=$!

# The picture as the caller gets it from the real door.
build-bench/bench/bench_door_process picture "$pictureRounds" >"$out/picture.txt" 2>&1 || true

# The output path: several runs, each the best of five rounds; the median
# run is reported.
for i in $(seq "$outputRuns"); do
    build-bench/bench/bench_output_path 1 5 >>"$out/output.txt"
done
awk -F: '
    /^door output path/ { door[++n] = $2 + 0 }
    /^the same with stop keys/ { stopped[++s] = $2 + 0 }
    /^libvterm/ { vterm[++m] = $2 + 0 }
    /^ratio door/ { ratio[++k] = $2 + 0 }
    /^ratio with stop keys/ { stopRatio[++q] = $2 + 0 }
    function median(a, c,   i, j, t) {
        for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return a[int((c + 1) / 2)]
    }
    END {
        v = median(vterm, m)
        r = median(ratio, k)
        printf "ROW|in-process output path, no stop keys|%.1f MB/s|libvterm %.1f MB/s in the same runs: %.2f x|>= 3 x libvterm|%s\n",
            median(door, n), v, r, (r >= 3 ? "met" : "NOT MET")
        r = median(stopRatio, q)
        printf "ROW|in-process output path, stop keys set|%.1f MB/s|libvterm %.1f MB/s in the same runs: %.2f x|>= 3 x libvterm|%s\n",
            median(stopped, s), v, r, (r >= 3 ? "met" : "NOT MET")
    }' "$out/output.txt" >>"$rows"

build-bench/bench/bench_door_process echo "$keys" >"$out/echo.txt" 2>&1
build-bench/bench/bench_door_process start "$starts" >"$out/start.txt" 2>&1
build-bench/bench/bench_door_process soak "$nodes" "$soak" >"$out/soak.txt" 2>&1 || true
wait "$idlePid" || true
wait "$slowPid" || true
echo "load average at end:   $(cut -d' ' -f1-3 /proc/loadavg)"

# The picture's rows lead the table (ahead of the in-process ones).
{ grep '^ROW|' "$out/picture.txt" || echo "ROW|picture|failed (see $out/picture.txt)||||"; cat "$rows"; } >"$rows.new"
mv "$rows.new" "$rows"
grep -v '^ROW|' "$out/picture.txt" | sed 's/^/  /'
for f in slowline idle echo start soak; do
    grep '^ROW|' "$out/$f.txt" >>"$rows" || echo "ROW|$f|failed (see $out/$f.txt)||||" >>"$rows"
    grep -v '^ROW|' "$out/$f.txt" | sed 's/^/  /'
done
echo
awk -F'|' '
    { for (i = 2; i <= 6; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } }
    END {
        split("Figure|Measured|Compared with|Target|Result", head, "|")
        for (i = 2; i <= 6; i++) if (length(head[i - 1]) > w[i]) w[i] = length(head[i - 1])
        line = ""
        for (i = 2; i <= 6; i++) line = line sprintf("%-" w[i] "s  ", head[i - 1])
        print line
        for (r = 1; r <= NR; r++) {
            line = ""
            for (i = 2; i <= 6; i++) line = line sprintf("%-" w[i] "s  ", cell[r, i])
            print line
        }
    }' "$rows"
echo
echo "Run again with: scripts/bench.sh   (details in $out/)"
