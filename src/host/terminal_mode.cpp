// Saving, changing and restoring the terminal mode, in a form the signal
// handler can use (plain static storage, tcsetattr and write). Called by
// the terminal keyboard and screen, by process (signals, shell commands).
#include "host/terminal_mode.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace vdx {

namespace {

// Plain static storage: the signal handler reads it.
struct TerminalState {
  struct termios saved;
  struct termios raw;
  int fd = -1;
  volatile sig_atomic_t saved_valid = 0;
  volatile sig_atomic_t raw_active = 0;
  volatile sig_atomic_t screen_fd = -1;
  volatile sig_atomic_t raw_before_stop = 0;
  bool exit_handler_installed = false;
};

TerminalState g_terminal;

// SGR reset, default cursor shape, cursor visible.
constexpr char kScreenReset[] = "\x1b[0m\x1b[0 q\x1b[?25h";

void WriteScreenReset() {
  int fd = g_terminal.screen_fd;
  if (fd < 0) return;
  ssize_t n = ::write(fd, kScreenReset, sizeof kScreenReset - 1);
  (void)n;
}

void RestoreAtExit() { RestoreTerminalMode(); }

void InstallExitHandler() {
  if (g_terminal.exit_handler_installed) return;
  g_terminal.exit_handler_installed = true;
  std::atexit(RestoreAtExit);
}

}  // namespace

bool EnterRawMode(int fd) {
  struct termios mode;
  if (::tcgetattr(fd, &mode) != 0) return false;
  g_terminal.saved = mode;
  g_terminal.fd = fd;
  g_terminal.saved_valid = 1;
  // No line editing, no echo: the console reads every key as it comes and
  // echoes what it accepts itself.
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // no line buffering
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);    // the console echoes
  mode.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);  // Ctrl-V is a key
  // ISIG stays on: Ctrl-C ends the run through the signal handler.
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL);   // Enter stays 13
  mode.c_iflag &= ~static_cast<tcflag_t>(INLCR);   // 10 stays 10
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNCR);   // keep 13
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON);    // Ctrl-S, Ctrl-Q are keys
  mode.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);  // all 8 bits of a key
  // Output processing stays as it was: the screen sends its own sequences.
  mode.c_cc[VMIN] = 1;   // a read waits for one byte
  mode.c_cc[VTIME] = 0;  // and no longer than that
  g_terminal.raw = mode;
  InstallExitHandler();
  if (::tcsetattr(fd, TCSAFLUSH, &mode) != 0) return false;
  g_terminal.raw_active = 1;
  return true;
}

void RestoreTerminalMode() {
  WriteScreenReset();
  if (g_terminal.saved_valid && g_terminal.raw_active) {
    ::tcsetattr(g_terminal.fd, TCSAFLUSH, &g_terminal.saved);
    g_terminal.raw_active = 0;
  }
}

void SuspendRawMode() {
  if (g_terminal.saved_valid && g_terminal.raw_active) {
    ::tcsetattr(g_terminal.fd, TCSADRAIN, &g_terminal.saved);
    g_terminal.raw_active = 0;
  }
}

void ResumeRawMode() {
  if (g_terminal.saved_valid && !g_terminal.raw_active) {
    if (::tcsetattr(g_terminal.fd, TCSADRAIN, &g_terminal.raw) == 0)
      g_terminal.raw_active = 1;
  }
}

namespace {
std::string g_kept_input;
}  // namespace

void PushBackTerminalInput(const char* bytes, int count) {
  if (count > 0) g_kept_input.append(bytes, static_cast<size_t>(count));
}

int TakeTerminalInput() {
  if (g_kept_input.empty()) return -1;
  int b = static_cast<unsigned char>(g_kept_input.front());
  g_kept_input.erase(0, 1);
  return b;
}

bool TerminalInputKept() { return !g_kept_input.empty(); }

bool RawModeActive() { return g_terminal.raw_active != 0; }

void RegisterTerminalScreen(int fd) {
  g_terminal.screen_fd = fd;
  InstallExitHandler();
}

void UnregisterTerminalScreen() {
  WriteScreenReset();
  g_terminal.screen_fd = -1;
}

void RestoreTerminalForSignal() {
  WriteScreenReset();
  if (g_terminal.screen_fd >= 0) {
    // The shell's prompt then starts on a line of its own.
    ssize_t n = ::write(g_terminal.screen_fd, "\r\n", 2);
    (void)n;
  }
  if (g_terminal.saved_valid && g_terminal.raw_active) {
    ::tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.saved);
    g_terminal.raw_active = 0;
  }
}

void SuspendTerminalForSignal() {
  WriteScreenReset();
  if (g_terminal.saved_valid && g_terminal.raw_active) {
    ::tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.saved);
    g_terminal.raw_active = 0;
    g_terminal.raw_before_stop = 1;
  }
}

void ResumeTerminalAfterSignal() {
  if (g_terminal.raw_before_stop) {
    g_terminal.raw_before_stop = 0;
    if (::tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.raw) == 0)
      g_terminal.raw_active = 1;
  }
}

}  // namespace vdx
