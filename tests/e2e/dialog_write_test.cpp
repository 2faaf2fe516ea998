// The statistics and write dialogs through the built vdxrts: the
// statistics prompt's y, q and p; the write prompt's y, n, q, p and save as
// (a new name, an existing file with each overwrite answer, a directory).
// Each checks the transcript and the files on disk afterwards.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "support/dialog_run.h"

namespace vdx::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kText[] = "one two three two one\n";
constexpr char kChanged[] = "one TWO three TWO one\n";
constexpr char kStatisticPrompt[] = "continue? (yes / perform options .. / quit) ";
constexpr char kWritePrompt[] =
    "write changes to file a.txt ?\nok? (yes / no / save as / perform options .. / quit) ";
// Both replacements confirmed, the statistics too: the write prompt is next.
constexpr char kToWrite[] = "yyy";
// Erases the prefilled "a.txt" in the save-as line.
constexpr char kErase[] = "\b\b\b\b\b";

class DialogWriteTest : public DialogRunTest {
 protected:
  void SetUp() override {
    Pack("'two' = 'TWO';\n");
    Write("a.txt", kText);
    Write("b.txt", "two\n");
  }
  ProgramResult RunA(const std::string& keys) {
    return Run({"a.txt"}, std::string(kToWrite) + keys);
  }
};

TEST_F(DialogWriteTest, StatisticsPrompt) {
  // y goes on to the write prompt.
  ProgramResult r = RunA("y");
  EXPECT_THAT(r.out, HasSubstr("file: a.txt, found 2 match(es), 2 replaced\n" +
                               std::string(kStatisticPrompt) + "y\n\n" + kWritePrompt));
  // q ends the run: the text is not written and b.txt is not processed.
  Write("a.txt", kText);
  r = Run({"a.txt", "b.txt"}, "yyq");
  EXPECT_THAT(r.out, HasSubstr(std::string(kStatisticPrompt) + "q\n\n"
                               "... changes not written\n"));
  EXPECT_THAT(r.out, HasSubstr("... run aborted by user\n"));
  EXPECT_EQ(Read("a.txt"), kText);
  EXPECT_EQ(Read("b.txt"), "two\n");
  // p: cancelled, the prompt comes again; confirm statistic reset, it ends.
  Write("a.txt", kText);
  r = Run({"a.txt"}, "yypcyy");
  EXPECT_THAT(r.out, HasSubstr("cancel c\n" + std::string(kStatisticPrompt) + "y\n"));
  EXPECT_EQ(Read("a.txt"), kChanged);
  Write("a.txt", kText);
  r = Run({"a.txt"}, "yyp-tcs\x1b\x1boy");
  EXPECT_THAT(r.out, HasSubstr("cancel o\n\n" + std::string(kWritePrompt) + "y\n"));
  EXPECT_EQ(Read("a.txt"), kChanged);
}

TEST_F(DialogWriteTest, YesWritesAndKeepsTheBackup) {
  const ProgramResult r = RunA("y");
  EXPECT_THAT(r.out, HasSubstr(std::string(kWritePrompt) + "y\nwriting changes to file a.txt\n\n"));
  EXPECT_THAT(r.out, HasSubstr("modified 1 file(s)\n"));
  EXPECT_EQ(Read("a.txt"), kChanged);
  EXPECT_EQ(Read("a.txt.bak"), kText);
}

TEST_F(DialogWriteTest, NoAndQuitLeaveTheFile) {
  ProgramResult r = Run({"a.txt", "b.txt"}, std::string(kToWrite) + "n" + "yyy");
  EXPECT_THAT(r.out, HasSubstr(std::string(kWritePrompt) + "n\n... changes not written\n\n"));
  EXPECT_EQ(Read("a.txt"), kText);
  EXPECT_FALSE(Exists("a.txt.bak"));
  EXPECT_EQ(Read("b.txt"), "TWO\n");  // the run went on

  Write("b.txt", "two\n");
  r = Run({"a.txt", "b.txt"}, std::string(kToWrite) + "q");
  EXPECT_THAT(r.out, HasSubstr(std::string(kWritePrompt) + "q\n... changes not written\n"));
  EXPECT_THAT(r.out, HasSubstr("... run aborted by user\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("modified")));
  EXPECT_EQ(Read("a.txt"), kText);
  EXPECT_EQ(Read("b.txt"), "two\n");
}

TEST_F(DialogWriteTest, PerformOptionsSwitchExecuteWrite) {
  // Execute write reset at the prompt: the prompt comes back, and y then
  // writes nothing.
  ProgramResult r = RunA("p-tew\x1b\x1boy");
  EXPECT_THAT(r.out, HasSubstr("cancel o\n" + std::string(kWritePrompt) + "y\n"
                               "... changes not written\n"));
  EXPECT_EQ(Read("a.txt"), kText);
  // Off from the command line, switched on at the prompt.
  r = Run({"/p:-ew", "a.txt"}, std::string(kToWrite) + "p+tew\x1b\x1boy");
  EXPECT_THAT(r.out, HasSubstr("writing changes to file a.txt\n"));
  EXPECT_EQ(Read("a.txt"), kChanged);
}

TEST_F(DialogWriteTest, SaveAsNewName) {
  const ProgramResult r = RunA(std::string("s") + kErase + "new.txt\r");
  EXPECT_THAT(r.out, HasSubstr("writing changes to file new.txt\n"));
  EXPECT_EQ(Read("new.txt"), kChanged);
  EXPECT_EQ(Read("a.txt"), kText);
  EXPECT_FALSE(Exists("a.txt.bak"));
  EXPECT_FALSE(Exists("new.txt.bak"));
}

TEST_F(DialogWriteTest, SaveAsKeepsTheCaseOfTheTypedName) {
  // B.txt is not b.txt on this host: no overwrite question, b.txt stays.
  const ProgramResult r = RunA(std::string("s") + kErase + "B.txt\r");
  EXPECT_THAT(r.out, HasSubstr("save as: B.txt\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("exists; overwrite?")));
  EXPECT_THAT(r.out, HasSubstr("writing changes to file B.txt\n"));
  EXPECT_EQ(Read("B.txt"), kChanged);
  EXPECT_EQ(Read("b.txt"), "two\n");
  EXPECT_EQ(Read("a.txt"), kText);
}

TEST_F(DialogWriteTest, SaveAsExistingFileEachAnswer) {
  const struct {
    std::string keys;
    const char* b_after;
    const char* new_after;  // nullptr: not created
  } cases[] = {
      {std::string("s") + kErase + "b.txt\ry", kChanged, nullptr},
      // n asks for the name again
      {std::string("s") + kErase + "b.txt\rn\b\b\b\b\bnew.txt\r", "two\n", kChanged},
      // Escape goes back to the write prompt; then no
      {std::string("s") + kErase + "b.txt\r\x1bn", "two\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Write("a.txt", kText);
    Write("b.txt", "two\n");
    ::unlink((dir_ / "new.txt").c_str());
    const ProgramResult r = RunA(c.keys);
    EXPECT_THAT(r.out, HasSubstr("\nfile b.txt exists; overwrite? (yes / no / ESC) "));
    EXPECT_EQ(Read("a.txt"), kText);
    EXPECT_EQ(Read("b.txt"), c.b_after);
    EXPECT_EQ(Exists("new.txt"), c.new_after != nullptr);
    if (c.new_after) {
      EXPECT_EQ(Read("new.txt"), c.new_after);
    }
  }
}

TEST_F(DialogWriteTest, SaveAsDirectoryAsksAgain) {
  ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0700), 0);
  const ProgramResult r = RunA(std::string("s") + kErase + "sub\r\b\b\bnew.txt\r");
  EXPECT_THAT(r.out, HasSubstr("\nname of directory not allowed\n"));
  EXPECT_THAT(r.out, HasSubstr("writing changes to file new.txt\n"));
  EXPECT_EQ(Read("new.txt"), kChanged);
  EXPECT_EQ(Read("a.txt"), kText);
}

TEST_F(DialogWriteTest, SaveAsUnchangedNameWritesInPlaceWithBackup) {
  const ProgramResult r = RunA("s\r");
  EXPECT_THAT(r.out, Not(HasSubstr("overwrite")));
  EXPECT_THAT(r.out, HasSubstr("writing changes to file a.txt\n"));
  EXPECT_EQ(Read("a.txt"), kChanged);
  EXPECT_EQ(Read("a.txt.bak"), kText);
}

TEST_F(DialogWriteTest, NewFileOfTheProgramIsWrittenUnderItsName) {
  // The program creates out.txt (mode 'n'), switches to it and puts a word
  // into the empty text.
  Pack("(#w = #open('out.txt', 'n'));\n"
       ":<window #w>;\n"
       "'' = 'hello';\n"
       ":stop;\n");
  const std::string write_prompt =
      "write changes to file out.txt ?\nok? (yes / no / save as / perform options .. / quit) ";
  ProgramResult r = Run({"a.txt"}, "yyy");
  EXPECT_THAT(r.out, HasSubstr(write_prompt + "y\nwriting changes to file out.txt\n"));
  EXPECT_EQ(Read("out.txt"), "hello");
  EXPECT_FALSE(Exists("out.txt.bak"));

  // A file of that name appeared meanwhile: y asks first; n asks the write
  // question again.
  Write("out.txt", "old");
  r = Run({"a.txt"}, "yyyn" "n");
  EXPECT_THAT(r.out, HasSubstr(write_prompt + "y\nfile out.txt exists; overwrite? (yes / no / ESC) n\n"));
  EXPECT_THAT(r.out, HasSubstr("... changes not written\n"));
  EXPECT_EQ(Read("out.txt"), "old");
  r = Run({"a.txt"}, "yyyy");
  EXPECT_EQ(Read("out.txt"), "hello");
  EXPECT_FALSE(Exists("out.txt.bak"));
}

}  // namespace
}  // namespace vdx::test
