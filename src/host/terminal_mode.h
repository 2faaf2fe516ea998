// The one owner of the terminal's modes: raw keyboard input (termios) and
// the screen state to put back (attributes, cursor shape). Restored by the
// owner's destructor, by an exit handler and by the signal handler, so
// every way out leaves the terminal as it was found. Used by the terminal
// keyboard and screen and by host/process.
#pragma once

#include <string>

namespace vdx {

// Puts fd in raw input mode, saving the mode to restore. Returns false
// when fd is not a terminal.
bool EnterRawMode(int fd);
// Puts back the saved mode (and the screen state); raw mode can be
// re-entered with ResumeRawMode.
void RestoreTerminalMode();
void SuspendRawMode();  // normal mode for a shell command
void ResumeRawMode();
bool RawModeActive();

// The terminal screen on fd wants its attributes and cursor shape reset
// on the way out.
void RegisterTerminalScreen(int fd);
void UnregisterTerminalScreen();

// Async-signal-safe: tcsetattr and write only.
void RestoreTerminalForSignal();
// Around a job-control stop: the normal mode while stopped, raw again
// when continued (async-signal-safe).
void SuspendTerminalForSignal();
void ResumeTerminalAfterSignal();

// Keys that arrived while the screen waited for a terminal report; the
// terminal keyboard delivers them first.
void PushBackTerminalInput(const char* bytes, int count);
int TakeTerminalInput();  // a byte, or -1 when none is kept
bool TerminalInputKept();

// RAII owner of raw mode on fd.
struct RawModeOwner {
  explicit RawModeOwner(int fd) : active(EnterRawMode(fd)) {}
  ~RawModeOwner() {
    if (active) RestoreTerminalMode();
  }
  RawModeOwner(const RawModeOwner&) = delete;
  RawModeOwner& operator=(const RawModeOwner&) = delete;
  bool active;
};

}  // namespace vdx
