#!/bin/sh
# Fails when a file outside src/host/ includes an OS, terminal or libgit2
# header, when a layer includes a layer to its right, or when a room of
# src/text/ includes a room above it (see the floors below).
src=${1:?source directory}
status=0
os='#include <(unistd|termios|fcntl|dirent|signal|poll|pty|sys/[a-z_]+|pwd|glob|fnmatch|spawn|wait)\.h>'
bad=$(grep -rEn "$os" "$src" --include='*.cpp' --include='*.h' | grep -v "^$src/host/")
if [ -n "$bad" ]; then echo "OS headers outside src/host/:"; echo "$bad"; status=1; fi
# libgit2 is wrapped by the host layer too.
bad=$(grep -rEn '#include <git2(\.h|/)' "$src" --include='*.cpp' --include='*.h' | grep -v "^$src/host/")
if [ -n "$bad" ]; then echo "libgit2 headers outside src/host/:"; echo "$bad"; status=1; fi
check() { # layer, then the layers it must not include
  layer=$1; shift
  for higher in "$@"; do
    hits=$(grep -rEn "#include \"$higher/" "$src/$layer" 2>/dev/null)
    if [ -n "$hits" ]; then echo "$layer includes $higher:"; echo "$hits"; status=1; fi
  done
}
check host console language text exec startup pack
check console language text exec startup pack
check language text exec startup pack
check text exec startup pack
check exec startup pack
check startup pack

# The floors of src/text/, bottom first: a room (a header with its source,
# or a piece of the text buffer without a header of its own) includes only
# rooms listed before it. Every file of src/text/ belongs to a listed room.
floors='
  text_block slot_pool line_count text_rule temp_name file_place text_fault
  source_record swap_cache swap_file
  text_buffer cursor_gap block_references source_reading block_paging block_loading
    block_expansion text_walk buffer_check
  text_hooks patch_output text_file
  cursor window'
rank() { # the position of room $1 in the floors, or nothing
  n=0
  for room in $floors; do
    n=$((n + 1))
    if [ "$room" = "$1" ]; then echo $n; return; fi
  done
}
for file in "$src"/text/*.h "$src"/text/*.cpp; do
  [ -f "$file" ] || continue
  base=$(basename "$file"); room=${base%.*}
  own=$(rank "$room")
  if [ -z "$own" ]; then echo "text/$base belongs to no floor of text/"; status=1; continue; fi
  for used in $(sed -n 's|^#include "text/\([a-z_0-9]*\)\.h".*|\1|p' "$file"); do
    [ "$used" = "$room" ] && continue
    at=$(rank "$used")
    if [ -z "$at" ] || [ "$at" -ge "$own" ]; then
      echo "text/$base includes text/$used.h, which is not below it"; status=1
    fi
  done
done
exit $status
