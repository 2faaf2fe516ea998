#!/bin/sh
# Literal names: vdxrts /fn given 10,000 names without wildcards (as a shell
# expands f*.txt, or xargs passes a list) in a directory of 10,000 files,
# against ls -d given the same names, in turn in one run. The names each
# lists are checked to be the same first; the table gives the median wall
# time of each and the ratio (target: at most 3).
# Usage: bench/literal_names_bench.sh [build-dir]
#   BENCH_FILES=10000  files in the directory, all of them named
#   BENCH_RUNS=5       timed runs of each command
set -eu
build=$(cd "${1:-build}" && pwd)
files=${BENCH_FILES:-10000}
runs=${BENCH_RUNS:-5}
vdxrts=$build/vdxrts
[ -x "$vdxrts" ] || { echo "literal_names_bench: build vdxrts first" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vdx-literal-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

mkdir "$work/dir"
cd "$work/dir"
awk -v n="$files" 'BEGIN { for (i = 0; i < n; ++i) printf "f%05d.txt\n", i }' > "$work/names"
xargs touch < "$work/names"
set -- $(cat "$work/names")

# The same names, whatever else each prints.
"$vdxrts" /nologo /fn "$@" | grep '^f[0-9]*\.txt$' | sort > "$work/vdxrts.out"
ls -d "$@" | sort > "$work/ls.out"
cmp -s "$work/vdxrts.out" "$work/ls.out" || { echo "literal_names_bench: the listings differ" >&2; exit 1; }
[ "$(wc -l < "$work/ls.out")" -eq "$files" ] || { echo "literal_names_bench: not every name listed" >&2; exit 1; }

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: > "$work/t.vdxrts"
: > "$work/t.ls"
i=0
while [ "$i" -lt "$runs" ]; do
  start=$(now); "$vdxrts" /nologo /fn "$@" > /dev/null; end=$(now)
  echo $(( (end - start) / 1000 )) >> "$work/t.vdxrts"
  start=$(now); ls -d "$@" > /dev/null; end=$(now)
  echo $(( (end - start) / 1000 )) >> "$work/t.ls"
  i=$((i + 1))
done
v=$(median < "$work/t.vdxrts")
l=$(median < "$work/t.ls")
printf '%-28s %12s %12s %8s\n' workload "vdxrts ms" "ls -d ms" ratio
awk -v v="$v" -v l="$l" -v n="$files" 'BEGIN {
  printf "%-28s %12.1f %12.1f %8.2f\n", "/fn " n " literal names", v / 1000, l / 1000, v / l
}'
