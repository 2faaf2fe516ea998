// The SIGWINCH flag. The handler is async-signal-safe: it stores to a
// sig_atomic_t and nothing else. Called by the terminal screen.
#include "host/terminal_size.h"

#include <signal.h>

#include <cstring>

namespace vdx {

namespace {

volatile sig_atomic_t g_resized = 0;
bool g_watching = false;

void HandleResize(int) { g_resized = 1; }

}  // namespace

void WatchTerminalSize() {
  if (g_watching) return;
  g_watching = true;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = HandleResize;
  action.sa_flags = SA_RESTART;  // a key read waits on through a resize
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGWINCH, &action, nullptr);
}

bool TakeTerminalResized() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

}  // namespace vdx
