// Test fixture for the dialogs: the console on an in-memory screen and
// keyboard, a fresh run state, run loop, view settings and window table,
// and helpers to open a window on a small file and to read the log.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/run_state.h"
#include "exec/dialog_hooks.h"
#include "exec/run_loop.h"
#include "exec/show_match.h"
#include "host/keyboard.h"
#include "host/screen.h"
#include "language/value.h"
#include "text/cursor.h"
#include "text/text_buffer.h"
#include "text/text_hooks.h"
#include "text/window.h"

namespace vdx {

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsole();
    ResetRunState();
    ResetRunLoop();
    ResetViewSettings();
    ResetWindows();
    ResetTextHooks();
    InstallDialogHooks();
    char pattern[] = "/tmp/vdx_dialog_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    InstallConsoleBackends(&screen_, &keyboard_);
  }

  void TearDown() override {
    ResetWindows();
    CloseLogFile();
    ResetConsole();
    std::string command = "rm -rf '" + dir_ + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
  }

  void Keys(std::string_view keys) { keyboard_.AddKeys(keys); }

  std::string Transcript() {
    FlushConsole();
    return screen_.Transcript();
  }

  std::string Path(std::string_view name) const {
    return dir_ + "/" + std::string(name);
  }

  std::string WriteTestFile(std::string_view name, std::string_view text) {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  static std::string ReadTestFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Opens the main window (0) on a new file holding text, selects it and
  // puts the main cursor at position.
  Window& OpenMainWindow(std::string_view text, int32_t position = 0,
                         std::string_view name = "a.txt") {
    const std::string path = WriteTestFile(name, text);
    Value* value = NewString("", path);
    int16_t number = 0;
    EXPECT_EQ(OpenWindow(value, 'w', &number), kOk);
    EXPECT_EQ(number, 0);
    g_windows.main_window = 0;
    EXPECT_EQ(SelectWindow(0), kOk);
    Window& w = *SearchWindow();
    w.buffer->main_file = 1;
    g_windows.main_buffer = w.buffer_index;
    w.position = position;
    EXPECT_EQ(SeekCursor(w), kOk);
    return w;
  }

  void StartLog() { ASSERT_EQ(OpenLogFile(Path("run.log")), kOk); }
  std::string LogText() {
    CloseLogFile();
    return ReadTestFile(Path("run.log"));
  }

  MemoryScreen screen_{80, 25};
  MemoryKeyboard keyboard_;
  std::string dir_;
};

}  // namespace vdx
