// The fixture most end-to-end tests share: a scratch directory, a search
// program packed into it, and vdxrts run there with that program as a user
// runs it, killed after a while so that a run that hangs fails the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_directory.h"
#include "support/timed_run.h"

namespace vdx::test {

class PackedProgramTest : public ::testing::Test {
 protected:
  // Packs `source` into `name` in the scratch directory.
  void Pack(const std::string& source, const std::string& name = "p.vdx") {
    ProgramResult packed =
        RunProgram(Vdxpack(), {dir_.Write("p.src", source), "-o", dir_ / name});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  }

  // Runs vdxrts in the scratch directory: leading_args_, then args, with
  // keys on standard input.
  ProgramResult Run(std::vector<std::string> args, const std::string& keys = "") {
    args.insert(args.begin(), leading_args_.begin(), leading_args_.end());
    ProgramOptions options;
    options.directory = dir_.path();
    options.input = keys;
    return RunTimed(Vdxrts(), args, options, seconds_);
  }

  void MakeDirectory(const std::string& name, mode_t mode = 0755) {
    ASSERT_EQ(::mkdir((dir_ / name).c_str(), mode), 0) << name;
  }
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), (dir_ / name).c_str()), 0) << name;
  }
  std::string Read(const std::string& name) { return ScratchDirectory::Read(dir_ / name); }

  std::vector<std::string> leading_args_ = {"/nologo", "/f:p.vdx"};
  int seconds_ = 30;
  ScratchDirectory dir_;
};

}  // namespace vdx::test
