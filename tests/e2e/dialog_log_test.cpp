// The log file of a run in which every kind of event is logged: program
// output, matches, replacements made and declined, statistics, a write and
// a declined write, and the run's counts; compared byte for byte. Lines
// end with LF alone; CR and LF inside a line are written as 0x1B and 0x19.
#include <gmock/gmock.h>

#include "support/dialog_run.h"

namespace vdx::test {
namespace {

TEST_F(DialogRunTest, LogHoldsEveryKindOfEvent) {
  Pack("(display = 'output line\\n');\n"
       "begin:\n"
       "'two' = 'TWO';\n"
       "'one';\n");
  Write("a.txt", "one two three two one\n");
  Write("b.txt", "two\n");
  // a.txt: match y, replace y, replace n, match y, statistics y, write y;
  // b.txt: replace y, statistics y, write n.
  const ProgramResult r = Run({"/l:run.log", "a.txt", "b.txt"}, "yynyyy" "yyn");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read("a.txt"), "one TWO three two one\n");
  EXPECT_EQ(Read("b.txt"), "two\n");
  EXPECT_EQ(Read("run.log"),
            "output line\n"
            "file: a.txt, line: 1, offset: 0x0 = 0\n"
            "one\n"
            "\n"
            "file: a.txt, line: 1, offset: 0x4 = 4\n"
            "two\n"
            "replaced by:\n"
            "TWO\n"
            "\n"
            "file: a.txt, line: 1, offset: 0xe = 14\n"
            "two\n"
            "... not replaced\n"
            "\n"
            "file: a.txt, line: 1, offset: 0x12 = 18\n"
            "one\n"
            "\n"
            "file: a.txt, found 4 match(es), 1 replaced, 1 not replaced\n"
            "writing changes to file a.txt\n"
            "\n"
            "found 1 file(s) for a.txt\n"
            "\n"
            "output line\n"
            "file: b.txt, line: 1, offset: 0x0 = 0\n"
            "two\n"
            "replaced by:\n"
            "TWO\n"
            "\n"
            "file: b.txt, found 1 match(es), 1 replaced\n"
            "... changes not written\n"
            "\n"
            "found 1 file(s) for b.txt\n"
            "\n"
            "found matches in 2 file(s)\n"
            "modified 1 file(s)\n");
}

TEST_F(DialogRunTest, BatchModeLogsWithoutShowing) {
  Pack("'two' = 'TWO';\n");
  Write("a.txt", "two\n");
  const ProgramResult r = Run({"/p:b", "/l:run.log", "a.txt"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read("a.txt"), "TWO\n");
  EXPECT_EQ(r.out.find("replaced by"), std::string::npos) << r.out;
  EXPECT_EQ(Read("run.log"),
            "file: a.txt, line: 1, offset: 0x0 = 0\n"
            "two\n"
            "replaced by:\n"
            "TWO\n"
            "\n"
            "file: a.txt, found 1 match(es), 1 replaced\n"
            "writing changes to file a.txt\n"
            "\n"
            "found 1 file(s) for a.txt\n"
            "\n"
            "found matches in 1 file(s)\n"
            "modified 1 file(s)\n");
}

TEST_F(DialogRunTest, LogLinesEndWithLfAndLineEndBytesInsideAreGlyphs) {
  Pack("'one' + x'0d0a' + 'two' = 'uno' + nl + 'dos';\n");
  Write("a.txt", "one\r\ntwo\r\n");
  // A binary file shows its match in hex, with the bytes themselves beside
  // the digits: CR and LF there stand as 0x1B and 0x19.
  Write("b.bin", std::string("\0\0one\r\ntwo", 10));
  const ProgramResult r = Run({"/p:b", "/bn", "/l:run.log", "a.txt", "b.bin"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read("a.txt"), "uno\ndos\r\n");
  EXPECT_EQ(Read("b.bin"), std::string("\0\0uno\ndos", 9));
  EXPECT_EQ(Read("run.log"),
            "file: a.txt, line: 1, offset: 0x0 = 0\n"
            "one\n"
            "two\n"
            "replaced by:\n"
            "uno\n"
            "dos\n"
            "\n"
            "file: a.txt, found 1 match(es), 1 replaced\n"
            "writing changes to file a.txt\n"
            "\n"
            "found 1 file(s) for a.txt\n"
            "\n"
            "file: b.bin, offset: 0x2 = 2\n"
            "6fo6en65e0d\x1b" "0a\x19" "74t77w6fo\n"
            "replaced by:\n"
            "75u6en6fo0a\x19" "64d6fo73s\n"
            "\n"
            "file: b.bin, found 1 match(es), 1 replaced\n"
            "writing changes to file b.bin\n"
            "\n"
            "found 1 file(s) for b.bin\n"
            "\n"
            "found matches in 2 file(s)\n"
            "modified 2 file(s)\n");
}

}  // namespace
}  // namespace vdx::test
