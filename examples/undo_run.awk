# Undo of a vdxrts run from its log (/l:): prints, for sh, one command per
# file the run wrote, putting its backup back in its place. A file written
# and then reported as not written ("access error on file: ...") is left
# out. Names in the log are in git's C-quoted form when they need it;
# they are unquoted here and single-quoted for sh, so any name works.
#
#   LC_ALL=C awk -f undo_run.awk run.log | sh
#
# With /b:ext, give the extension: awk -v ext=.ext -f undo_run.awk run.log

BEGIN { if (ext == "") ext = ".bak" }

# The name at the end of a log line, unquoted.
function name(s,   out, i, c, e) {
  if (substr(s, 1, 1) != "\"") return s
  out = ""
  for (i = 2; i < length(s); i++) {
    c = substr(s, i, 1)
    if (c == "\\") {
      e = substr(s, ++i, 1)
      if (e ~ /[0-7]/) {
        c = sprintf("%c", substr(s, i, 1) * 64 + substr(s, i + 1, 1) * 8 + substr(s, i + 2, 1))
        i += 2
      } else if (e == "n") c = "\n"
      else if (e == "t") c = "\t"
      else if (e == "r") c = "\r"
      else if (e == "a") c = "\007"
      else if (e == "b") c = "\010"
      else if (e == "f") c = "\014"
      else if (e == "v") c = "\013"
      else c = e
    }
    out = out c
  }
  return out
}

# s in single quotes for sh.
function quoted(s) {
  gsub(/'/, "'\\''", s)
  return "'" s "'"
}

/^writing changes to file / { written[name(substr($0, 25))] = 1 }
/^access error on file: / { delete written[name(substr($0, 23))] }

END { for (n in written) print "mv -- " quoted(n ext) " " quoted(n) }
