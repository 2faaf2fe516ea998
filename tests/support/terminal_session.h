// vdxrts run on a real pseudo-terminal, the test playing the terminal:
// its output is kept raw and fed to a TerminalEmulator, cursor-position
// reports are answered from the emulator, keys are typed one at a time
// and the window can be resized (the program gets SIGWINCH).
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/terminal_emulator.h"

namespace vdx::test {

class TerminalSession {
 public:
  // Starts vdxrts in directory on a new columns x rows pseudo-terminal.
  TerminalSession(const std::string& directory, const std::vector<std::string>& args,
                  int columns = 80, int rows = 25)
      : term(columns, rows) {
    const std::string program = Vdxrts();
    struct winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    if (child_ == 0) {
      if (chdir(directory.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm", 1);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~TerminalSession() {
    if (child_ > 0 && !exited_) {
      kill(child_, SIGKILL);
      waitpid(child_, &status_, 0);
    }
    if (master_ >= 0) close(master_);
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool started() const { return child_ > 0; }

  // Reads what arrives within wait_ms, answers cursor-position reports.
  // False once the program has exited.
  bool Pump(int wait_ms = 20) {
    struct pollfd p = {master_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) > 0) {
      char buffer[8192];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) Take(std::string(buffer, static_cast<size_t>(n)));
    }
    if (!exited_ && waitpid(child_, &status_, WNOHANG) == child_) exited_ = true;
    return !exited_;
  }

  // Pumps until text has appeared in the output after position from, or
  // the program ends, or seconds pass. Returns where it starts, or npos.
  size_t WaitFor(const std::string& text, size_t from = 0, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      const size_t at = out.find(text, from);
      if (at != std::string::npos) return at;
      if (!Pump() || std::chrono::steady_clock::now() > deadline) return out.find(text, from);
    }
  }

  void Type(const std::string& keys) {
    (void)!write(master_, keys.data(), keys.size());
  }

  // The window changes size: the kernel sends SIGWINCH to the program.
  void Resize(int columns, int rows) {
    struct winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
    term.Resize(columns, rows);
  }

  // Waits for the end of the run and reads what is left; the exit status,
  // or -1 when it did not end in time (it is killed then).
  int Finish(int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (Pump(50) && std::chrono::steady_clock::now() < deadline) {
    }
    if (!exited_) return -1;
    for (;;) {
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) break;
      char buffer[8192];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      Take(std::string(buffer, static_cast<size_t>(n)));
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  std::string out;  // everything written, cursor-position requests removed
  TerminalEmulator term;

 private:
  void Take(const std::string& bytes) {
    pending_ += bytes;
    // A request may arrive cut in two: keep a trailing escape for later.
    size_t keep = pending_.rfind('\x1b');
    if (keep != std::string::npos && pending_.size() - keep < 4 &&
        std::string("\x1b[6n").compare(0, pending_.size() - keep, pending_, keep) == 0) {
    } else {
      keep = pending_.size();
    }
    std::string ready = pending_.substr(0, keep);
    pending_.erase(0, keep);
    for (size_t at = ready.find("\x1b[6n"); at != std::string::npos; at = ready.find("\x1b[6n")) {
      term.Feed(ready.substr(0, at));
      out += ready.substr(0, at);
      ready.erase(0, at + 4);
      const std::string report = "\x1b[" + std::to_string(term.row() + 1) + ";" +
                                 std::to_string(term.column() + 1) + "R";
      Type(report);
    }
    term.Feed(ready);
    out += ready;
  }

  int master_ = -1;
  pid_t child_ = -1;
  int status_ = 0;
  bool exited_ = false;
  std::string pending_;
};

}  // namespace vdx::test
