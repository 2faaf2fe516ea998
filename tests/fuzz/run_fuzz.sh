#!/bin/sh
# Runs each libFuzzer target of a fuzz build for a bounded time, all three at
# once, each from the checked-in seed corpus plus the inputs it found before
# (kept in the build). A crash, a leak, a hang of one input or a
# sanitizer report fails the run; the input is saved under BUILD/fuzz/crashes.
#   tests/fuzz/run_fuzz.sh BUILD SECONDS
set -u
build=$(cd "$1" && pwd)
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
targets="compiler program_file parameter_file"

for t in $targets; do
  mkdir -p "$build/fuzz/corpus/$t" "$build/fuzz/crashes/$t"
  dict=""
  [ -f "$here/$t.dict" ] && dict="-dict=$here/$t.dict"
  "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 $dict \
    -artifact_prefix="$build/fuzz/crashes/$t/" \
    "$build/fuzz/corpus/$t" "$here/corpus/$t" >"$build/fuzz/$t.log" 2>&1 &
  eval "pid_$t=$!"
done

failed=0
for t in $targets; do
  eval "wait \$pid_$t"
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz/$t.log")
  if [ $status -eq 0 ]; then
    echo "fuzz $t: ${runs:-?} inputs in ${seconds}s, no failure"
  else
    failed=1
    echo "fuzz $t: FAILED (status $status); the end of $build/fuzz/$t.log:"
    tail -n 40 "$build/fuzz/$t.log"
    ls "$build/fuzz/crashes/$t"
  fi
done
exit $failed
