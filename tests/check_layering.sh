#!/bin/sh
# Fails when a file outside src/host/ includes an OS, terminal or libgit2
# header, or when a layer includes a layer to its right.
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
exit $status
