#!/bin/sh
# Rebuilds the checked-in seed corpus of the fuzz targets from the example
# programs and the program blocks of docs/*.md: the sources for the
# compiler, the same sources packed by vdxpack (those that compile) for the
# program-file loader. The parameter-file seeds are written by hand here.
#   tests/fuzz/make_corpus.sh [BUILD]   (BUILD holds vdxpack; default build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
vdxpack="$(cd "${1:-$root/build}" && pwd)/vdxpack"
corpus="$here/corpus"
rm -rf "$corpus/compiler" "$corpus/program_file" "$corpus/parameter_file"
mkdir -p "$corpus/compiler" "$corpus/program_file" "$corpus/parameter_file"

for f in "$root"/examples/programs/*.vdx; do
  cp "$f" "$corpus/compiler/example_$(basename "$f")"
done
# Each ```program block, named for its document and first line.
for doc in "$root"/docs/*.md; do
  name=$(basename "$doc" .md)
  awk -v out="$corpus/compiler/${name}_" '
    /^```program[ \t]*$/ { file = sprintf("%s%04d.vdx", out, NR + 1); inside = 1; next }
    /^```/ && inside { inside = 0; close(file); next }
    inside { print > file }
  ' "$doc"
done

for f in "$corpus"/compiler/*.vdx; do
  base=$(basename "$f" .vdx)
  "$vdxpack" "$f" -o "$corpus/program_file/$base.vdp" >/dev/null 2>&1 ||
    rm -f "$corpus/program_file/$base.vdp"
done

p="$corpus/parameter_file"
printf '/nologo /f:rename.vdp /s src/*.c /p:-c\n' > "$p/options"
printf '/f:dates.vdp\r\nnotes/*.txt\r\n/p:b /l:dates.log\r\n' > "$p/crlf_lines"
printf '"/l:a log.txt" "src/my file.c" `/b:.old`\n' > "$p/quoted_blanks"
printf '"say ""hi""" `back``quote` ""\n' > "$p/doubled_quotes"
printf '/x:*.bak\t/xn\n  /a:+r-h  /s:3   *.txt' > "$p/tabs_no_end"
printf '"unterminated quote /p:b' > "$p/open_quote"
printf 'a\000b "c\000d" \001\037 e' > "$p/control_bytes"
