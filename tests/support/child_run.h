// A whole vdxrts run inside a forked child of a test: the run-wide state
// put back as a fresh process has it, then RunVdxrts with the arguments.
// For the tests that set the host's fault seam or read the run's state
// afterwards, which a run of the built program cannot.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "console/run_state.h"
#include "host/process.h"
#include "language/compiled_program.h"
#include "language/message_queue.h"
#include "startup/command_line.h"
#include "startup/file_set.h"
#include "startup/run_sequence.h"
#include "text/slot_pool.h"
#include "text/window.h"

namespace vdx::test {

// args without the program name.
inline int RunVdxrtsInChild(std::vector<std::string> args) {
  ResetConsole();
  ResetRunState();
  ResetCommandLine();
  ResetFileSet();
  ResetMessageQueue();
  ResetWindows();
  ResetPools();
  ResetCleanupPaths();
  ResetCompiledProgram();
  args.insert(args.begin(), "vdxrts");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return RunVdxrts(static_cast<int>(args.size()), argv.data());
}

}  // namespace vdx::test
