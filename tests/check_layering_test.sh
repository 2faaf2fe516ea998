#!/bin/sh
# The layering check passes on the sources as they are and fails on each
# include planted in a copy that runs back up: across layers, across the
# floors of src/text/, and inside a floor; and on a file of src/text/
# that belongs to no floor.
here=$(cd "$(dirname "$0")" && pwd)
src=${1:?source directory}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
status=0
sh "$here/check_layering.sh" "$src" >/dev/null || { echo "the sources fail the check"; status=1; }
# file to plant in | line planted | what the report must name
while IFS='|' read -r file line names; do
  rm -rf "$work/src" && cp -R "$src" "$work/src"
  printf '%s\n' "$line" >>"$work/src/$file"
  out=$(sh "$here/check_layering.sh" "$work/src" 2>&1)
  if [ $? -eq 0 ]; then
    echo "not caught: $line in $file"; status=1
  elif ! printf '%s\n' "$out" | grep -qF "$names"; then
    echo "report for $line in $file does not name $names:"; echo "$out"; status=1
  fi
done <<'TABLE'
text/text_block.h|#include "text/window.h"|text/text_block.h includes text/window.h
text/swap_file.cpp|#include "text/text_buffer.h"|text/swap_file.cpp includes text/text_buffer.h
text/block_paging.cpp|#include "text/block_expansion.h"|text/block_paging.cpp includes text/block_expansion.h
text/patch_output.cpp|#include "text/text_file.h"|text/patch_output.cpp includes text/text_file.h
text/cursor.h|#include "text/window.h"|text/cursor.h includes text/window.h
text/stray_room.cpp|#include "text/text_buffer.h"|text/stray_room.cpp belongs to no floor
text/window.cpp|#include "exec/run_loop.h"|text includes exec
TABLE
exit $status
