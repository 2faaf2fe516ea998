// Tests of the terminal back ends on a pseudo-terminal: key decoding, raw
// mode put back, safe drawing of cells, attributes as SGR, and the glyph
// table behind it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "support/terminal_emulator.h"
#include "host/display_width.h"
#include "host/glyphs.h"
#include "host/keyboard.h"
#include "host/screen.h"

namespace vdx {
namespace {

struct Pty {
  int master = -1, slave = -1;
  Pty() {
    struct winsize ws = {};
    ws.ws_col = 40;
    ws.ws_row = 10;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  void Send(const std::string& bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  std::string Drain() const {
    std::string out;
    char buf[4096];
    for (;;) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) break;
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
};

TEST(TerminalKeyboardTest, DecodesKeysAndRestoresMode) {
  Pty pty;
  struct termios before;
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  {
    auto keyboard = MakeTerminalKeyboard(pty.slave);
    struct termios raw;
    tcgetattr(pty.slave, &raw);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(raw.c_lflag & ISIG, 0u);
    struct Case {
      std::string bytes;
      std::vector<int> keys;
    };
    const Case cases[] = {
        {"a", {'a'}},
        {"\r", {13}},
        {"\x7f", {8}},
        {"\x1b[D", {0, 0x4B}},
        {"\x1b[C", {0, 0x4D}},
        {"\x1b[H", {0, 0x47}},
        {"\x1bOF", {0, 0x4F}},
        {"\x1b[1~", {0, 0x47}},
        {"\x1b[3~", {0, 0x53}},
        {"\x1b[4~", {0, 0x4F}},
        {"\x1b[1;5D", {0, 0x4B}},
        {"\x1b[15~", {0, 0x00}},
        {std::string("\0K", 2), {0, 0x00, 'K'}},  // a NUL byte is no prefix
        {"\x1b", {27}},  // alone: told apart by the short wait
        {"\x1bx", {27, 'x'}},
    };
    for (const Case& c : cases) {
      pty.Send(c.bytes);
      for (int key : c.keys) EXPECT_EQ(keyboard->ReadKey(), key) << c.bytes;
    }
    EXPECT_FALSE(keyboard->KeyWaiting());
    pty.Send("z");
    usleep(20000);
    EXPECT_TRUE(keyboard->KeyWaiting());
    EXPECT_EQ(keyboard->ReadKey(), 'z');
    EXPECT_FALSE(keyboard->InsertToggle());
    pty.Send("\x1b[2~");
    EXPECT_EQ(keyboard->ReadKey(), 0);
    EXPECT_EQ(keyboard->ReadKey(), 0x52);
    EXPECT_TRUE(keyboard->InsertToggle());
  }
  struct termios after;
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
}

TEST(TerminalScreenTest, DrawsCellsSafely) {
  Pty pty;
  auto screen = MakeTerminalScreen(pty.slave, false);
  EXPECT_EQ(screen->Columns(), 40);
  EXPECT_EQ(screen->Rows(), 10);
  const std::string text = "\x1b[2J\x9b" "caf\xc3\xa9!";
  for (size_t i = 0; i < text.size(); ++i) {
    screen->PutCells(static_cast<int>(i), 0, static_cast<uint8_t>(text[i]),
                     0x07, 1);
    if (i == 8) screen->Flush();  // the UTF-8 character arrives in halves
  }
  screen->PutCells(0, 1, 'r', 0x70, 1);
  screen->PutCells(1, 1, 'b', 0x0F, 1);
  screen->SetCursor(5, 3);
  screen->Flush();
  std::string out = pty.Drain();
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("\u2190[2J\u00a2caf"), std::string::npos) << out;
  // Completed, the character is drawn again at its first cell, and what
  // follows it right after it.
  EXPECT_NE(out.find("\x1b[1;9H\u00e9!"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[0;7mr"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0;1mb"), std::string::npos);
  EXPECT_NE(out.find("\x1b[4;6H"), std::string::npos);
  screen.reset();
  EXPECT_NE(pty.Drain().find("\x1b[0m\x1b[0 q"), std::string::npos);
}

// Puts text into row from column, one cell per byte.
void PutText(Screen& screen, int column, int row, const std::string& text,
             uint8_t attr = 0x07) {
  for (size_t i = 0; i < text.size(); ++i)
    screen.PutCells(column + static_cast<int>(i), row,
                    static_cast<uint8_t>(text[i]), attr, 1);
}

// A UTF-8 character takes a cell per byte in the console but is drawn as
// one character: what follows it is drawn right after it, the cursor goes
// where the console means, and a change that moves the rest of the row
// redraws it and erases what is left over.
TEST(TerminalScreenTest, Utf8RowsWithoutGaps) {
  Pty pty;
  test::TerminalEmulator term(40, 10);
  auto screen = MakeTerminalScreen(pty.slave, false);
  const std::string line = "Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac |end";
  PutText(*screen, 0, 2, line);
  PutText(*screen, 0, 3, "Zurich ab |end");
  screen->SetCursor(static_cast<int>(line.size()), 2);
  screen->Flush();
  term.Feed(pty.Drain());
  EXPECT_EQ(term.Row(2), "Z\u00fcrich \u6771\u4eac |end") << term.Dump();
  EXPECT_EQ(term.auto_wraps, 0);
  // "ü" is one column, each of the two wide characters two.
  EXPECT_EQ(term.CellText(12, 2), "|");
  EXPECT_EQ(term.column(), 16);
  EXPECT_EQ(term.row(), 2);

  // Overwriting the two bytes of ü with "ue" moves the rest one right.
  PutText(*screen, 1, 2, "ue");
  // Cut a byte off the first wide character: its bytes become glyphs.
  PutText(*screen, 9, 3, "|end ");
  screen->PutCells(8, 2, 'x', 0x07, 1);
  screen->Flush();
  term.Feed(pty.Drain());
  EXPECT_EQ(term.Row(2), "Zuerich x\u00a5\u2592\u4eac |end") << term.Dump();
  EXPECT_EQ(term.Row(3), "Zurich ab|end") << term.Dump();

  // A cleared row is erased on the terminal without a blank per cell.
  screen->ClearRow(2, 0x07);
  screen->SetCursor(0, 2);
  screen->Flush();
  const std::string out = pty.Drain();
  term.Feed(out);
  EXPECT_EQ(term.Row(2), "");
  EXPECT_EQ(out.find("     "), std::string::npos) << out;
}

TEST(DisplayWidthTest, WideNarrowAndCombining) {
  struct Case {
    char32_t cp;
    int width;
  };
  const Case cases[] = {
      {U'a', 1},     {0x00FC, 1},  {0x0301, 0},  {0x200D, 0},  {0x1100, 2},
      {0x115F, 2},   {0x1160, 0},  {0x3000, 2},  {0x303F, 1},  {0x4E2D, 2},
      {0xAC00, 2},   {0xD7A4, 1},  {0xFF01, 2},  {0xFF61, 1},  {0x1F600, 2},
      {0x1F321, 1},  {0x20000, 2}, {0x2FFFD, 2}, {0xE0100, 0}, {0x10FFFF, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DisplayWidth(c.cp), c.width) << std::hex << static_cast<uint32_t>(c.cp);
}

TEST(TerminalScreenTest, StartCursorFromReportKeepsTypeAhead) {
  Pty pty;
  auto keyboard = MakeTerminalKeyboard(pty.slave);
  pty.Send("ab\x1b[4;7R");  // keys typed ahead, then the terminal's report
  auto screen = MakeTerminalScreen(pty.slave, true, pty.slave);
  int column = -1, row = -1;
  screen->GetStartCursor(&column, &row);
  EXPECT_EQ(column, 6);
  EXPECT_EQ(row, 3);
  EXPECT_NE(pty.Drain().find("\x1b[6n"), std::string::npos);
  EXPECT_TRUE(keyboard->KeyWaiting());
  EXPECT_EQ(keyboard->ReadKey(), 'a');
  EXPECT_EQ(keyboard->ReadKey(), 'b');
  EXPECT_FALSE(keyboard->KeyWaiting());
}

TEST(GlyphsTest, DisplayUnits) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"plain text", "plain text"},
      {std::string("\0\x01\x1f\x7f", 4), " \u263a\u25bc\u2302"},
      {"\x80\xfe\xff", "\u00c7\u25a0\u00a0"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\u00e9\u20ac\U0001F600"},
      {"\xc0\xaf", "\u2514\u00bb"},           // overlong
      {"\xed\xa0\x80", "\u03c6\u00e1\u00c7"},  // surrogate
      {"\xe2\x82", "\u0393\u00e9"},            // cut short
      {"\xe2\x81\xa6", "\u0393\u00fc\u00aa"},  // bidi isolate
  };
  for (const Case& c : cases) EXPECT_EQ(MakeDisplayText(c.bytes), c.shown);
  int width = 0;
  std::string out;
  EXPECT_EQ(AppendDisplayUnit(reinterpret_cast<const uint8_t*>("\xe4\xb8\xad"),
                              3, &out, &width),
            3u);
  EXPECT_EQ(width, 2);
}

}  // namespace
}  // namespace vdx

#include <sys/wait.h>

#include <csignal>

#include "host/process.h"

namespace vdx {
namespace {

// The session leader on the pty starts a foreground job that reads keys
// raw; it stops the job as Ctrl-Z would and checks the terminal's mode
// while stopped and after it continues. Exit code 0 means all held.
int RunStopContinueSession() {
  pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    while (tcgetpgrp(STDIN_FILENO) != getpgrp()) usleep(1000);
    InstallSignalHandlers();
    auto keyboard = MakeTerminalKeyboard(STDIN_FILENO);
    kill(getppid(), SIGUSR1);  // raw now
    int key = keyboard->ReadKey();
    _exit(key == 'k' ? 0 : 1);
  }
  signal(SIGTTOU, SIG_IGN);  // the leader works from the background
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  sigset_t usr;
  sigemptyset(&usr);
  sigaddset(&usr, SIGUSR1);
  int sig = 0;
  struct timespec limit = {5, 0};
  if (sigtimedwait(&usr, nullptr, &limit) != SIGUSR1) return 10;
  (void)sig;
  struct termios mode;
  tcgetattr(STDIN_FILENO, &mode);
  if (mode.c_lflag & ICANON) return 11;  // raw while reading
  kill(job, SIGTSTP);
  int status = 0;
  if (waitpid(job, &status, WUNTRACED) != job || !WIFSTOPPED(status)) return 12;
  tcgetattr(STDIN_FILENO, &mode);
  if (!(mode.c_lflag & ICANON) || !(mode.c_lflag & ECHO)) return 13;
  tcsetpgrp(STDIN_FILENO, job);
  kill(job, SIGCONT);
  usleep(100000);
  tcgetattr(STDIN_FILENO, &mode);
  if (mode.c_lflag & ICANON) return 14;  // raw again
  (void)!write(STDOUT_FILENO, "READY\n", 6);  // the test then types k
  if (waitpid(job, &status, 0) != job) return 15;
  if (!WIFEXITED(status)) return 16;
  return WEXITSTATUS(status) == 0 ? 0 : 17;
}

TEST(TerminalModeTest, StopHandsBackNormalModeAndContinueTakesRawAgain) {
  sigset_t usr;
  sigemptyset(&usr);
  sigaddset(&usr, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr, nullptr);
  int master = -1;
  pid_t leader = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(leader, 0);
  if (leader == 0) _exit(RunStopContinueSession());
  sigprocmask(SIG_UNBLOCK, &usr, nullptr);
  int status = 0;
  std::string out;
  bool typed = false;
  for (int i = 0; i < 200; ++i) {
    char buf[256];
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<size_t>(n));
    }
    if (!typed && out.find("READY") != std::string::npos) {
      typed = write(master, "k", 1) == 1;
    }
    if (waitpid(leader, &status, WNOHANG) == leader) break;
  }
  if (!WIFEXITED(status)) kill(leader, SIGKILL);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(master);
}

}  // namespace
}  // namespace vdx
