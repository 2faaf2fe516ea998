// Unified diffs of one file, as git apply and patch -p1 take them: a
// changed file, a new one, a binary one, executable ones with git's mode
// 100755, and equal texts that give nothing.
#include "host/unified_diff.h"

#include <gtest/gtest.h>

#include <string>

namespace vdx {
namespace {

TEST(UnifiedDiffTest, Entries) {
  const std::string old_text = "one\ntwo\nthree\n";
  struct Case {
    const char* what;
    const std::string* old_text;
    std::string new_text;
    bool binary;
    bool executable;
    std::string diff;
  };
  const Case cases[] = {
      {"changed", &old_text, "one\nTWO\nthree\n", false, false,
       "diff --git a/src/x.c b/src/x.c\n"
       "index 4cb29ea..ddc897f 100644\n"
       "--- a/src/x.c\n+++ b/src/x.c\n"
       "@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n three\n"},
      // Only the mode of the header changes, never a text line that ends
      // the same way.
      {"executable", &old_text, "one\n 100644\nthree\n", false, true,
       "diff --git a/src/x.c b/src/x.c\n"
       "index 4cb29ea..36fb4f3 100755\n"
       "--- a/src/x.c\n+++ b/src/x.c\n"
       "@@ -1,3 +1,3 @@\n one\n-two\n+ 100644\n three\n"},
      {"executable binary", &old_text, "one\nTWO\nthree\n", true, true,
       "diff --git a/src/x.c b/src/x.c\n"
       "index 4cb29ea..ddc897f 100755\n"
       "Binary files a/src/x.c and b/src/x.c differ\n"},
      {"new executable", nullptr, "a\n", false, true,
       "diff --git a/src/x.c b/src/x.c\n"
       "new file mode 100755\n"
       "index 0000000..7898192\n"
       "--- /dev/null\n+++ b/src/x.c\n"
       "@@ -0,0 +1 @@\n+a\n"},
      {"new", nullptr, "a\n", false, false,
       "diff --git a/src/x.c b/src/x.c\n"
       "new file mode 100644\n"
       "index 0000000..7898192\n"
       "--- /dev/null\n+++ b/src/x.c\n"
       "@@ -0,0 +1 @@\n+a\n"},
      {"binary", &old_text, "one\nTWO\nthree\n", true, false,
       "diff --git a/src/x.c b/src/x.c\n"
       "index 4cb29ea..ddc897f 100644\n"
       "Binary files a/src/x.c and b/src/x.c differ\n"},
      {"no line feed at the end", &old_text, "one", false, false,
       "diff --git a/src/x.c b/src/x.c\n"
       "index 4cb29ea..43dd47e 100644\n"
       "--- a/src/x.c\n+++ b/src/x.c\n"
       "@@ -1,3 +1 @@\n-one\n-two\n-three\n+one\n\\ No newline at end of file\n"},
      {"equal", &old_text, old_text, false, false, ""},
  };
  for (const Case& c : cases) {
    std::string diff, reason;
    ASSERT_EQ(MakeUnifiedDiff("src/x.c", c.old_text, c.new_text, c.binary, c.executable, &diff,
                              &reason),
              kHostOk)
        << c.what << ": " << reason;
    EXPECT_EQ(diff, c.diff) << c.what;
  }
}

}  // namespace
}  // namespace vdx
