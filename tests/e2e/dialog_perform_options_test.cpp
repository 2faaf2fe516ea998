// The perform-options dialog through the built vdxrts: set and reset of
// single bits for this file and all files, the "all perform options are"
// and "mode is generally" lines, batch mode for this file and all files,
// okay and cancel. Checks the transcript, the counts and the files.
#include <gmock/gmock.h>

#include "support/dialog_run.h"

namespace vdx::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kText = kDialogText;
constexpr char kMainLine[] =
    "set(+)/reset(-) perform options .. / batch mode .. / okay / cancel ";

class DialogPerformOptionsTest : public DialogRunTest {
 protected:
  void SetUp() override {
    Pack("'two' = 'TWO';\n");
    Write("a.txt", kText);
    Write("b.txt", "two\n");
  }
  ProgramResult RunBoth(const std::string& keys) {
    return Run({"/bn", "a.txt", "b.txt"}, keys);
  }
};

TEST_F(DialogPerformOptionsTest, SetExecuteReplaceForThisFile) {
  // Execute replace is off; switched on at the first prompt, the answer y
  // replaces this match and the next one is announced as a replacement.
  const ProgramResult r = Run({"/p:-er", "a.txt"}, "p+ter\x1b\x1boyyyy");
  EXPECT_THAT(r.out, HasSubstr("would be replaced by:\none TWO three two one\n"));
  EXPECT_THAT(r.out, HasSubstr("set execute mode for replace/all / ESC r\n"));
  EXPECT_THAT(r.out, HasSubstr("execute mode is generally set\n"));
  EXPECT_THAT(r.out, HasSubstr(std::string(kReplacePrompt) + "y\n... replaced\n"));
  EXPECT_THAT(r.out, HasSubstr("replace by:\none TWO three TWO one\n"));
  EXPECT_THAT(r.out, HasSubstr("found 2 match(es), 2 replaced\n"));
  EXPECT_EQ(Read("a.txt"), "one TWO three TWO one\n");
}

TEST_F(DialogPerformOptionsTest, ResetForThisFileOrAllFiles) {
  // Reset dialog of replace: the rest of this file is replaced without
  // display; with scope t the next file asks again, with scope a it does not.
  const struct {
    const char* keys;
    size_t prompts;
  } cases[] = {
      {"p-tdr\x1b\x1boyy" "yyy", 2},
      {"p-adr\x1b\x1boyy" "yy", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Write("a.txt", kText);
    Write("b.txt", "two\n");
    const ProgramResult r = RunBoth(c.keys);
    EXPECT_EQ(Count(r.out, kReplacePrompt), c.prompts) << r.out;
    EXPECT_THAT(r.out, HasSubstr("reset dialog mode for match/replace/write/statistic/all / ESC r\n"));
    EXPECT_EQ(Read("a.txt"), "one TWO three TWO one\n");
    EXPECT_EQ(Read("b.txt"), "TWO\n");
  }
}

TEST_F(DialogPerformOptionsTest, CancelDiscardsOkayKeeps) {
  ProgramResult r = Run({"a.txt"}, "p-tdr\x1b\x1b" "cyyyy");
  EXPECT_EQ(Count(r.out, kReplacePrompt), 3u);  // after cancel: asked again, then the second match
  EXPECT_THAT(r.out, HasSubstr(std::string(kMainLine) + "c\n" + kReplacePrompt + "y\n"));

  Write("a.txt", kText);
  r = Run({"a.txt"}, "p-tdr\x1b\x1boyy");
  EXPECT_EQ(Count(r.out, kReplacePrompt), 1u);
  EXPECT_EQ(Read("a.txt"), "one TWO three TWO one\n");
}

TEST_F(DialogPerformOptionsTest, AllSetAndGenerallyLines) {
  // Everything is set: no mode to set is left.
  ProgramResult r = Run({"a.txt"}, "p+tcnnyy");
  EXPECT_THAT(r.out, HasSubstr("set perform options for  this file .. / all files .. / ESC t\n"
                               "set mode for this file  ...\n"
                               "all perform options are set\n"));
  EXPECT_EQ(Read("a.txt"), kText);

  // Only confirm statistic is off: setting it leaves confirm generally set
  // and then nothing to set at all; the statistics prompt is back.
  r = Run({"/p:-cs", "a.txt"}, "p+tcsonny");
  EXPECT_THAT(r.out, HasSubstr("set confirm mode for statistic/all / ESC s\n"
                               "confirm mode is generally set\n"
                               "all perform options are set\n"));
  EXPECT_THAT(r.out, HasSubstr("continue? (yes / perform options .. / quit) y\n"));
}

TEST_F(DialogPerformOptionsTest, BatchModeForThisFile) {
  const ProgramResult r = RunBoth("pbt" "yyy");
  EXPECT_THAT(r.out, HasSubstr(std::string(kMainLine) + "b\n"
                               "edit this file / all files in batch mode (no display, no confirm) / ESC t\n"
                               "editing this file  in batch mode\n"));
  // a.txt: no more display, statistics or write question; b.txt asks again.
  EXPECT_THAT(r.out, Not(HasSubstr("file: a.txt, found")));
  EXPECT_THAT(r.out, Not(HasSubstr("write changes to file a.txt")));
  EXPECT_THAT(r.out, HasSubstr("file: b.txt, found 1 match(es), 1 replaced\n"));
  EXPECT_EQ(Read("a.txt"), "one TWO three TWO one\n");
  EXPECT_EQ(Read("b.txt"), "TWO\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(DialogPerformOptionsTest, BatchModeForAllFiles) {
  const ProgramResult r = RunBoth("pba");
  EXPECT_EQ(r.out,
            std::string("\n") +
                "file: a.txt, line: 1, offset: 0x4 = 4\n"
                "one two three two one\n\n"
                "replace by:\n"
                "one TWO three two one\n\n" +
                kReplacePrompt + "p\n" + kMainLine + "b\n" +
                "edit this file / all files in batch mode (no display, no confirm) / ESC a\n"
                "editing all files  in batch mode\n"
                "... replaced\n\n");
  EXPECT_EQ(Read("a.txt"), "one TWO three TWO one\n");
  EXPECT_EQ(Read("b.txt"), "TWO\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(DialogPerformOptionsTest, BatchModeEscapeGoesBack) {
  const ProgramResult r = Run({"a.txt"}, "pb\x1b" "cnn");
  EXPECT_THAT(r.out, HasSubstr(std::string(kMainLine) + "c\n" + kReplacePrompt + "n\n"));
  EXPECT_EQ(Count(r.out, kReplacePrompt), 3u);
  EXPECT_EQ(Read("a.txt"), kText);
}

}  // namespace
}  // namespace vdx::test
