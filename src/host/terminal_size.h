// Watching the terminal's window size: a SIGWINCH handler that only sets
// a flag, and the question whether it was set. Used by the terminal
// screen, which reads the new size when the console asks for it.
#pragma once

namespace vdx {

// Installs the handler (once; system calls it interrupts are restarted).
void WatchTerminalSize();
// True once for every run of changes since the last call.
bool TakeTerminalResized();

}  // namespace vdx
