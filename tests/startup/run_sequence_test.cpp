// The listing-interrupt dialog: a key waiting is noticed only after an even
// number of names; y goes on, and q (here: the end of input) stops the listing and
// suppresses the statistics. Runs the sequence in-process on memory back ends.
#include "startup/run_sequence.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/run_state.h"
#include "host/keyboard.h"
#include "host/screen.h"
#include "startup/command_line.h"
#include "startup/file_set.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

class ListingInterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsole();
    ResetRunState();
    ResetCommandLine();
    ResetFileSet();
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}) dir_.Write(name, "x");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    old_directory_ = cwd;
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    (void)::chdir(old_directory_.c_str());
    ResetConsole();
    ResetRunState();
    ResetCommandLine();
    ResetFileSet();
  }
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "vdxrts");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    InstallConsoleBackends(&screen_, keyboard_override_ ? keyboard_override_ : &keyboard_);
    return RunSequence(static_cast<int>(argv.size()), argv.data());
  }

  MemoryScreen screen_;
  MemoryKeyboard keyboard_{"x"};
  Keyboard* keyboard_override_ = nullptr;  // replaces keyboard_ when set
  test::ScratchDirectory dir_;
  std::string old_directory_;
};

TEST_F(ListingInterruptTest, KeyStopsTheListingAfterAnEvenCount) {
  keyboard_.SetKeysWaiting(true);
  EXPECT_EQ(Run({"/nologo", "/fn", "*.txt", "*.txt"}), 0);
  EXPECT_EQ(screen_.Transcript(true),
            "\n1.txt\n2.txt\nfound 2 file(s) for *.txt\n\ncontinue? (yes / quit) q\n\n"
            "... run aborted by user\n");
  EXPECT_EQ(g_run.this_file_options, 0);
  EXPECT_EQ(g_run.run_aborted, 1);
  EXPECT_EQ(g_run.stop_search, 1);
}

// The first key is "waiting" (typed while names scroll); the next is the answer.
class TypedAheadKeyboard : public MemoryKeyboard {
 public:
  using MemoryKeyboard::MemoryKeyboard;
  bool KeyWaiting() override { return KeysLeft() == 2; }
};

TEST_F(ListingInterruptTest, YesGoesOnWithTheListing) {
  TypedAheadKeyboard keyboard("xy");
  keyboard_override_ = &keyboard;
  EXPECT_EQ(Run({"/nologo", "/fn", "*.txt"}), 0);
  EXPECT_EQ(screen_.Transcript(true),
            "\n1.txt\n2.txt\nfound 2 file(s) for *.txt\n\ncontinue? (yes / quit) y\n\n"
            "3.txt\n4.txt\n5.txt\nfound 5 file(s) for *.txt\n\n");
  EXPECT_EQ(g_run.run_aborted, 0);
}

TEST_F(ListingInterruptTest, NoKeyNoDialog) {
  EXPECT_EQ(Run({"/nologo", "/fn", "*.txt"}), 0);
  EXPECT_EQ(screen_.Transcript(true), "\n1.txt\n2.txt\n3.txt\n4.txt\n5.txt\nfound 5 file(s) for *.txt\n\n");
  EXPECT_EQ(keyboard_.KeysLeft(), 1u);
}

}  // namespace
}  // namespace vdx
