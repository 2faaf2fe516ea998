#!/bin/sh
# File traffic of vdxrts on one large text: the pread and pwrite calls (as
# strace counts them) and the peak resident memory of a dry run (/p:b:-er)
# and of a replacement run (/p:b), 'colour' word = 'color' with about 12,000
# hits per 100 MB. Given a second build directory (an older build), runs it
# the same way and checks that both leave the same file.
# Usage: bench/swap_traffic_bench.sh [build-dir [other-build-dir]] (size: BENCH_MB)
set -eu
build=$(cd "${1:-build}" && pwd)
other=${2:+$(cd "$2" && pwd)}
mb=${BENCH_MB:-100}
command -v strace >/dev/null 2>&1 || { echo "swap_traffic_bench: needs strace; skipped"; exit 0; }
[ -x /usr/bin/time ] || { echo "swap_traffic_bench: needs /usr/bin/time; skipped"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vdx-swap-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# Lines of words with a hit about every 8.6 KB.
awk -v bytes=$((mb * 1024 * 1024)) 'BEGIN {
  srand(1);
  n = split("the of a red blue green and paint wall text is here over under light dark shade tone hue", w, " ");
  out = 0; next_hit = 8192;
  while (out < bytes) {
    line = w[int(rand() * n) + 1];
    for (k = int(rand() * 7) + 5; k > 0; --k) line = line " " w[int(rand() * n) + 1];
    if (out >= next_hit) { line = line " colour"; next_hit += 8600 }
    print line; out += length(line) + 1;
  }
}' > "$work/text"
printf "'colour' word = 'color';\n" > "$work/colour.vdx"
"$build/vdxpack" "$work/colour.vdx" -o "$work/colour.vdp" >/dev/null

run() { # build mode -> prints "pread pwrite rss-KiB md5"
  options=/p:b
  [ "$2" = dry ] && options=/p:b:-er
  rm -rf "$work/run" && mkdir "$work/run" && cp "$work/text" "$work/run/t.txt"
  (cd "$work/run" && strace -f -c -e trace=pread64,pwrite64 -o "$work/strace" \
     "$1/vdxrts" /nologo /f:"$work/colour.vdp" "$options" /bn t.txt </dev/null >/dev/null) || true
  calls() { awk -v name="$1" '$NF == name { print $4; found = 1 } END { if (!found) print 0 }' "$work/strace"; }
  pread=$(calls pread64)
  pwrite=$(calls pwrite64)
  sum=$(md5sum < "$work/run/t.txt" | cut -c1-32)
  rm -rf "$work/run" && mkdir "$work/run" && cp "$work/text" "$work/run/t.txt"
  (cd "$work/run" && /usr/bin/time -f '%M' -o "$work/rss" \
     "$1/vdxrts" /nologo /f:"$work/colour.vdp" "$options" /bn t.txt </dev/null >/dev/null) || true
  echo "$pread $pwrite $(tail -n 1 "$work/rss") $sum"
}

printf '%-10s %-8s %10s %10s %12s\n' build run pread pwrite "peak KiB"
for mode in dry replace; do
  set -- $(run "$build" $mode)
  printf '%-10s %-8s %10s %10s %12s\n' this "$mode" "$1" "$2" "$3"
  if [ -n "$other" ]; then
    this_sum=$4
    set -- $(run "$other" $mode)
    printf '%-10s %-8s %10s %10s %12s\n' other "$mode" "$1" "$2" "$3"
    [ "$4" = "$this_sum" ] || { echo "swap_traffic_bench: the $mode runs left different files"; exit 1; }
  fi
done
