// The write dialog: yes, no, quit, perform options and save as (new name,
// existing file with each overwrite answer, directory, unchanged name),
// mode 'n' name taking, and the report lines without confirmation.
#include "exec/write_dialog.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "support/dialog_console.h"

namespace vdx {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class WriteDialogTest : public DialogTest {
 protected:
  PerformOptions Run(std::string_view keys, char mode = 'w') {
    Keys(keys);
    return WriteDialog(name_, mode, save_as_);
  }
  std::string name_ = "a.txt";
  std::string save_as_;
};

TEST_F(WriteDialogTest, YesWritesUnderTheName) {
  const PerformOptions w = Run("y");
  EXPECT_TRUE(w & kExecuteWrite);
  EXPECT_EQ(save_as_, "");
  EXPECT_EQ(name_, "a.txt");
  EXPECT_EQ(Transcript(),
            "write changes to file a.txt ?\n"
            "ok? (yes / no / save as / perform options .. / quit) y\n"
            "writing changes to file a.txt\n\n");
}

TEST_F(WriteDialogTest, NoAndQuitLeaveTheTextUnwritten) {
  PerformOptions w = Run("n");
  EXPECT_EQ(w, kShowWrite | kLogWrite);
  EXPECT_THAT(Transcript(), HasSubstr("... changes not written\n"));
  EXPECT_EQ(g_run.stop, 0);

  w = Run("q");
  EXPECT_FALSE(w & kExecuteWrite);
  EXPECT_EQ(g_run.stop, 1);
  EXPECT_EQ(g_run.file_cancelled, 1);
  EXPECT_EQ(g_run.run_aborted, 1);
  EXPECT_EQ(g_run.this_file_options, 0x0C0C);
  EXPECT_EQ(g_run.all_files_options, 0x0C0C);
}

TEST_F(WriteDialogTest, EndOfInputQuits) {
  const PerformOptions w = Run("");
  EXPECT_FALSE(w & kExecuteWrite);
  EXPECT_EQ(g_run.run_aborted, 1);
}

TEST_F(WriteDialogTest, WithoutConfirmOnlyReports) {
  g_run.this_file_options = 0xFFFF & ~kConfirmWrite;
  EXPECT_TRUE(Run("") & kExecuteWrite);
  EXPECT_EQ(Transcript(), "writing changes to file a.txt\n\n");
  EXPECT_EQ(g_run_loop.key_poll_countdown, 0);
}

TEST_F(WriteDialogTest, ExecuteOffSaysNotWrittenForEveryAnswer) {
  for (const char* keys : {"y", "s\r", "n"}) {
    SCOPED_TRACE(keys);
    ResetRunState();
    g_run.this_file_options = 0xFFFF & ~kExecuteWrite;
    save_as_.clear();
    EXPECT_FALSE(Run(keys) & kExecuteWrite);
    EXPECT_THAT(Transcript(), HasSubstr("... changes not written\n"));
  }
}

TEST_F(WriteDialogTest, PerformOptionsCanSwitchExecuteWriteOn) {
  g_run.this_file_options = 0xFFFF & ~kExecuteWrite & 0x70FF;
  // p, set execute write for this file, back, okay; the prompt returns.
  const PerformOptions w = Run("p+tew\x1b\x1boy");
  EXPECT_TRUE(w & kExecuteWrite);
  EXPECT_THAT(Transcript(), HasSubstr("writing changes to file a.txt\n"));
}

TEST_F(WriteDialogTest, PerformOptionsEndsWhenConfirmIsGone) {
  g_run.this_file_options = 0x70FF;
  const PerformOptions w = Run("p-tcw\x1b\x1bo");
  EXPECT_TRUE(w & kExecuteWrite);
  EXPECT_FALSE(w & kConfirmWrite);
}

TEST_F(WriteDialogTest, SaveAsNewName) {
  name_ = Path("a.txt");
  WriteTestFile("a.txt", "x");
  // Backspace over the prefilled "a.txt" and type the new base name.
  const PerformOptions w = Run("s\b\b\b\b\bB.Txt\r");
  EXPECT_TRUE(w & kExecuteWrite);
  EXPECT_EQ(save_as_, Path("B.Txt"));  // used as typed
  EXPECT_EQ(name_, Path("a.txt"));
  EXPECT_THAT(Transcript(), HasSubstr("writing changes to file " + Path("B.Txt") + "\n"));
}

TEST_F(WriteDialogTest, SaveAsExistingFileAsksToOverwrite) {
  name_ = Path("a.txt");
  WriteTestFile("a.txt", "x");
  WriteTestFile("b.txt", "y");
  struct Case {
    const char* keys;
    bool written;
    const char* save_as;
  } cases[] = {
      {"s\b\b\b\b\bb.txt\ry", true, "b.txt"},
      // n asks for the name again; Enter on the same text, then y
      {"s\b\b\b\b\bb.txt\rn\ry", true, "b.txt"},
      // Escape goes back to the main prompt; then no
      {"s\b\b\b\b\bb.txt\r\x1bn", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ResetRunState();
    save_as_.clear();
    const PerformOptions w = Run(c.keys);
    EXPECT_EQ((w & kExecuteWrite) != 0, c.written);
    EXPECT_EQ(save_as_, *c.save_as ? Path(c.save_as) : "");
    EXPECT_THAT(Transcript(), HasSubstr("file " + Path("b.txt") +
                                        " exists; overwrite? (yes / no / ESC) "));
  }
}

TEST_F(WriteDialogTest, SaveAsDirectoryAsksAgain) {
  name_ = Path("a.txt");
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
  // "a.txt" -> "sub" is refused, then "sub" -> "sub2" (free) is taken.
  const PerformOptions w = Run("s\b\b\b\b\bsub\r2\r");
  EXPECT_TRUE(w & kExecuteWrite);
  EXPECT_EQ(save_as_, Path("sub2"));
  EXPECT_THAT(Transcript(), HasSubstr("\nname of directory not allowed\n"));
}

TEST_F(WriteDialogTest, SaveAsUnchangedNameOrEmptyAnswer) {
  name_ = Path("a.txt");
  WriteTestFile("a.txt", "x");
  // The unchanged name is accepted without a question and written as y
  // writes it (so the backup rule applies).
  PerformOptions w = Run("s\r");
  EXPECT_TRUE(w & kExecuteWrite);
  EXPECT_EQ(save_as_, "");
  EXPECT_THAT(Transcript(), Not(HasSubstr("overwrite")));
  // Escape in the line editor empties it: back to the main prompt.
  w = Run("s\x1bn");
  EXPECT_FALSE(w & kExecuteWrite);
}

TEST_F(WriteDialogTest, SaveAsKeepsANameLongerThanTheLineLimit) {
  // Paths may be longer than the 199 characters of the save-as line; the
  // prefilled name is not cut, and one more character can be typed.
  name_ = Path(std::string(220, 'n'));
  PerformOptions w = Run("s\r");
  EXPECT_TRUE(w & kExecuteWrite);
  EXPECT_EQ(save_as_, "");
  w = Run("sx\r");
  EXPECT_TRUE(w & kExecuteWrite);
  EXPECT_EQ(save_as_, name_ + "x");
}

TEST_F(WriteDialogTest, ModeNTakesTheName) {
  name_ = Path("new.txt");
  // Without confirmation the name moves to the save-as name.
  g_run.this_file_options = 0xFFFF & ~kConfirmWrite;
  PerformOptions w = Run("", 'n');
  EXPECT_TRUE(w & kExecuteWrite);
  EXPECT_EQ(save_as_, Path("new.txt"));
  EXPECT_EQ(name_, "");

  // With confirmation, y on a name that appeared meanwhile asks first.
  ResetRunState();
  name_ = Path("new.txt");
  save_as_.clear();
  WriteTestFile("new.txt", "meanwhile");
  w = Run("ynn", 'n');  // y, do not overwrite, then no
  EXPECT_FALSE(w & kExecuteWrite);
  EXPECT_EQ(save_as_, "");
  EXPECT_EQ(name_, Path("new.txt"));
  w = Run("yy", 'n');
  EXPECT_TRUE(w & kExecuteWrite);
  EXPECT_EQ(save_as_, Path("new.txt"));

  // A directory of that name is refused.
  ResetRunState();
  name_ = Path("dir");
  save_as_.clear();
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0700), 0);
  w = Run("yn", 'n');
  EXPECT_FALSE(w & kExecuteWrite);
  EXPECT_THAT(Transcript(), HasSubstr("\nname of directory not allowed\n"));
}

TEST_F(WriteDialogTest, WildcardNamesCountAsFree) {
  name_ = Path("*.txt");
  WriteTestFile("x.txt", "x");
  EXPECT_TRUE(Run("y", 'n') & kExecuteWrite);
  EXPECT_EQ(save_as_, Path("*.txt"));
}

TEST_F(WriteDialogTest, LogsTheReportLine) {
  StartLog();
  g_run.this_file_options = 0xFFFF & ~kShowWrite & ~kConfirmWrite;
  EXPECT_TRUE(Run("") & kExecuteWrite);
  EXPECT_EQ(Transcript(), "");
  EXPECT_EQ(LogText(), "writing changes to file a.txt\n\n");
}

}  // namespace
}  // namespace vdx
