#!/bin/sh
# File traffic of vdxrts on one large text: the pread and pwrite calls and
# the bytes moved by every read and write call (as strace shows them), per
# run and as a multiple of the text's size, and the peak resident memory
# of a dry run (/p:b:-er)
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

run() { # build mode -> prints "pread pwrite bytes-moved rss-KiB md5"
  options=/p:b
  [ "$2" = dry ] && options=/p:b:-er
  rm -rf "$work/run" && mkdir "$work/run" && cp "$work/text" "$work/run/t.txt"
  (cd "$work/run" && strace -f -e trace=read,pread64,write,pwrite64 -e signal=none \
     -o "$work/strace" "$1/vdxrts" /nologo /f:"$work/colour.vdp" "$options" /bn t.txt \
     </dev/null >/dev/null) || true
  # Each finished call's result; a call strace shows in two halves ends
  # in the line that says "resumed".
  awk '/(read|write|pread64|pwrite64)\(|resumed>/ && $NF ~ /^[0-9]+$/ {
         call = $2; sub(/\(.*/, "", call)
         if ($2 == "<...") call = $3
         if (call == "pread64") p++; else if (call == "pwrite64") w++
         bytes += $NF }
       END { printf "%d %d %d\n", p, w, bytes }' "$work/strace" > "$work/counts"
  set -- "$1" "$2" $(cat "$work/counts")
  sum=$(md5sum < "$work/run/t.txt" | cut -c1-32)
  rm -rf "$work/run" && mkdir "$work/run" && cp "$work/text" "$work/run/t.txt"
  (cd "$work/run" && /usr/bin/time -f '%M' -o "$work/rss" \
     "$1/vdxrts" /nologo /f:"$work/colour.vdp" "$options" /bn t.txt </dev/null >/dev/null) || true
  echo "$3 $4 $5 $(tail -n 1 "$work/rss") $sum"
}

size=$(wc -c < "$work/text")
printf '%-10s %-8s %10s %10s %12s %8s %12s\n' build run pread pwrite "bytes moved" "x size" "peak KiB"
row() { # build mode pread pwrite bytes rss
  printf '%-10s %-8s %10s %10s %12s %8s %12s\n' "$1" "$2" "$3" "$4" "$5" \
    "$(awk -v b="$5" -v s="$size" 'BEGIN { printf "%.2f", b / s }')" "$6"
}
for mode in dry replace; do
  set -- $(run "$build" $mode)
  row this "$mode" "$1" "$2" "$3" "$4"
  if [ -n "$other" ]; then
    this_sum=$5
    set -- $(run "$other" $mode)
    row other "$mode" "$1" "$2" "$3" "$4"
    [ "$5" = "$this_sum" ] || { echo "swap_traffic_bench: the $mode runs left different files"; exit 1; }
  fi
done
