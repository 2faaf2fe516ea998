// The command line: the parameter-file splitter, and what a parse leaves
// behind that no transcript shows (entries, masks, backup settings).
#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "console/console.h"
#include "console/run_state.h"
#include "host/keyboard.h"
#include "host/screen.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using Args = std::vector<std::string>;

TEST(SplitParameterText, QuotingEdgeCases) {
  struct Case {
    std::string text;
    Args expected;
  };
  const Case cases[] = {
      {"\"a b\" c\"\"d", {"a b", "cd"}},       // an empty quotation adds nothing
      {"\"a\"\"b\"", {"a\"b"}},                // doubled quote inside a quotation
      {"`a``b` `x\"y`", {"a`b", "x\"y"}},      // the other quote is plain inside
      {"ab\"c d\"ef", {"abc def"}},            // a quotation may start mid-argument
      {"\"unterminated quote", {"unterminated quote"}},
      {"  \t\r\n/f:x\r\n\x01y\x7f", {"/f:x", "y\x7f"}},  // bytes <= 32 separate
      {std::string("a\0b", 3), {"a", "b"}},
      {"\"\"", {""}},                          // an empty argument is kept
      {"", {}},
      {" \r\n\t ", {}},
      {"a\"\"\"\"b", {"a\"b"}},                // a quotation holding a doubled quote
  };
  for (const Case& c : cases) EXPECT_EQ(SplitParameterText(c.text), c.expected) << c.text;
}

class ParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsole();
    ResetRunState();
    ResetCommandLine();
    InstallConsoleBackends(&screen_, &keyboard_);
  }
  void TearDown() override {
    CloseLogFile();
    ResetConsole();
    ResetRunState();
    ResetCommandLine();
  }
  int Parse(std::initializer_list<std::string> list) {
    Args args = {"vdxrts"};
    args.insert(args.end(), list);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  }
  std::string Transcript() { return screen_.Transcript(true); }

  MemoryScreen screen_;
  MemoryKeyboard keyboard_;
  test::ScratchDirectory dir_;
};

TEST_F(ParseTest, EntriesInCommandLineOrder) {
  ASSERT_EQ(Parse({"/nologo", "/fn", "/s:3", "/x:*.bak", "src/*.c", "/xn", "/S", "c:/tmp/x*", "/s:abc"}), 0)
      << Transcript();
  const auto& e = g_command_line.entries;
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[0].kind, kEntryDepth);
  EXPECT_EQ(e[0].flags, 3);
  EXPECT_EQ(e[1].kind, kEntryExclude);
  EXPECT_EQ(e[1].text, "*.bak");
  EXPECT_EQ(e[2].kind, kEntryInput);
  EXPECT_EQ(e[2].text, "c:src/*.c");
  EXPECT_EQ(e[2].flags & (kEntryHasDrive | kEntryUserDrive), kEntryHasDrive);
  EXPECT_EQ(e[3].kind, kEntryResetExcludes);
  EXPECT_EQ(e[4].kind, kEntryDepth);
  EXPECT_EQ(e[4].flags, 99);
  EXPECT_EQ(e[5].text, "c:/tmp/x*");
  EXPECT_EQ(e[5].flags & (kEntryHasDrive | kEntryUserDrive), kEntryHasDrive | kEntryUserDrive);
  EXPECT_EQ(e[6].kind, kEntryDepth);
  EXPECT_EQ(e[6].flags, 0);  // no digits give 0
  EXPECT_EQ(g_command_line.input_count, 2);
  EXPECT_TRUE(g_run.listing_mode);
}

TEST_F(ParseTest, InputSpecificationsAndPatternsKeepTheirCase) {
  ASSERT_EQ(Parse({"/NOLOGO", "/FN", "/X:Old/", "Src/*.TXT"}), 0) << Transcript();
  EXPECT_EQ(g_command_line.entries[0].text, "Old/");
  EXPECT_EQ(g_command_line.entries[1].text, "c:Src/*.TXT");
}

TEST_F(ParseTest, AttributeMasks) {
  struct Case {
    Args args;
    uint8_t required, excluded;
  };
  const Case cases[] = {
      {{}, 0, kAttrHidden | kAttrSystem},
      {{"/a"}, 0, 0},
      {{"/a:-r!a"}, kAttrArchive, kAttrHidden | kAttrSystem | kAttrReadOnly},
      {{"/A:+H"}, 0, kAttrSystem},                 // letters are case-insensitive
      {{"/a:!h", "/a:+h-n"}, 0, kAttrSystem | kAttrNormal},  // masks accumulate
      {{"/a:!sxyz"}, kAttrSystem, kAttrHidden},    // other characters are ignored
      // b: '+' and '!' keep only binary files, '-' skips them; the sign
      // read for b stays the sign of the letters after it.
      {{"/a:-b"}, 0, kAttrHidden | kAttrSystem | kAttrBinary},
      {{"/a:+bh"}, kAttrBinary, kAttrSystem},
      {{"/a:!b", "/a:-b"}, 0, kAttrHidden | kAttrSystem | kAttrBinary},
      {{"/a:-b", "/a"}, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Args args = {"vdxrts", "/nologo", "/fn"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ASSERT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data()), 0) << Transcript();
    EXPECT_EQ(g_run.required_attributes, c.required) << c.args.size();
    EXPECT_EQ(g_run.excluded_attributes, c.excluded) << c.args.size();
  }
}

TEST_F(ParseTest, BackupSettingsAndPerformOptions) {
  ASSERT_EQ(Parse({"/nologo", "/fn", "/b:Old", "/bnx", "/P:-DM:+LW"}), 0) << Transcript();
  EXPECT_EQ(g_run.backup_extension, ".Old");
  EXPECT_EQ(g_run.backup_flag, 0);
  EXPECT_EQ(g_run.this_file_options, 0xFFEE);
  EXPECT_EQ(g_run.all_files_options, 0xFFEE);
  SetUp();
  ASSERT_EQ(Parse({"/nologo", "/fn", "/b:"}), 0);
  EXPECT_EQ(g_run.backup_extension, ".");
  EXPECT_EQ(g_run.backup_flag, 1);
}

TEST_F(ParseTest, LogFileIsCreatedAndClosedOnFailure) {
  std::string log = dir_ / "Run.log";
  ASSERT_EQ(Parse({"/nologo", "/l:" + log}), -1);  // no search program defined
  EXPECT_FALSE(LogFileOpen());
  EXPECT_TRUE(test::ScratchDirectory::Exists(log));
  EXPECT_EQ(Transcript(), "no search program defined\n");
}

TEST_F(ParseTest, FindFileLooksBesideTheProgram) {
  dir_.Write("params.txt", "/fn");
  g_run.program_path = dir_ / "vdxrts";
  EXPECT_EQ(FindFile("params.txt"), dir_ / "params.txt");
  EXPECT_EQ(FindFile("sub/params.txt"), std::nullopt);  // a directory part: as given only
  EXPECT_EQ(FindFile(dir_.path()), std::nullopt);        // a directory is no file
}

}  // namespace
}  // namespace vdx

namespace vdx {
namespace {

// The screen moves to standard error before the parse when the last /u:
// option, parameter files included, names standard output.
TEST(PatchGoesToStandardOutputTest, LastUOptionDecides) {
  test::ScratchDirectory dir;
  std::string to_stdout = dir.Write("out.txt", "/nologo /U:-\n");
  std::string to_file = dir.Write("file.txt", "/u:p.patch");
  struct Case {
    Args args;
    bool expected;
  };
  const Case cases[] = {
      {{"/u:-"}, true},
      {{"/U:-", "/fn"}, true},
      {{"/u:-", "/u:p.patch"}, false},
      {{"/u:p.patch", "/u:-"}, true},
      {{"/c:" + to_stdout}, true},
      {{"/u:-", "/c:" + to_file}, false},
      {{"//u:-"}, false},  // a plain argument
      {{"/u:-x"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    Args args = {"vdxrts"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    EXPECT_EQ(PatchGoesToStandardOutput(static_cast<int>(argv.size()), argv.data()), c.expected)
        << (c.args.empty() ? "" : c.args[0]);
  }
}

}  // namespace
}  // namespace vdx
