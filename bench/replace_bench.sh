#!/bin/sh
# Whole-word, case-insensitive replacement of colour by color with vdxrts in
# batch mode and with GNU sed, over one 100 MB text and over a tree of 10,000
# files of 8 KB. Checks that both produce the same files; prints both times,
# their ratio and the peak resident memory of vdxrts.
# Usage: bench/replace_bench.sh [build-dir] (sizes: BENCH_MB, BENCH_FILES)
set -eu
build=$(cd "${1:-build}" && pwd)
mb=${BENCH_MB:-100}
files=${BENCH_FILES:-10000}
work=$(mktemp -d "${TMPDIR:-/tmp}/vdx-replace-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# Words without digits or underscores, so that the word rule of the program
# and sed's \b agree on every boundary.
gen() { # bytes seed
  awk -v bytes="$1" -v seed="$2" 'BEGIN {
    srand(seed);
    n = split("the colour Colour COLOUR colours colourful discolour of a red " \
              "blue green and, paint. wall; (colour) colour-blind text is here", w, " ");
    out = 0; line = "";
    while (out < bytes) {
      word = w[int(rand() * n) + 1];
      if (length(line) + length(word) > 70) { print line; out += length(line) + 1; line = word }
      else line = (line == "" ? word : line " " word);
    }
    print line;
  }'
}

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

printf "'colour' word = 'color';\n" > "$work/colour.vdx"
"$build/vdxpack" "$work/colour.vdx" -o "$work/colour.vdp" >/dev/null

run_vdx() { # dir spec...
  dir=$1; shift
  if [ -x /usr/bin/time ]; then
    (cd "$dir" && /usr/bin/time -f '%M' -o "$work/rss" "$build/vdxrts" /nologo /f:"$work/colour.vdp" \
       /p:b /bn "$@" </dev/null >/dev/null) || true
  else
    (cd "$dir" && "$build/vdxrts" /nologo /f:"$work/colour.vdp" /p:b /bn "$@" </dev/null >/dev/null) || true
    echo "n/a" > "$work/rss"
  fi
}

report() { # label vdx-seconds sed-seconds
  ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')
  printf '%s: vdxrts %ss, sed %ss, ratio %s, vdxrts peak RSS %s KiB\n' "$1" "$2" "$3" "$ratio" "$(tail -n 1 "$work/rss")"
}

# One large text.
mkdir -p "$work/big/vdx" "$work/big/sed"
gen $((mb * 1024 * 1024)) 1 > "$work/big/vdx/big.txt"
cp "$work/big/vdx/big.txt" "$work/big/sed/big.txt"
t0=$(now); run_vdx "$work/big/vdx" big.txt; t1=$(now)
sed -i 's/\bcolour\b/color/gI' "$work/big/sed/big.txt"; t2=$(now)
cmp -s "$work/big/vdx/big.txt" "$work/big/sed/big.txt" || { echo "big text: outputs differ"; exit 1; }
report "${mb} MB text" "$(elapsed "$t0" "$t1")" "$(elapsed "$t1" "$t2")"

# A tree of small files, 100 to a directory.
mkdir -p "$work/tree/vdx"
i=0
while [ $i -lt "$files" ]; do
  d="$work/tree/vdx/d$((i / 100))"
  [ -d "$d" ] || mkdir -p "$d"
  i=$((i + 1))
done
gen $((files * 8192)) 2 | head -c $((files * 8192)) | split -b 8192 -a 5 - "$work/tree/chunk."
i=0
for chunk in "$work"/tree/chunk.*; do
  mv "$chunk" "$work/tree/vdx/d$((i / 100))/f$i.txt"
  i=$((i + 1))
done
cp -R "$work/tree/vdx" "$work/tree/sed"
t0=$(now); run_vdx "$work/tree/vdx" /s '*.txt'; t1=$(now)
(cd "$work/tree/sed" && find . -name '*.txt' -print0 | xargs -0 sed -i 's/\bcolour\b/color/gI'); t2=$(now)
diff -r "$work/tree/vdx" "$work/tree/sed" >/dev/null || { echo "tree: outputs differ"; exit 1; }
report "tree of $files files of 8 KB" "$(elapsed "$t0" "$t1")" "$(elapsed "$t1" "$t2")"
