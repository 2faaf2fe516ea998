// Unified diffs of one file's text, as git writes them ("diff --git a/x
// b/x", hunks with three lines of context, "Binary files ... differ"), so
// that `git apply` and `patch -p1` take them. Used by the patch output of
// /u; made by libgit2 from the two texts in memory.
#pragma once

#include <string>
#include <string_view>

#include "host/host_status.h"

namespace vdx {

// The diff that turns old_text into new_text for path (relative, '/'
// separated; the a/ and b/ prefixes are added). No old_text: the file is
// new. binary: a "Binary files ... differ" entry whatever the bytes.
// executable: the file has its owner's execute bit, and the entry gives
// git's mode 100755 (else 100644), so that git apply finds the mode it
// expects. Equal texts give an empty diff. kHostAccess with libgit2's
// reason on failure.
[[nodiscard]] Status MakeUnifiedDiff(std::string_view path,
                                     const std::string* old_text,
                                     const std::string& new_text, bool binary,
                                     bool executable, std::string* diff,
                                     std::string* reason);

}  // namespace vdx
