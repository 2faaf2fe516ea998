// The log file of a run in which every kind of event is logged: program
// output, matches, replacements made and declined, statistics, a write and
// a declined write, and the run's counts; compared byte for byte.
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
            "output line\r\n"
            "file: a.txt, line: 1, offset: 0x0 = 0\r\n"
            "one\r\n"
            "\r\n"
            "file: a.txt, line: 1, offset: 0x4 = 4\r\n"
            "two\r\n"
            "replaced by:\r\n"
            "TWO\r\n"
            "\r\n"
            "file: a.txt, line: 1, offset: 0xe = 14\r\n"
            "two\r\n"
            "... not replaced\r\n"
            "\r\n"
            "file: a.txt, line: 1, offset: 0x12 = 18\r\n"
            "one\r\n"
            "\r\n"
            "file: a.txt, found 4 match(es), 1 replaced, 1 not replaced\r\n"
            "writing changes to file a.txt\r\n"
            "\r\n"
            "found 1 file(s) for c:a.txt\r\n"
            "\r\n"
            "output line\r\n"
            "file: b.txt, line: 1, offset: 0x0 = 0\r\n"
            "two\r\n"
            "replaced by:\r\n"
            "TWO\r\n"
            "\r\n"
            "file: b.txt, found 1 match(es), 1 replaced\r\n"
            "... changes not written\r\n"
            "\r\n"
            "found 1 file(s) for c:b.txt\r\n"
            "\r\n"
            "found matches in 2 file(s)\r\n"
            "modified 1 file(s)\r\n");
}

TEST_F(DialogRunTest, BatchModeLogsWithoutShowing) {
  Pack("'two' = 'TWO';\n");
  Write("a.txt", "two\n");
  const ProgramResult r = Run({"/p:b", "/l:run.log", "a.txt"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read("a.txt"), "TWO\n");
  EXPECT_EQ(r.out.find("replaced by"), std::string::npos) << r.out;
  EXPECT_EQ(Read("run.log"),
            "file: a.txt, line: 1, offset: 0x0 = 0\r\n"
            "two\r\n"
            "replaced by:\r\n"
            "TWO\r\n"
            "\r\n"
            "file: a.txt, found 1 match(es), 1 replaced\r\n"
            "writing changes to file a.txt\r\n"
            "\r\n"
            "found 1 file(s) for c:a.txt\r\n"
            "\r\n"
            "found matches in 1 file(s)\r\n"
            "modified 1 file(s)\r\n");
}

}  // namespace
}  // namespace vdx::test
