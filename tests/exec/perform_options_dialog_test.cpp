// The perform-options dialog: set and reset of single bits for this file
// and all files, the offer rules (log only with a log file, no execute for
// match), the "all ... are" and "generally" lines, batch mode, cancel, the
// commit rules, and StoreWindowOptions.
#include "exec/perform_options_dialog.h"

#include <gmock/gmock.h>

#include "support/dialog_console.h"

namespace vdx {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr PerformOptions kNoLogAll = 0x70FF;  // what start-up leaves without a log

class PerformOptionsDialogTest : public DialogTest {
 protected:
  uint16_t Run(std::string_view keys) {
    Keys(keys);
    return PerformOptionsDialog(g_run.this_file_options, g_run.all_files_options);
  }
};

struct BitCase {
  const char* keys;
  PerformOptions this_file_before, all_before;
  PerformOptions this_file_after, all_after;
  uint16_t result;
};

TEST_F(PerformOptionsDialogTest, SetsAndResetsSingleBits) {
  const BitCase cases[] = {
      // reset confirm match for this file, Escape twice, okay
      {"-tcm\x1b\x1bo", kNoLogAll, kNoLogAll, kNoLogAll & ~0x0010, kNoLogAll, 1},
      // set show write for all files
      {"+asw\x1b\x1bo", 0x0000 | 0x1000, 0x1000, 0x1008, 0x1008, 3},
      // reset execute replace for all files, then execute write too
      {"-aerw\x1b\x1bo", kNoLogAll, kNoLogAll, kNoLogAll & ~0x3000,
       kNoLogAll & ~0x3000, 3},
      // changes are discarded by cancel
      {"-tcm\x1b\x1b" "c", kNoLogAll, kNoLogAll, kNoLogAll, kNoLogAll, 0},
      // okay without a change
      {"o", 0x1234, 0x4321, 0x1234, 0x4321, 0},
      // Escape at the scope goes back to the main prompt
      {"+\x1bo", 0x0001, 0x0001, 0x0001, 0x0001, 0},
  };
  for (const BitCase& c : cases) {
    SCOPED_TRACE(c.keys);
    g_run.this_file_options = c.this_file_before;
    g_run.all_files_options = c.all_before;
    EXPECT_EQ(Run(c.keys), c.result);
    EXPECT_EQ(g_run.this_file_options, c.this_file_after);
    EXPECT_EQ(g_run.all_files_options, c.all_after);
    EXPECT_EQ(keyboard_.KeysLeft(), 0u);
  }
}

TEST_F(PerformOptionsDialogTest, PromptLinesShowActionScopeModesAndKinds) {
  g_run.this_file_options = kNoLogAll;
  g_run.all_files_options = kNoLogAll;
  EXPECT_EQ(Run("-tcm\x1b\x1bo"), 1);
  const std::string t = Transcript();
  EXPECT_THAT(t, HasSubstr("set(+)/reset(-) perform options .. / batch mode .. / "
                           "okay / cancel -\n"));
  EXPECT_THAT(t, HasSubstr("reset perform options for  this file .. / all files .. / ESC t\n"));
  EXPECT_THAT(t, HasSubstr("reset mode for this file  ...\n"));
  // Without a log file there is no log mode.
  EXPECT_THAT(t, HasSubstr("reset confirm/show/dialog/execute/all modes for .. / ESC c\n"));
  EXPECT_THAT(t, HasSubstr("reset confirm mode for match/replace/write/statistic/all / ESC m\n"));
  // After the change, match is no longer offered.
  EXPECT_THAT(t, HasSubstr("reset confirm mode for replace/write/statistic/all / ESC"));
}

TEST_F(PerformOptionsDialogTest, LogModeOnlyWithALogFile) {
  StartLog();
  g_run.this_file_options = 0;
  g_run.all_files_options = 0;
  EXPECT_EQ(Run("+tlo\x1b\x1bo"), 1);
  EXPECT_EQ(g_run.this_file_options, 0x8000);
  EXPECT_THAT(Transcript(),
              HasSubstr("set confirm/show/dialog/log/execute/all modes for .. / ESC l\n"));
}

TEST_F(PerformOptionsDialogTest, ExecuteIsNotOfferedForMatch) {
  g_run.this_file_options = 0;
  EXPECT_EQ(Run("+te\x1b\x1bo"), 0);
  EXPECT_THAT(Transcript(), HasSubstr("set execute mode for replace/write/all / ESC"));
}

TEST_F(PerformOptionsDialogTest, GenerallyAndAllLinesWhenNothingIsLeft) {
  // Only confirm match is clear: setting it leaves confirm generally set,
  // and then no mode is left to set at all.
  g_run.this_file_options = kNoLogAll & ~0x0010;
  g_run.all_files_options = kNoLogAll;
  EXPECT_EQ(Run("+tcmo"), 1);
  EXPECT_EQ(g_run.this_file_options, kNoLogAll);
  const std::string t = Transcript();
  EXPECT_THAT(t, HasSubstr("set confirm/dialog/all modes for .. / ESC c\n"));
  EXPECT_THAT(t, HasSubstr("set confirm mode for match/all / ESC m\n"));
  EXPECT_THAT(t, HasSubstr("confirm mode is generally set\n"));
  EXPECT_THAT(t, HasSubstr("all perform options are set\n"));
}

TEST_F(PerformOptionsDialogTest, AllModeAllKindsResetsEverythingButLog) {
  g_run.this_file_options = 0xFFFF;
  g_run.all_files_options = 0xFFFF;
  EXPECT_EQ(Run("-taao"), 1);
  EXPECT_EQ(g_run.this_file_options, 0x8F00);
  EXPECT_THAT(Transcript(), HasSubstr("all perform options are reset\n"));
  EXPECT_EQ(g_run.stop, 0);
}

TEST_F(PerformOptionsDialogTest, AllFilesScopeOffersWhatEitherWordLacks) {
  // The this-file word has show match, the all-files word has not: setting
  // it for all files must still be possible.
  g_run.this_file_options = 0x0001;
  g_run.all_files_options = 0x0000;
  EXPECT_EQ(Run("+asm\x1b\x1bo"), 3);
  EXPECT_EQ(g_run.this_file_options, 0x0001);
  EXPECT_EQ(g_run.all_files_options, 0x0001);
}

TEST_F(PerformOptionsDialogTest, BatchModeForThisFileAndAllFiles) {
  g_run.this_file_options = 0xFFFF;
  g_run.all_files_options = 0xFFFF;
  EXPECT_EQ(Run("bt"), 1);
  EXPECT_EQ(g_run.this_file_options, 0xBF00);
  EXPECT_EQ(g_run.all_files_options, 0xFFFF);
  EXPECT_THAT(Transcript(),
              HasSubstr("edit this file / all files in batch mode (no display, no "
                        "confirm) / ESC t\nediting this file  in batch mode\n"));

  g_run.this_file_options = 0xFFFF;
  EXPECT_EQ(Run("ba"), 3);
  EXPECT_EQ(g_run.this_file_options, 0xBF00);
  EXPECT_EQ(g_run.all_files_options, 0xBF00);
  EXPECT_THAT(Transcript(), HasSubstr("editing all files  in batch mode\n"));

  // Escape goes back to the main prompt.
  g_run.this_file_options = 0xFFFF;
  EXPECT_EQ(Run("b\x1b" "c"), 0);
  EXPECT_EQ(g_run.this_file_options, 0xFFFF);
}

TEST_F(PerformOptionsDialogTest, CommitOfZeroStopsFileOrRun) {
  g_run.this_file_options = kNoLogAll;
  g_run.all_files_options = kNoLogAll;
  EXPECT_EQ(Run("-taao"), 1);
  EXPECT_EQ(g_run.this_file_options, 0);
  EXPECT_EQ(g_run.stop, 1);
  EXPECT_EQ(g_run.run_aborted, 0);

  ResetRunState();
  g_run.this_file_options = kNoLogAll;
  g_run.all_files_options = kNoLogAll;
  EXPECT_EQ(Run("-aaao"), 3);
  EXPECT_EQ(g_run.all_files_options, 0);
  EXPECT_EQ(g_run.stop, 1);
  EXPECT_EQ(g_run.run_aborted, 1);
}

TEST_F(PerformOptionsDialogTest, OtherSearchWindowSkipsScopeAndKeepsAllFiles) {
  g_windows.main_window = 0;
  g_windows.search = 1;  // a window the program opened is current
  g_run.this_file_options = kNoLogAll;
  g_run.all_files_options = kNoLogAll;
  EXPECT_EQ(Run("-cm\x1b\x1bo"), 1);
  EXPECT_EQ(g_run.this_file_options, kNoLogAll & ~0x0010);
  EXPECT_EQ(g_run.all_files_options, kNoLogAll);
  EXPECT_THAT(Transcript(), Not(HasSubstr("perform options for")));

  g_run.this_file_options = kNoLogAll;
  EXPECT_EQ(Run("ba"), 0);  // a is not a key of this prompt; end of input: Escape
  EXPECT_THAT(Transcript(), HasSubstr("edit this window in batch mode"));
  EXPECT_EQ(g_run.this_file_options, kNoLogAll);
  g_windows.search = -1;
}

TEST_F(PerformOptionsDialogTest, EndOfInputCancels) {
  g_run.this_file_options = kNoLogAll;
  EXPECT_EQ(Run("-tc"), 0);  // mode prompt: Escape, then cancel
  EXPECT_EQ(g_run.this_file_options, kNoLogAll);
}

TEST_F(PerformOptionsDialogTest, StoreWindowOptionsKeepsThisFileWithSearchWindow) {
  Window& w = OpenMainWindow("text");
  g_run.this_file_options = 0x0C0C;
  StoreWindowOptions(kOptionsAllFiles);
  EXPECT_NE(w.options, 0x0C0C);
  StoreWindowOptions(kOptionsThisFile);
  EXPECT_EQ(w.options, 0x0C0C);
}

}  // namespace
}  // namespace vdx
