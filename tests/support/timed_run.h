// Test helper: runs a built program like program_run.h does, but under
// timeout(1) when the host has it, so that a program that never ends fails
// its test with status 124 instead of hanging the test run.
#pragma once

#include <string>
#include <vector>

#include <unistd.h>

#include "support/program_run.h"

namespace vdx::test {

inline ProgramResult RunTimed(const std::string& program, std::vector<std::string> args,
                              const ProgramOptions& options, int seconds = 30) {
  const char* timeout = "/usr/bin/timeout";
  if (::access(timeout, X_OK) != 0) return RunProgram(program, args, options);
  args.insert(args.begin(), {std::to_string(seconds), program});
  return RunProgram(timeout, args, options);
}

}  // namespace vdx::test
