// The statistics report: nothing without matches, the line with and
// without confirmation, the cancelled-file line, y, q and p, and the log.
#include "exec/statistics_dialog.h"

#include <gmock/gmock.h>

#include "support/dialog_console.h"

namespace vdx {
namespace {

using ::testing::HasSubstr;

class StatisticsReportTest : public DialogTest {
 protected:
  // The report is fed from a hand-filled work window, so no file is opened; the name in the buffer
  // is just text for the expected lines.
  void SetUp() override {
    DialogTest::SetUp();
    buffer_.name = "dir/a.txt";
    buffer_.main_file = 1;
    // The closing window is the search window.
    g_windows.search = 0;
    g_windows.main_window = 0;
    g_windows.work = Window{};
    g_windows.work.kind = kWindowFile;
    g_windows.work.buffer = &buffer_;
  }
  // Clearing the work window drops its pointer to buffer_, a member of this fixture, before the
  // base class tears down and the buffer is destroyed.
  void TearDown() override {
    g_windows.work = Window{};
    g_windows.search = -1;
    g_windows.main_window = -1;
    DialogTest::TearDown();
  }
  // The counters are stored as given and need not add up: 3, 2, 0 leaves one match in neither
  // group. They stay set for later reports in the same test.
  void Counts(int32_t matches, int32_t replaced, int32_t not_replaced) {
    g_windows.work.matches = matches;
    g_windows.work.replaced = replaced;
    g_windows.work.not_replaced = not_replaced;
  }
  TextBuffer buffer_;
};

TEST_F(StatisticsReportTest, NoMatchesNoLine) {
  StartLog();
  Keys("y");
  StatisticsReport();
  EXPECT_EQ(Transcript(), "");
  EXPECT_EQ(LogText(), "");
  // The y still being queued proves that no prompt read it.
  EXPECT_EQ(keyboard_.KeysLeft(), 1u);
}

TEST_F(StatisticsReportTest, LineParts) {
  g_run.this_file_options = kShowStatistic;
  const struct {
    int32_t m, r, n;
    const char* line;
  } cases[] = {
      {1, 0, 0, "file: dir/a.txt, found 1 match(es)\n\n"},
      {3, 2, 0, "file: dir/a.txt, found 3 match(es), 2 replaced\n\n"},
      {3, 0, 3, "file: dir/a.txt, found 3 match(es), 3 not replaced\n\n"},
      {5, 2, 3, "file: dir/a.txt, found 5 match(es), 2 replaced, 3 not replaced\n\n"},
  };
  // The transcript keeps growing across cases, so each comparison starts at the length it had
  // after the previous one.
  size_t seen = 0;
  for (const auto& c : cases) {
    Counts(c.m, c.r, c.n);
    StatisticsReport();
    const std::string t = Transcript();
    EXPECT_EQ(t.substr(seen), c.line);
    seen = t.size();
  }
  EXPECT_EQ(g_run_loop.key_poll_countdown, 0);
}

TEST_F(StatisticsReportTest, CancelledMainFileSaysSoFirst) {
  g_run.this_file_options = kShowStatistic;
  g_run.file_cancelled = 1;
  Counts(2, 0, 0);
  StatisticsReport();
  EXPECT_EQ(Transcript(), "... file cancelled\nfile: dir/a.txt, found 2 match(es)\n\n");
}

TEST_F(StatisticsReportTest, ConfirmYesAndQuit) {
  Counts(2, 1, 1);
  Keys("y");
  StatisticsReport();
  EXPECT_EQ(Transcript(),
            "file: dir/a.txt, found 2 match(es), 1 replaced, 1 not replaced\n"
            "continue? (yes / perform options .. / quit) y\n\n");
  EXPECT_EQ(g_run.run_aborted, 0);

  // The counters are still 2, 1, 1, so this second report prompts again.
  Keys("q");
  StatisticsReport();
  EXPECT_EQ(g_run.run_aborted, 1);
  EXPECT_EQ(g_run.stop, 1);
  EXPECT_EQ(g_run.file_cancelled, 1);
  EXPECT_EQ(g_run.this_file_options, 0x0C0C);
  EXPECT_EQ(g_run.all_files_options, 0x0C0C);
  // Quitting has to reach the window's own options as well as the two global words.
  EXPECT_EQ(g_windows.work.options, 0x0C0C);
}

TEST_F(StatisticsReportTest, PerformOptionsThenPromptAgainOrLeave) {
  Counts(1, 0, 0);
  g_run.this_file_options = 0x70FF;
  // p opens the dialog, c cancels it with 0x70FF unchanged, and y answers the repeated prompt.
  Keys("pcy");  // cancel the options dialog: the prompt comes again
  StatisticsReport();
  EXPECT_EQ(keyboard_.KeysLeft(), 0u);
  EXPECT_EQ(g_run.stop, 0);

  // Resetting confirm statistic ends the prompt.
  Keys("p-tcs\x1b\x1bo");
  // Here the keys go p, then reset, this file, confirm, statistic, two Escapes and okay; no y is
  // queued because no second prompt may follow.
  StatisticsReport();
  EXPECT_EQ(keyboard_.KeysLeft(), 0u);
  EXPECT_FALSE(g_run.this_file_options & kConfirmStatistic);
}

TEST_F(StatisticsReportTest, LogsTheLineWithTheOptionsAsTheyAreNow) {
  StartLog();
  Counts(4, 4, 0);
  // With only the log bit set the screen stays empty, and the logged line ends in one line feed,
  // without the blank line shown on screen.
  g_run.this_file_options = kLogStatistic;
  StatisticsReport();
  EXPECT_EQ(Transcript(), "");
  EXPECT_EQ(LogText(), "file: dir/a.txt, found 4 match(es), 4 replaced\n");
}

}  // namespace
}  // namespace vdx
