// Line ends through the built vdxrts: the string nl and the escape \n are
// LF alone, x'0d0a' spells CR LF, and the class nl takes both bytes, so one
// program edits an LF file and a CR LF file byte for byte.
#include <gtest/gtest.h>

#include "support/dialog_run.h"

namespace vdx::test {
namespace {

TEST_F(DialogRunTest, LfAndCrLfFilesEditedByteForByte) {
  Pack("'a' + nl = 'A' + '\\n';\n"           // LF only
       "'b' + x'0d0a' = 'B' + x'0d0a';\n"    // CR LF only
       "'c' + *(nl) = 'C' + nl + nl;\n"      // either line end
       "'d' + '\\n' = 'D' + x'0d0a';\n");    // LF only
  Write("lf.txt", "a\nb\nc\nd\n");
  Write("crlf.txt", "a\r\nb\r\nc\r\nd\r\n");
  const ProgramResult r = Run({"lf.txt", "crlf.txt", "/p:b", "/bn"}, "");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Read("lf.txt"), "A\nb\nC\n\nD\r\n");
  EXPECT_EQ(Read("crlf.txt"), "a\r\nB\r\nC\n\nd\r\n");
}

TEST_F(DialogRunTest, CrLfFileConvertedToLfWithTheEscape) {
  Pack("'\\x0d\\n' = '\\n';\n");
  Write("crlf.txt", "one\r\ntwo\r\nlast");
  const ProgramResult r = Run({"crlf.txt", "/p:b", "/bn"}, "");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Read("crlf.txt"), "one\ntwo\nlast");
}

}  // namespace
}  // namespace vdx::test
