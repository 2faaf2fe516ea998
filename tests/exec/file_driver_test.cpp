// Tests of the per-file driver: the main window and its mark, the found
// counter, a file that cannot be opened, a run without a file, and windows
// the program opens staying open across files.
#include "exec/file_driver.h"

#include <gtest/gtest.h>

#include <string>

#include "console/run_state.h"
#include "language/message_queue.h"
#include "language/value.h"
#include "support/console_capture.h"
#include "support/scratch_directory.h"
#include "text/cursor.h"
#include "text/slot_pool.h"
#include "text/text_buffer.h"
#include "text/text_hooks.h"
#include "text/window.h"

namespace vdx {
namespace {

using test::ScratchDirectory;

// What the stand-in run saw, and what it should do.
struct RunProbe {
  int calls = 0;
  // Starts at -2 because -1 is a real answer, meaning no window was selected.
  int search = -2;
  uint8_t main_file = 0;
  std::string edit;         // replaces the first byte when not empty
  std::string open_other;   // #open of another file, selected, when not empty
  int other_window = -1;
  Value* variable = nullptr;  // a temporary window on it, edited, stays current
};
// ProbeRun takes no arguments, so its orders and its findings both pass through this global. It
// persists across ProcessFile calls; SetUp clears it between tests.
RunProbe g_probe;

// Stands in for running a program on one file. It notes the selected window, then edits the main
// window, opens the other file and opens the variable window, each only if asked. The order
// matters: what is opened last stays selected on return, so the driver has to find the main window
// without relying on the selection.
Status ProbeRun() {
  ++g_probe.calls;
  g_probe.search = g_windows.search;
  Window* w = SearchWindow();
  g_probe.main_file = w ? w->buffer->main_file : 0;
  if (w && !g_probe.edit.empty()) {
    // No matcher runs here, so the match is entered by hand; the test expects the driver to count
    // the file as matched.
    w->matches = 1;
    (void)ReplaceAtCursor(*w, 1, reinterpret_cast<const uint8_t*>(g_probe.edit.data()),
                          static_cast<uint16_t>(g_probe.edit.size()));
  }
  if (!g_probe.open_other.empty()) {
    // The handle keeps the temporary name alive while OpenWindow uses it.
    ValueHandle name = NewTemporaryString(g_probe.open_other);
    int16_t number = -1;
    if (OpenWindow(name.get(), 'r', &number) == kOk) {
      g_probe.other_window = number;
      (void)SelectWindow(number);
    }
  }
  if (g_probe.variable != nullptr && OpenVariableWindow(g_probe.variable) == kOk) {
    Window* v = SearchWindow();
    (void)ReplaceAtCursor(*v, 1, reinterpret_cast<const uint8_t*>("V"), 1);
  }
  return kOk;
}

// Calls ProcessFile with ProbeRun in place of a real program and checks what is left in the
// globals, on the console and on disk. The window bookkeeping is checked in TearDown after each
// test, before the resets would hide a mistake.
class FileDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    ResetWindows();
    ResetPools();
    ResetTextHooks();
    ResetMessageQueue();
    InstallTextHooks();
    g_probe = RunProbe{};
  }
  void TearDown() override {
    EXPECT_EQ(CheckWindows(), "");
    ResetWindows();
    ResetPools();
    ResetTextHooks();
  }
  ConsoleCapture console_;
  ScratchDirectory dir_;
};

TEST_F(FileDriverTest, RunsOverTheMainWindowAndWritesTheChange) {
  std::string f = dir_.Write("a.txt", "hello");
  g_probe.edit = "J";
  // Left over as if an earlier file had ended with a stop; processing the next file must clear it.
  g_run.stop = 1;
  EXPECT_EQ(ProcessFile(f, ProbeRun), kOk);
  EXPECT_EQ(g_probe.calls, 1);
  // The main window is number 0, is already selected when the run begins, and its buffer is marked
  // as the main file.
  EXPECT_EQ(g_probe.search, 0);
  EXPECT_EQ(g_probe.main_file, 1);
  EXPECT_EQ(g_run.stop, 0);
  EXPECT_EQ(g_run.found, 1);
  EXPECT_EQ(g_run.matched_files, 1);
  EXPECT_EQ(g_run.modified_files, 1);
  EXPECT_EQ(ScratchDirectory::Read(f), "Jello");
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt.bak"), "hello");
  EXPECT_EQ(g_windows.main_window, -1);
  EXPECT_EQ(g_windows.main_buffer, -1);
  EXPECT_EQ(g_windows.search, -1);
  EXPECT_FALSE(IsOpenWindow(0));
}

// The file counts as found although it never opens and the run is not called. Its message is
// already printed on return, not left waiting in the queue.
TEST_F(FileDriverTest, MissingFileIsReportedAndCounted) {
  std::string f = dir_ / "gone.txt";
  EXPECT_EQ(ProcessFile(f, ProbeRun), kErrFileNotFound);
  EXPECT_EQ(g_probe.calls, 0);
  EXPECT_EQ(g_run.found, 1);
  EXPECT_EQ(g_windows.main_window, -1);
  EXPECT_EQ(PendingMessageCount(), 0);
  EXPECT_NE(console_.Text().find("file not found: " + f + "\n"), std::string::npos)
      << console_.Text();
}

// The run still happens once, but with nothing selected and no file counted.
TEST_F(FileDriverTest, WithoutPathThereIsNoMainWindow) {
  EXPECT_EQ(ProcessFile(std::nullopt, ProbeRun), kOk);
  EXPECT_EQ(g_probe.calls, 1);
  EXPECT_EQ(g_probe.search, -1);
  EXPECT_EQ(g_run.found, 0);
}

// The probe leaves the side window selected, yet the driver writes and closes window 0 and does
// not touch the other one.
TEST_F(FileDriverTest, WindowsOpenedByTheProgramStayOpen) {
  std::string f = dir_.Write("a.txt", "hello");
  std::string g = dir_.Write("b.txt", "other");
  g_probe.open_other = dir_.Write("side.txt", "side");
  g_probe.edit = "J";
  EXPECT_EQ(ProcessFile(f, ProbeRun), kOk);
  int side = g_probe.other_window;
  ASSERT_GE(side, 1);
  EXPECT_TRUE(IsOpenWindow(side));
  EXPECT_FALSE(IsOpenWindow(0));
  EXPECT_EQ(ScratchDirectory::Read(f), "Jello");  // written although not current at the end
  // Without clearing these, the second file would be edited and the side file opened again.
  g_probe.open_other.clear();
  g_probe.edit.clear();
  EXPECT_EQ(ProcessFile(g, ProbeRun), kOk);
  EXPECT_TRUE(IsOpenWindow(side));
  EXPECT_EQ(g_run.found, 2);
  // The side window outlives both files, so the test closes it itself.
  EXPECT_EQ(CloseWindow(-2), kOk);
  EXPECT_FALSE(IsOpenWindow(side));
}

TEST_F(FileDriverTest, TemporaryWindowAtTheEndIsClosedAndAssigned) {
  std::string f = dir_.Write("a.txt", "hello");
  // Built by hand instead of by compiling a program, so the flags that make it a named string
  // variable are set here.
  Value v;
  v.flags = kValueRecord | kValueString | kValueReferenced;
  v.name = "$v";
  ASSERT_EQ(SetString(v, "var"), kOk);
  g_probe.variable = &v;
  EXPECT_EQ(ProcessFile(f, ProbeRun), kOk);
  // Closing the window assigns its text back: the first byte of var was replaced by V.
  EXPECT_EQ(v.text, "Var");
  EXPECT_EQ(v.window_count, 0);
  // The variable is a local of this test and is gone by TearDown, so no window may still refer to
  // it.
  for (const auto& w : g_windows.windows) EXPECT_EQ(w, nullptr);
}

}  // namespace
}  // namespace vdx
