// End-to-end fixture for the dialogs: a scratch directory with a packed
// search program, and a run of the built vdxrts there with keys on
// standard input, its transcript, exit status, log and files on disk.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx::test {

// The text most dialog tests edit, and the replace prompt as the transcript shows it.
inline constexpr char kDialogText[] = "one two three two one\n";
inline constexpr char kReplacePrompt[] =
    "okay? (yes / no / all / done / cancel / view .. / perform options .. / quit) ";

// How often part occurs in text (overlapping occurrences count).
inline size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class DialogRunTest : public ::testing::Test {
 protected:
  // Packs source into p.vdx in the scratch directory.
  void Pack(const std::string& source) {
    dir_.Write("p.src", source);
    ProgramOptions options;
    options.directory = dir_.path();
    const ProgramResult packed = RunProgram(Vdxpack(), {"p.src", "-o", "p.vdx"}, options);
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  }

  // Runs vdxrts /nologo /f:p.vdx with args in the scratch directory.
  ProgramResult Run(const std::vector<std::string>& args, const std::string& keys) {
    std::vector<std::string> all = {"/nologo", "/f:p.vdx"};
    all.insert(all.end(), args.begin(), args.end());
    ProgramOptions options;
    options.directory = dir_.path();
    options.input = keys;
    return RunProgram(Vdxrts(), all, options);
  }

  std::string Write(const std::string& name, const std::string& text) {
    return dir_.Write(name, text);
  }
  std::string Read(const std::string& name) const {
    return ScratchDirectory::Read(dir_ / name);
  }
  bool Exists(const std::string& name) const {
    return ScratchDirectory::Exists(dir_ / name);
  }

  ScratchDirectory dir_;
};

}  // namespace vdx::test
