#!/bin/sh
# The one list of what building and testing VELDRIX needs, and its installer.
#
#   scripts/setup.sh            install what `make test` needs (and `make demo`)
#   scripts/setup.sh --demo     install only what the two programs need
#   scripts/setup.sh --ci       also the tools CI uses: clang and libFuzzer for
#                               `make fuzz`, groff
#   scripts/setup.sh --check    list what is missing; exit 0 only when nothing is
#
# --check combines with --demo or --ci. Missing packages are installed with
# apt-get when run as root, or through sudo when it needs no password;
# otherwise the apt-get line to run is printed and the script exits 1. When
# everything is present it prints nothing.
#
# Adding a dependency: one `need` line in the table below (group, Debian
# package, what it is for, and a shell test that succeeds when it is there).
# Tests that use a tool from the "ci" group must skip cleanly without it.
set -u

group=test
check=0
for arg in "$@"; do
  case "$arg" in
    --check) check=1 ;;
    --demo) group=demo ;;
    --test) group=test ;;
    --ci) group=ci ;;
    -h|--help) sed -n '2,17s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "setup.sh: unknown argument: $arg" >&2; exit 2 ;;
  esac
done

# A C++ compiler that takes C++20.
have_cxx20() {
  command -v g++ >/dev/null 2>&1 || return 1
  printf '#if __cplusplus < 202002L\n#error\n#endif\n' |
    g++ -std=c++20 -x c++ -fsyntax-only - >/dev/null 2>&1
}

# CMake 3.20 or later.
have_cmake() {
  command -v cmake >/dev/null 2>&1 || return 1
  version=$(cmake --version 2>/dev/null | sed -n '1s/[^0-9]*\([0-9][0-9]*\)\.\([0-9][0-9]*\).*/\1 \2/p')
  set -- $version
  [ $# -eq 2 ] && { [ "$1" -gt 3 ] || { [ "$1" -eq 3 ] && [ "$2" -ge 20 ]; }; }
}

have_header() {
  for dir in /usr/include /usr/local/include; do
    [ -f "$dir/$1" ] && return 0
  done
  return 1
}

have_libgit2() {
  pkg-config --exists libgit2 2>/dev/null || have_header git2.h
}

# libFuzzer's runtime beside clang (the lib/linux or lib/<triple> layout).
have_libfuzzer() {
  command -v clang++ >/dev/null 2>&1 || return 1
  resource=$(clang++ -print-resource-dir 2>/dev/null) || return 1
  for f in "$resource"/lib/linux/libclang_rt.fuzzer-*.a "$resource"/lib/*/libclang_rt.fuzzer.a; do
    [ -f "$f" ] && return 0
  done
  return 1
}

missing=""
missing_text=""

# need GROUP PACKAGE PURPOSE TEST...
# demo: the two programs; test: also `make test`; ci: also `make fuzz` and CI.
need() {
  item_group=$1 package=$2 purpose=$3
  shift 3
  case "$group:$item_group" in
    demo:test|demo:ci|test:ci) return 0 ;;
  esac
  "$@" >/dev/null 2>&1 && return 0
  missing="$missing $package"
  missing_text="$missing_text  $package: $purpose
"
}

collect() {
  missing="" missing_text=""
  need demo g++ "C++20 compiler" have_cxx20
  need demo cmake "CMake 3.20 or later" have_cmake
  need demo make "make" command -v make
  need demo pkg-config "pkg-config (finds libgit2)" command -v pkg-config
  need demo libgit2-dev "libgit2 (git ignore rules and patches)" have_libgit2
  need test libgtest-dev "GoogleTest (the tests)" have_header gtest/gtest.h
  need test git "git (makes the repositories of the git tests)" command -v git
  need ci clang "clang (fuzz targets)" command -v clang++
  need ci libclang-rt-dev "libFuzzer runtime (fuzz targets)" have_libfuzzer
  need ci groff "groff (man page check)" command -v groff
}

collect
if [ $check -eq 1 ]; then
  [ -z "$missing" ] && exit 0
  printf 'missing:\n%s' "$missing_text"
  exit 1
fi
[ -z "$missing" ] && exit 0

if command -v apt-get >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    as_root=""
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    as_root="sudo"
  else
    printf 'setup.sh: missing:\n%s' "$missing_text" >&2
    echo "setup.sh: not root and no password-less sudo; run as root:" >&2
    echo "  apt-get install -y$missing" >&2
    exit 1
  fi
  printf 'setup.sh: installing:\n%s' "$missing_text" >&2
  export DEBIAN_FRONTEND=noninteractive
  $as_root apt-get update -q >&2 &&
    $as_root apt-get install -y -q --no-install-recommends $missing >&2 || {
      echo "setup.sh: apt-get failed; the line was:" >&2
      echo "  apt-get install -y$missing" >&2
      exit 1
    }
else
  printf 'setup.sh: missing:\n%s' "$missing_text" >&2
  echo "setup.sh: no apt-get here; install these (Debian names) with the system's package manager:" >&2
  echo " $missing" >&2
  exit 1
fi

collect
if [ -n "$missing" ]; then
  printf 'setup.sh: still missing after the install:\n%s' "$missing_text" >&2
  exit 1
fi
exit 0
