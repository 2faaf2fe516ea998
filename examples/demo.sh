#!/bin/sh
# Packs two example programs and runs them over a copy of the bundled samples:
# first showing every match and replacement without asking, then in batch mode
# with a log file. The samples in the source tree are never changed.
set -e
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work="$build/demo"
rm -rf "$work"
mkdir -p "$work"
cp -R "$here/samples/." "$work/"
"$build/vdxpack" "$here/programs/rename_identifier.vdx" -o "$work/rename.vdp"
"$build/vdxpack" "$here/programs/reformat_dates.vdx" -o "$work/dates.vdp"
cd "$work"

echo "== rename old_total to grand_total in src/*.c and below, no confirmation"
status=0
"$build/vdxrts" /nologo /f:rename.vdp /s 'src/*.c' /p:-c </dev/null || status=$?
echo "== exit status $status"
echo
echo "== reformat ISO dates in notes/*.txt in batch mode, with a log"
status=0
"$build/vdxrts" /nologo /f:dates.vdp 'notes/*.txt' /p:b /l:dates.log </dev/null || status=$?
echo "== exit status $status; the log:"
cat dates.log
echo
echo "== the changed files, with backups beside them, are in $work"
ls -R "$work" | sed 's/^/   /'
