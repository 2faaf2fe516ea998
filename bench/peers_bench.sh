#!/bin/sh
# vdxrts against the tools its users would pick instead, side by side in one
# run: GNU sed, perl and sd where they are installed, and ripgrep (rg -c) as
# the floor of a run that only reads. Workloads, made deterministically in a
# scratch directory that is deleted afterwards:
#   - a 100 MB text, 'colour' word = 'color' (about 12,000 hits);
#   - the same at 1 GB and 1.9 GB (sed only; the time should grow linearly
#     and the resident memory not at all);
#   - 10,000 files of 8 KB, 1 %, 30 % and all of them with a hit, and
#     100,000 files with 1 % hit (vdxrts at its default /j, the cores it
#     may use up to 16; sd and rg at their default parallelism);
#   - a dry run over the 10,000 files against rg -c;
#   - beside the peers, vdxrts /j:1 (one file at a time, as before files
#     were edited side by side) as the peer "j1";
#   - beside the runs that write every file (the texts, the fully hit
#     tree), the floor of a durable rewrite as the peer
#     "floor": bench/flush_floor_bench (built by make bench) copies each
#     file unchanged through the steps vdxrts takes to replace one (an
#     unnamed output, its write, one flush, a name, the rename), as many
#     at once as vdxrts's default /j (xargs -P); its output is the input,
#     so it is not checked;
#   - a 100 MB text with about 560,000 dates rewritten by a program led by a
#     digit class (against sed -E);
#   - a dry run (/p:b:-er) of the 100 MB text against rg -c and rg -c -w;
#   - the 100 MB text with every line changed (a ';' before each line
#     feed), against sed and sd;
#   - patterns that must stay linear, against perl with the same match
#     bounded to the same 1000-byte window (the texts hold no upper-case
#     letters, so the case folding of the strings changes nothing):
#     'a' + * + 'b' on 1 MB of 80-column lines of a, *('a') + 'b' on a
#     1 MB line of a, *(letters) + *(letters) + 'X' on a 30 KB line of a
#     (perl -0777), and three chained classes with no string they must
#     contain on 10 MB of 80-column lines of letters, a quarter of them
#     with a number (perl -pi).
# Each output is checked against sed's (perl's for the patterns; byte for
# byte, whole trees) before anything is timed. Then every command runs BENCH_RUNS times, in turn with
# its peers, on a fresh copy of its input; the table gives the medians, the
# ratio vdxrts/peer, the peak resident memory (of the largest process) and
# the cores used (user + system time over wall time, workers included).
# sed -i does not flush what it writes; vdxrts flushes every file (fsync)
# before it renames it into place.
# Usage: bench/peers_bench.sh [build-dir]
#   BENCH_SCALE=0.1  sizes times 0.1 (10 MB, 100 MB, 1,000 files) for a quick run
#   BENCH_RUNS=3     timed runs of each command
#   BENCH_CPUS=0,1   every command (peers too) held to these CPUs (taskset -c),
#                    as a machine with that many cores would run it
#   BENCH_ONLY=targets  only the workloads of the side-by-side targets: the
#                    100 MB literal and the trees
#   BENCH_ONLY=one-text only the literal on one text: 100 MB, 1 GB and 1.9 GB
#   BENCH_ONLY=scan     only the 100 MB text: the literal, the dry run and
#                    every line changed
set -eu
build=$(cd "${1:-build}" && pwd)
scale=${BENCH_SCALE:-1}
runs=${BENCH_RUNS:-3}
vdxrts=$build/vdxrts
[ -x "$vdxrts" ] && [ -x "$build/vdxpack" ] || { echo "peers_bench: build vdxrts and vdxpack first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "peers_bench: needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vdx-peers-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
have() { command -v "$1" >/dev/null 2>&1; }
scaled() { awk -v s="$scale" -v n="$1" 'BEGIN { v = int(n * s + 0.5); print (v < 1 ? 1 : v) }'; }

big_mb=$(scaled 100)
huge_mb=$(scaled 1000)
files=$(scaled 10000)
many_files=$(scaled 100000)
cpus=${BENCH_CPUS:-}
only_targets=""
[ "${BENCH_ONLY:-}" = targets ] && only_targets=1
only_one_text=""
[ "${BENCH_ONLY:-}" = one-text ] && only_one_text=1 && only_targets=1
only_scan=""
[ "${BENCH_ONLY:-}" = scan ] && only_scan=1
held=""
if [ -n "$cpus" ]; then
  command -v taskset >/dev/null 2>&1 || { echo "peers_bench: BENCH_CPUS needs taskset (util-linux)" >&2; exit 1; }
  held="taskset -c $cpus"
fi

# Text of about $1 bytes: words without digits or underscores (so that the
# word rule of the program and \b of the peers agree), a hit about every
# 8.7 KB among near misses (colours, Colourful, discolour), and with dates
# ($2 = 1) a date about every 180 bytes among other numbers.
gen_text() { # bytes dates seed
  awk -v bytes="$1" -v dates="$2" -v seed="$3" 'BEGIN {
    srand(seed);
    n = split("the of a red blue green and, paint. wall; text is here on it was for " \
              "with as light (dark) shade tone - hue grey white black at by this that", w, " ");
    m = split("colour Colour COLOUR colours Colourful discolour colour-blind (colour)", near, " ");
    out = 0; line = "";
    while (out < bytes) {
      r = rand();
      if (r < 0.0007) word = near[int(rand() * m) + 1];
      else if (dates && r < 0.033) word = sprintf("%04d-%02d-%02d", 1900 + int(rand() * 200), 1 + int(rand() * 12), 1 + int(rand() * 28));
      else if (dates && r < 0.06) word = int(rand() * 100000);
      else word = w[int(rand() * n) + 1];
      if (length(line) + length(word) > 72) { print line; out += length(line) + 1; line = word }
      else line = (line == "" ? word : line " " word);
    }
    print line;
  }'
}

# A tree of $1 files of 8 KB, 100 to a directory; file i has a hit when
# (i * 37) % 100 < $2.
gen_tree() { # dir files percent
  i=0
  while [ $i -lt $(( ($2 + 99) / 100 )) ]; do mkdir -p "$1/d$i"; i=$((i + 1)); done
  awk -v dir="$1" -v files="$2" -v pct="$3" 'BEGIN {
    srand(2);
    n = split("the of a red blue green and, paint. wall; text is here on it was for " \
              "with as light (dark) shade tone - hue grey white black at by this that", w, " ");
    for (f = 0; f < files; f++) {
      hit = (f * 37) % 100 < pct;
      text = ""; line = ""; k = 0;
      while (length(text) < 8192) {
        word = (hit && k == 400) ? "colour" : w[int(rand() * n) + 1];
        k++;
        if (length(line) + length(word) > 72) { text = text line "\n"; line = word }
        else line = (line == "" ? word : line " " word);
      }
      path = dir "/d" int(f / 100) "/f" f ".txt";
      printf "%s\n", substr(text, 1, 8191) > path;
      close(path);
    }
  }'
}

# The floor's files side by side: as many at once as vdxrts's default
# /j, the cores the process may use (nproc), at most 16.
floor=$build/bench/flush_floor_bench
cat > "$work/floor_tree.sh" <<EOF
n=\$(nproc); [ "\$n" -gt 16 ] && n=16
find in -name '*.txt' -print0 | xargs -0 -P "\$n" -n 64 "$floor"
EOF

pack() { # name source
  printf '%s\n' "$2" > "$work/$1.vdx"
  "$build/vdxpack" "$work/$1.vdx" -o "$work/$1.vdp" >/dev/null
}
pack colour "'colour' word = 'color';"
pack lines "'\\n' = ';\\n';"
pack star "'a' + * + 'b' = 'X';"
pack run "*('a') + 'b' = 'X';"
pack letters "*(letters) + *(letters) + 'X' = 'Y';"
pack chain "*(letters) + *(letters) + *(digits) = '#';"
pack date "*(digits) length 4 + '-' + *(digits) length 2 + '-' + *(digits) length 2 = *5 + '.' + *3 + '.' + *1;"

# The commands, each run in the directory of its input (the file or tree
# "in"). vdxrts writes without backups, as the peers do.
cmd_of() { # tool workload-kind
  case "$1:$2" in
    vdxrts:colour) printf "%s\n" "$vdxrts /nologo /f:$work/colour.vdp /p:b /bn in" ;;
    vdxrts:date) printf "%s\n" "$vdxrts /nologo /f:$work/date.vdp /p:b /bn in" ;;
    vdxrts:tree) printf "%s\n" "$vdxrts /nologo /f:$work/colour.vdp /p:b /bn /s in/*.txt" ;;
    vdxrts:lines) printf "%s\n" "$vdxrts /nologo /f:$work/lines.vdp /p:b /bn in" ;;
    sed:lines) printf "%s\n" "sed -i s/\$/;/ in" ;;
    sd:lines) printf "%s\n" "sd \\n ;\\n in" ;;
    vdxrts:dry) printf "%s\n" "$vdxrts /nologo /f:$work/colour.vdp /p:b:-er in" ;;
    vdxrts:star|vdxrts:run|vdxrts:letters|vdxrts:chain) printf "%s\n" "$vdxrts /nologo /f:$work/$2.vdp /p:b /bn in" ;;
    perl:star) printf "%s\n" "perl -0777 -pi -e s/a[\s\S]{1,998}?b/X/g in" ;;
    perl:run) printf "%s\n" "perl -0777 -pi -e s/a{1,999}?b/X/g in" ;;
    perl:letters) printf "%s\n" "perl -0777 -pi -e s/[a-zA-Z]{1,998}?[a-zA-Z]{1,998}?X/Y/g in" ;;
    perl:chain) printf "%s\n" "perl -pi -e s/[a-zA-Z]+?[a-zA-Z]+?[0-9]+/#/g in" ;;
    vdxrts:treedry) printf "%s\n" "$vdxrts /nologo /f:$work/colour.vdp /p:b:-er /s in/*.txt" ;;
    j1:*) cmd_of vdxrts "$2" | sed 's|/nologo|/nologo /j:1|' ;;
    sed:colour) printf "%s\n" "sed -i s/\\bcolour\\b/color/gI in" ;;
    sed:date) printf "%s\n" "sed -E -i s/([0-9]{4})-([0-9]{2})-([0-9]{2})/\\3.\\2.\\1/g in" ;;
    sed:tree) printf "%s\n" "find in -name *.txt -exec sed -i s/\\bcolour\\b/color/gI {} +" ;;
    perl:colour) printf "%s\n" "perl -pi -e s/\\bcolour\\b/color/gi in" ;;
    perl:date) printf "%s\n" "perl -pi -e s/(\\d{4})-(\\d{2})-(\\d{2})/\$3.\$2.\$1/g in" ;;
    perl:tree) printf "%s\n" "find in -name *.txt -exec perl -pi -e s/\\bcolour\\b/color/gi {} +" ;;
    sd:colour) printf "%s\n" "sd -f i \\bcolour\\b color in" ;;
    sd:date) printf "%s\n" "sd ([0-9]{4})-([0-9]{2})-([0-9]{2}) \${3}.\${2}.\${1} in" ;;
    sd:tree) printf "%s\n" "find in -name *.txt -exec sd -f i \\bcolour\\b color {} +" ;;
    floor:tree) printf "%s\n" "sh $work/floor_tree.sh" ;;
    floor:*) printf "%s\n" "$floor in" ;;
    rg:dry|rg:treedry) printf "%s\n" "rg -c -i \\bcolour\\b in" ;;
    rgw:dry) printf "%s\n" "rg -c -w colour in" ;;
  esac
}

# Runs one command on a fresh copy of $src in $work/run; leaves its seconds
# (milliseconds) in $work/ms, peak resident KiB and user and system seconds
# in $work/rss. The command is split into words by
# the shell with globbing off (the patterns hold * and ?).
run_one() { # tool kind src
  rm -rf "$work/run"
  mkdir "$work/run"
  cp -R "$3" "$work/run/in"
  set -f
  # shellcheck disable=SC2046
  status=0
  (cd "$work/run" && t0=$(date +%s%N) &&
    { /usr/bin/time -f '%M %U %S' -o "$work/rss" $held $(cmd_of "$1" "$2") </dev/null >"$work/out" 2>&1; s=$?; } &&
    t1=$(date +%s%N) && echo "$(( (t1 - t0) / 1000000 ))" > "$work/ms" && exit $s) || status=$?
  set +f
  # rg -c ends with 1 when nothing matched.
  if [ $status -ne 0 ] && ! { { [ "$1" = rg ] || [ "$1" = rgw ]; } && [ $status -eq 1 ]; }; then
    echo "peers_bench: $1 ended with status $status on $2:" >&2
    cat "$work/out" >&2
    exit 1
  fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rows=$work/rows
: > "$rows"

# bench label kind src targets peers...: targets is a list of peer:ratio
# ("sed:0.5 sd:1.0", or "-" for none). Checks each output against sed's
# (perl's for the patterns; rg: the dry run leaves the input as it was),
# then times every tool runs times in turn.
bench() {
  label=$1 kind=$2 src=$3 targets=$4
  shift 4
  tools="vdxrts"
  for t in "$@"; do
    case $t in
      j1) tools="$tools $t" ;;
      rgw) have rg && tools="$tools $t" ;;  # rg -c -w
      floor) [ -x "$floor" ] && tools="$tools $t" ;;
      *) have "$t" && tools="$tools $t" ;;
    esac
  done
  # Reference output: sed's, perl's for the patterns, or for a dry run
  # the input itself.
  ref=sed
  case $kind in star|run|letters|chain) ref=perl ;; esac
  if [ "$kind" = dry ] || [ "$kind" = treedry ]; then
    cp -R "$src" "$work/expected"
  else
    have "$ref" || { echo "peers_bench: $label needs $ref" >&2; exit 1; }
    run_one "$ref" "$kind" "$src"
    mv "$work/run/in" "$work/expected"
  fi
  for t in $tools; do
    run_one "$t" "$kind" "$src"
    [ "$t" = floor ] && continue  # writes the input back unchanged
    if ! diff -r "$work/run/in" "$work/expected" >/dev/null 2>&1; then
      if [ "$t" = vdxrts ]; then echo "peers_bench: $label: vdxrts output differs from $ref's" >&2; exit 1; fi
      echo "$label: $t output differs from $ref's (timed anyway)" >&2
    fi
  done
  rm -rf "$work/expected"
  for t in $tools; do : > "$work/times.$t"; : > "$work/rss.$t"; : > "$work/cores.$t"; done
  r=0
  while [ $r -lt "$runs" ]; do
    for t in $tools; do
      run_one "$t" "$kind" "$src"
      awk '{ printf "%.3f\n", $1 / 1000 }' "$work/ms" >> "$work/times.$t"
      tail -n 1 "$work/rss" | awk '{ print $1 }' >> "$work/rss.$t"
      tail -n 1 "$work/rss" | awk -v ms="$(cat "$work/ms")" '{ printf "%.2f\n", (ms > 0) ? (($2 + $3) * 1000 / ms) : 0 }' >> "$work/cores.$t"
    done
    r=$((r + 1))
  done
  vs=$(median < "$work/times.vdxrts")
  vk=$(sort -n "$work/rss.vdxrts" | tail -n 1)
  vc=$(median < "$work/cores.vdxrts")
  for t in $tools; do
    [ "$t" = vdxrts ] && continue
    ps=$(median < "$work/times.$t")
    pk=$(sort -n "$work/rss.$t" | tail -n 1)
    pc=$(median < "$work/cores.$t")
    tgt="-"
    for pair in $targets; do
      [ "${pair%%:*}" = "$t" ] && tgt="<= ${pair#*:}"
    done
    echo "$label|$vs|$vk|$t|$ps|$pk|$tgt|$vc|$pc" >> "$rows"
  done
}

echo "peers_bench: scale $scale ($big_mb MB, $huge_mb MB, $files and $many_files files), $runs runs each, $(nproc) cores${cpus:+, held to CPUs $cpus}" >&2

mkdir -p "$work/src"
gen_text $((big_mb * 1048576)) 0 1 > "$work/src/colour.txt"
bench "${big_mb} MB literal" colour "$work/src/colour.txt" "sed:0.35 j1:1.0" sed perl sd j1 floor
if [ -z "$only_targets" ]; then
  bench "${big_mb} MB /p:b:-er" dry "$work/src/colour.txt" "rg:3 rgw:2.0" rg rgw
  bench "${big_mb} MB, every line changed" lines "$work/src/colour.txt" "sd:0.8" sed sd floor
fi

if [ -z "$only_one_text" ] && [ -z "$only_scan" ]; then
gen_tree "$work/src/tree1" "$files" 1
bench "$files files, 1 % hits" tree "$work/src/tree1" "sed:0.1" sed perl sd j1
rm -rf "$work/src/tree1"
gen_tree "$work/src/tree30" "$files" 30
bench "$files files, 30 % hits" tree "$work/src/tree30" "sed:0.5 sd:1.0" sed perl sd j1
bench "$files files, dry run" treedry "$work/src/tree30" "rg:1.5" rg j1
rm -rf "$work/src/tree30"
gen_tree "$work/src/tree100" "$files" 100
bench "$files files, every file hit" tree "$work/src/tree100" "sed:1.0" sed perl sd j1 floor
rm -rf "$work/src/tree100"
gen_tree "$work/src/tree1" "$many_files" 1
bench "$many_files files, 1 % hits" tree "$work/src/tree1" "sed:0.1" sed sd j1
rm -rf "$work/src/tree1"
fi

if [ -z "$only_targets" ] && [ -z "$only_scan" ]; then
gen_text $((big_mb * 1048576)) 1 3 > "$work/src/date.txt"
bench "${big_mb} MB date rewrite" date "$work/src/date.txt" "sed:1.0" sed perl sd
rm -f "$work/src/date.txt"

# Patterns that must stay linear.
# a_line n: a line of n bytes a.
a_line() { awk -v n="$1" 'BEGIN { s = "a"; while (length(s) < n) s = s s; print substr(s, 1, n) }'; }
a_line 79 | awk '{ for (i = 0; i < 13107; i++) print }' > "$work/src/star.txt"
bench "'a' + * + 'b', 1 MB of 80-column lines" star "$work/src/star.txt" "perl:5" perl
a_line 1048576 > "$work/src/run.txt"
bench "*('a') + 'b', a 1 MB line" run "$work/src/run.txt" "perl:5" perl
a_line 30720 > "$work/src/letters.txt"
bench "*(letters) + *(letters) + 'X', a 30 KB line" letters "$work/src/letters.txt" "perl:5" perl
chain_mb=$(scaled 10)
awk -v bytes=$((chain_mb * 1048576)) 'BEGIN {
  srand(5); out = 0;
  while (out < bytes) {
    line = ""; d = (rand() < 0.25) ? int(rand() * 70) : -1;
    for (i = 0; i < 79; i++) {
      if (i == d) { line = line int(rand() * 900 + 100); i += 2 }
      else line = line sprintf("%c", 97 + int(rand() * 26))
    }
    print line; out += 80
  }
}' > "$work/src/chain.txt"
bench "three chained classes, ${chain_mb} MB of 80-column lines" chain "$work/src/chain.txt" "perl:5" perl
rm -f "$work/src/star.txt" "$work/src/run.txt" "$work/src/letters.txt" "$work/src/chain.txt"

fi

# The large texts: copies of the 100 MB one (the hits repeat with it), of
# about 1 GB and of 1.9 GB (under the 2 GiB limit).
copies() { # count -> huge.txt
  i=0
  : > "$work/src/huge.txt"
  while [ $i -lt "$1" ]; do cat "$work/src/colour.txt" >> "$work/src/huge.txt"; i=$((i + 1)); done
}
if { [ -z "$only_targets" ] && [ -z "$only_scan" ]; } || [ -n "$only_one_text" ]; then
  huge_copies=$(( (huge_mb + big_mb - 1) / big_mb ))
  huge_total=$((huge_copies * big_mb))
  copies "$huge_copies"
  bench "$huge_total MB literal" colour "$work/src/huge.txt" "-" sed
  limit_total=$((huge_total * 19 / 10))
  copies $((huge_copies * 19 / 10))
  bench "$limit_total MB literal" colour "$work/src/huge.txt" "-" sed
  rm -f "$work/src/huge.txt"
fi
rm -f "$work/src/colour.txt"

printf '\n| workload | vdxrts s | vdxrts cores | vdxrts peak RSS | peer | peer s | peer cores | peer peak RSS | vdxrts/peer | target |\n'
printf '|---|---|---|---|---|---|---|---|---|---|\n'
awk -F'|' '{
  ratio = ($5 > 0) ? sprintf("%.2f", $2 / $5) : "n/a";
  met = "";
  if ($7 != "-") { split($7, t, " "); met = (ratio != "n/a" && ratio + 0 <= t[2] + 0) ? " met" : " not met" }
  printf "| %s | %.3f | %.2f | %.1f MB | %s | %.3f | %.2f | %.1f MB | %s | %s%s |\n", $1, $2, $8, $3 / 1024, $4, $5, $9, $6 / 1024, ratio, $7, met
}' "$rows"
# The large texts' targets: as fast per 100 MB as the 100 MB text (within
# a tenth), and the same bounded memory up to 1.9 GB.
{ { [ -z "$only_targets" ] && [ -z "$only_scan" ]; } || [ -n "$only_one_text" ]; } && awk -F'|' -v small_mb="$big_mb" -v large_mb="$huge_total" -v limit_mb="$limit_total" '
  NR == 1 { small = $2 }
  $1 == large_mb " MB literal" { large = $2; large_rss = $3 }
  $1 == limit_mb " MB literal" { limit = $2; limit_rss = $3 }
  END {
    if (small <= 0 || large <= 0) exit;
    per_small = small / small_mb * 100; per_large = large / large_mb * 100; per_limit = limit / limit_mb * 100;
    printf "\n%d MB literal: %.3f s per 100 MB against %.3f s per 100 MB at %d MB (linear: %s); vdxrts peak RSS %.1f MB\n",
      large_mb, per_large, per_small, small_mb, per_large <= 1.1 * per_small ? "met" : "not met", large_rss / 1024
    printf "%d MB literal: %.3f s per 100 MB; vdxrts peak RSS %.1f MB (<= 16 MB: %s)\n",
      limit_mb, per_limit, limit_rss / 1024, limit_rss <= 16 * 1024 ? "met" : "not met"
  }' "$rows"
echo "(medians of $runs runs; $(nproc) cores${cpus:+, every command held to CPUs $cpus}; $(df -T "$work" | awk 'NR == 2 { print $2 }') file system; sed -i does not fsync, vdxrts does; $(date -u +%Y-%m-%d))"
