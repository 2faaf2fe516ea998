// Tests of the windows: numbering and reuse, opening failures, selecting
// and closing with the work area, the matched- and modified-files counts,
// the statistics hook, and variable windows (shared buffers, temporary
// windows and the text handed back to the variable).
#include "text/window.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>

#include "console/run_state.h"
#include "language/message_queue.h"
#include "language/value.h"
#include "support/console_capture.h"
#include "support/scratch_directory.h"
#include "text/cursor.h"
#include "text/patch_output.h"
#include "text/slot_pool.h"
#include "text/text_buffer.h"
#include "text/text_hooks.h"

namespace vdx {
namespace {

using test::ScratchDirectory;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    ResetWindows();
    ResetPools();
    ResetTextHooks();
    ResetMessageQueue();
    InstallTextHooks();
    s_reports = 0;
    g_text_hooks.statistics_report = [] { ++s_reports; };
  }
  void TearDown() override {
    EXPECT_EQ(CheckWindows(), "");
    ResetWindows();
    ResetPools();
    ResetTextHooks();
    ResetRunState();
  }

  // Opens a file window; returns its number or -1.
  int Open(const std::string& path, char mode = 'w', int16_t requested = -1) {
    ValueHandle name = NewTemporaryString(path);
    int16_t number = requested;
    last_status_ = OpenWindow(name.get(), mode, &number);
    return number;
  }

  // A string variable that lives as long as the fixture (past TearDown).
  Value& MakeVariable(const std::string& text) {
    Value& v = variables_.emplace_back();
    v.flags = kValueRecord | kValueString | kValueReferenced;
    v.name = "$v";
    EXPECT_EQ(SetString(v, text), kOk);
    return v;
  }

  // Replaces the first `old_length` bytes of the search window's text.
  static void EditStart(uint16_t old_length, const std::string& text) {
    Window* w = SearchWindow();
    ASSERT_NE(w, nullptr);
    w->position = 0;
    ASSERT_EQ(SeekCursor(*w), kOk);
    ASSERT_EQ(ReplaceAtCursor(*w, old_length, reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<uint16_t>(text.size())),
              kOk);
  }

  static int s_reports;
  std::deque<Value> variables_;
  ScratchDirectory dir_;
  Status last_status_ = kOk;
};
int WindowTest::s_reports = 0;

TEST_F(WindowTest, NumbersAreLowestFreeFromOneAndReused) {
  std::string f = dir_.Write("a.txt", "abc");
  EXPECT_EQ(Open(f), 1);
  EXPECT_EQ(Open(f), 2);
  EXPECT_EQ(Open(f, 'w', 0), 0);   // requested and free
  EXPECT_EQ(Open(f, 'w', 2), 3);   // requested but taken: lowest free
  EXPECT_EQ(Open(f, 'w', 9), 9);   // the table grows to reach it
  EXPECT_EQ(g_windows.windows.size(), 12u);  // in steps of 4
  ASSERT_EQ(CloseWindow(2), kOk);
  EXPECT_EQ(Open(f), 2);           // reused while 1 is open
  // Every #open of a file has its own buffer.
  EXPECT_NE(WindowAt(1)->buffer, WindowAt(2)->buffer);
  EXPECT_EQ(WindowAt(1)->buffer_index, 1);
  EXPECT_EQ(WindowAt(1)->options, g_run.all_files_options);
  EXPECT_EQ(WindowAt(1)->display_mode, 't');
}

TEST_F(WindowTest, FailedOpensLeaveNothing) {
  EXPECT_EQ(Open(dir_ / "none.txt"), -1);
  EXPECT_EQ(last_status_, kErrFileNotFound);
  EXPECT_EQ(PendingMessageCount(), 1);
  EXPECT_EQ(Open(dir_.Write("a.txt", "x"), 'q'), -1);
  EXPECT_EQ(last_status_, kErrInvalidOpenMode);
  for (const auto& b : g_windows.buffers) EXPECT_EQ(b, nullptr);
  for (const auto& w : g_windows.windows) EXPECT_EQ(w, nullptr);
}

TEST_F(WindowTest, SelectAndCloseKeepTheSearchWindow) {
  std::string f = dir_.Write("a.txt", "abc");
  int a = Open(f), b = Open(f);
  EXPECT_EQ(SelectWindow(7), kErrCannotCloseWindow);
  EXPECT_EQ(CloseWindow(7), kErrInvalidWindow);
  ASSERT_EQ(SelectWindow(a), kOk);
  EXPECT_EQ(g_windows.search, a);
  EXPECT_NE(g_windows.work.cursor_flags & kMainPinned, 0);
  EXPECT_EQ(g_windows.work.hit, 1);
  ASSERT_EQ(CloseWindow(b), kOk);
  EXPECT_EQ(g_windows.search, a);  // closing another window keeps this one
  ASSERT_EQ(CloseWindow(a), kOk);
  EXPECT_EQ(g_windows.search, -1);
  EXPECT_EQ(s_reports, 2);  // one report per closing file window
}

TEST_F(WindowTest, SelectLoadsTheWindowOptions) {
  std::string f = dir_.Write("a.txt", "abc");
  int a = Open(f);
  g_windows.windows[a]->options = kShowMatch;
  ASSERT_EQ(SelectWindow(a), kOk);
  EXPECT_EQ(g_run.this_file_options, kShowMatch);
}

TEST_F(WindowTest, ClosingCountsMatchedAndModifiedMainFiles) {
  std::string f = dir_.Write("a.txt", "hello");
  std::string other = dir_.Write("b.txt", "other");
  int main_window = Open(f, 'w', 0);
  int side = Open(other);
  ASSERT_EQ(SelectWindow(main_window), kOk);
  g_windows.work.buffer->main_file = 1;
  g_windows.work.matches = 3;
  EditStart(1, "J");
  ASSERT_EQ(SelectWindow(side), kOk);
  g_windows.work.matches = 1;  // not the main file: not counted
  EditStart(1, "O");
  ASSERT_EQ(CloseWindow(-1), kOk);
  EXPECT_EQ(g_windows.search, -1);
  EXPECT_EQ(g_run.matched_files, 1);
  EXPECT_EQ(g_run.modified_files, 1);
  EXPECT_EQ(ScratchDirectory::Read(f), "Jello");
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt.bak"), "hello");
  EXPECT_EQ(ScratchDirectory::Read(other), "Other");
  for (const auto& b : g_windows.buffers) EXPECT_EQ(b, nullptr);
}

TEST_F(WindowTest, UnchangedTextIsNeverWritten) {
  std::string f = dir_.Write("a.txt", "hello\nworld\n");
  int a = Open(f);
  ASSERT_EQ(SelectWindow(a), kOk);
  g_windows.work.position = 8;
  ASSERT_EQ(SeekCursor(g_windows.work), kOk);
  ASSERT_EQ(CloseWindow(a), kOk);
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "a.txt.bak"));
}

// Two windows on one file, each edited from the text they read: the first
// write wins, and the second, made from a text that is no longer on disk,
// is kept aside instead of undoing the first (a lost update).
TEST_F(WindowTest, SameFileTwiceKeepsTheFirstWriteAndTheSecondText) {
  ConsoleCapture console;
  std::string f = dir_.Write("a.txt", "abc");
  int a = Open(f), b = Open(f);
  ASSERT_EQ(SelectWindow(a), kOk);
  EditStart(1, "X");
  ASSERT_EQ(SelectWindow(b), kOk);
  EditStart(1, "Y");
  ASSERT_EQ(CloseWindow(a), kOk);
  EXPECT_EQ(ScratchDirectory::Read(f), "Xbc");
  EXPECT_EQ(CloseWindow(b), kErrAccess);
  EXPECT_EQ(ScratchDirectory::Read(f), "Xbc");
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt.bak"), "abc");
  size_t kept = console.Text().find("the edited text is kept in ");
  ASSERT_NE(kept, std::string::npos) << console.Text();
  std::string name = console.Text().substr(kept + 27);
  name = name.substr(0, name.find('\n'));
  EXPECT_EQ(ScratchDirectory::Read(name), "Ybc");
}

// Under /u the same two windows give one entry: the second text, made
// from the file as it is on disk rather than as the patch leaves it, is
// refused. A text whose file another program changed gets no entry either.
// The file stays as it is and no temporary file is left.
TEST_F(WindowTest, PatchTakesOneTextOfAFileAndNoneOfAChangedFile) {
  ConsoleCapture console;
  std::string f = dir_.Write("a.txt", "abc");
  std::string g = dir_.Write("b.txt", "xyz");
  ASSERT_EQ(OpenPatchOutput(dir_ / "p.patch"), kOk);
  int a = Open(f), b = Open(f), c = Open(f);
  ASSERT_EQ(SelectWindow(a), kOk);
  EditStart(1, "X");
  ASSERT_EQ(SelectWindow(b), kOk);
  EditStart(1, "X");
  ASSERT_EQ(SelectWindow(c), kOk);
  EditStart(1, "Y");
  ASSERT_EQ(CloseWindow(a), kOk);
  EXPECT_EQ(CloseWindow(b), kOk);  // the same text again: nothing to add
  EXPECT_EQ(CloseWindow(c), kErrAccess);
  EXPECT_NE(console.Text().find("access error on file: " + f + "\n"
                                "  the patch already changes this file"),
            std::string::npos) << console.Text();

  int d = Open(g);
  ASSERT_EQ(SelectWindow(d), kOk);
  EditStart(1, "Q");
  dir_.Write("b.txt", "xyz!");
  EXPECT_EQ(CloseWindow(d), kErrAccess);
  EXPECT_NE(console.Text().find("access error on file: " + g + "\n"
                                "  the file was changed by another program during the run; "
                                "it is left out of the patch\n"),
            std::string::npos) << console.Text();
  ASSERT_EQ(ClosePatchOutput(), kOk);
  ResetPatchOutput();

  std::string patch = ScratchDirectory::Read(dir_ / "p.patch");
  EXPECT_NE(patch.find("-abc\n\\ No newline at end of file\n+Xbc\n"), std::string::npos) << patch;
  EXPECT_EQ(patch.find("diff --git", 1), std::string::npos) << patch;
  EXPECT_EQ(ScratchDirectory::Read(f), "abc");
  EXPECT_EQ(ScratchDirectory::Read(g), "xyz!");
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++files;
  EXPECT_EQ(files, 3u);  // a.txt, b.txt and the patch
}

TEST_F(WindowTest, ReadFailureIsReportedOnceWithTheName) {
  ConsoleCapture console;
  std::string f = dir_.Write("a.txt", "abc");
  int a = Open(f, 'w', 0);
  ASSERT_EQ(SelectWindow(a), kOk);
  g_windows.work.buffer->main_file = 1;
  EditStart(1, "X");
  RecordTextError(g_windows.work.buffer, TextFault::kSourceRead);
  EXPECT_EQ(CloseWindow(a), kErrAccess);
  const std::string report = "access error on file: " + f + "\n";
  std::string text = console.Text();
  ASSERT_NE(text.find(report), std::string::npos) << text;
  EXPECT_EQ(text.find(report, text.find(report) + 1), std::string::npos) << text;
  EXPECT_EQ(ScratchDirectory::Read(f), "abc");
  EXPECT_EQ(g_run.modified_files, 0);
}

TEST_F(WindowTest, VariableWindowsShareOneBuffer) {
  Value& v = MakeVariable("abc");
  int16_t a = -1, b = -1;
  ASSERT_EQ(OpenWindow(&v, 'v', &a), kOk);
  ASSERT_EQ(OpenWindow(&v, 'v', &b), kOk);
  EXPECT_EQ(WindowAt(a)->buffer, WindowAt(b)->buffer);
  EXPECT_EQ(v.window_count, 2);
  EXPECT_EQ(WindowAt(a)->track_lines, 1);  // a text, not binary
  EXPECT_EQ(WindowAt(a)->display_mode, 't');
  ASSERT_EQ(SelectWindow(a), kOk);
  EditStart(1, "XY");
  ASSERT_EQ(CloseWindow(a), kOk);
  EXPECT_EQ(v.window_count, 1);
  ASSERT_EQ(CloseWindow(b), kOk);
  EXPECT_EQ(v.window_count, 0);
  EXPECT_EQ(v.text, "XYbc");
  EXPECT_EQ(s_reports, 0);  // no statistics for variable windows
}

TEST_F(WindowTest, ReadingTheVariableTakesTheWindowText) {
  Value& v = MakeVariable("abc");
  int16_t a = -1;
  ASSERT_EQ(OpenWindow(&v, 'v', &a), kOk);
  ASSERT_EQ(SelectWindow(a), kOk);
  EditStart(3, "hello");
  std::string_view text;
  ASSERT_EQ(GetString(v, &text), kOk);
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(g_windows.work.buffer->modified, 0);
  // Assigning the variable puts its window back at the start of the new text.
  ASSERT_EQ(SetString(v, "xyz!"), kOk);
  EXPECT_EQ(g_windows.work.position, 0);
  EXPECT_EQ(g_windows.work.ahead, 4);
  ASSERT_NE(g_windows.work.pointer, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_windows.work.pointer), 4), "xyz!");
}

TEST_F(WindowTest, TemporaryWindowClosesWhenAnotherIsSelected) {
  std::string f = dir_.Write("a.txt", "abc");
  int a = Open(f);
  Value& v = MakeVariable("abc");
  ASSERT_EQ(OpenVariableWindow(&v), kOk);
  int temp = g_windows.search;
  EXPECT_NE(g_windows.work.kind & kWindowTemporary, 0);
  EditStart(1, "Z");
  ASSERT_EQ(SelectWindow(a), kOk);
  EXPECT_FALSE(IsOpenWindow(temp));
  EXPECT_EQ(g_windows.search, a);
  EXPECT_EQ(v.text, "Zbc");
  EXPECT_EQ(v.window_count, 0);
}

TEST_F(WindowTest, SelectedAgainAfterAssignmentShowsTheNewString) {
  Value& v = MakeVariable("abc");
  std::string f = dir_.Write("a.txt", "abc");
  int16_t a = -1;
  ASSERT_EQ(OpenWindow(&v, 'v', &a), kOk);
  int b = Open(f);
  ASSERT_EQ(SelectWindow(a), kOk);
  ASSERT_EQ(SelectWindow(b), kOk);
  ASSERT_EQ(SetString(v, "longer text"), kOk);
  ASSERT_EQ(SelectWindow(a), kOk);
  EXPECT_EQ(g_windows.work.ahead, 11);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_windows.work.pointer), 11), "longer text");
}

TEST_F(WindowTest, SelectPlacesTheCursorAgainAfterAnEditElsewhere) {
  Value& v = MakeVariable("abcdefgh");
  int16_t a = -1, b = -1;
  ASSERT_EQ(OpenWindow(&v, 'v', &a), kOk);
  ASSERT_EQ(OpenWindow(&v, 'v', &b), kOk);
  ASSERT_EQ(SelectWindow(a), kOk);
  g_windows.work.position = 6;
  ASSERT_EQ(SeekCursor(g_windows.work), kOk);
  ASSERT_EQ(SelectWindow(b), kOk);
  EditStart(8, "xyz");  // the text is 3 bytes now
  ASSERT_EQ(SelectWindow(a), kOk);
  EXPECT_EQ(g_windows.work.position, 3);  // clamped to the new end
  EXPECT_EQ(g_windows.work.ahead, 0);
  EXPECT_EQ(v.text, "xyz");
}

}  // namespace
}  // namespace vdx
