// A prompt on a real pseudo-terminal: the child process starts the
// terminal back ends, prints a prompt and reads one key; the parent plays
// the terminal. Checks reverse-video hot keys without brackets, a key read
// without Enter, and the terminal mode put back afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "console/console.h"
#include "console/messages.h"
#include "console/prompt_input.h"

namespace vdx {
namespace {

void RunPromptChild(int sync_fd) {
  char go;
  if (read(sync_fd, &go, 1) != 1) _exit(20);
  setenv("TERM", "xterm", 1);
  StartConsole();
  SetHighlight(1);
  SetReverse(0);
  SetOutputMode(kModePrompt);
  PrintMessage(PromptMessages[80]);
  uint16_t key = ReadPromptKey("qy");
  ShutDownConsole();
  _exit(key == 1 ? 0 : 10 + key);
}

TEST(TerminalPromptTest, HotKeysReversedOneKeyReadModeRestored) {
  int sync[2];
  ASSERT_EQ(pipe(sync), 0);
  struct winsize ws = {};
  ws.ws_col = 80;
  ws.ws_row = 25;
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, &ws);
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(sync[1]);
    RunPromptChild(sync[0]);
  }
  close(sync[0]);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  struct termios before;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_EQ(write(sync[1], "g", 1), 1);

  std::string out;
  bool answered = false, raw_while_prompting = false;
  int status = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buf[1024];
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<size_t>(n));
    }
    size_t ask = out.find("\x1b[6n");
    if (ask != std::string::npos) {
      out.erase(ask, 4);
      ASSERT_EQ(write(master, "\x1b[3;1R", 6), 6);
    }
    if (!answered && out.find("uit) ") != std::string::npos) {
      struct termios now;
      tcgetattr(slave, &now);
      raw_while_prompting = (now.c_lflag & (ICANON | ECHO)) == 0;
      ASSERT_EQ(write(master, "y", 1), 1);  // no Enter
      answered = true;
    }
    pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child) break;
  }
  if (!WIFEXITED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "child did not finish; output: " << out;
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_TRUE(raw_while_prompting);
  EXPECT_NE(out.find("continue? ("), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[0;7my\x1b[0;1mes / "), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[0;7mq\x1b[0;1muit) "), std::string::npos) << out;
  EXPECT_EQ(out.find("[y]"), std::string::npos);
  EXPECT_EQ(out.find("[q]"), std::string::npos);
  // The prompt was drawn on the row the cursor report gave (row 3).
  EXPECT_NE(out.find("\x1b[3;1H"), std::string::npos) << out;

  struct termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
  close(slave);
  close(master);
  close(sync[1]);
}

}  // namespace
}  // namespace vdx
