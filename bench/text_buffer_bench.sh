#!/bin/sh
# Paged text buffer over a 100 MB and a 1 GB text, each in its own process
# so that the peak resident memory of each size is reported on its own; it
# grows only by 12 bytes per 3 KB of text (under 16 MB at 1 GB).
# Usage: bench/text_buffer_bench.sh [build-dir]   (sizes: BENCH_TEXT_MB)
set -eu
build=$(cd "${1:-build}" && pwd)
for mb in ${BENCH_TEXT_MB:-100 1000}; do
  "$build/bench/text_buffer_bench" "$mb"
done
