// File counts past 16 bits: vdxrts /fn over 70,000 files says how many it
// found and ends with status 0 (a count that wrapped at 65,536 once said
// "no files found" and ended with status 1).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::RunProgram;
using test::ScratchDirectory;
using test::Vdxrts;

TEST(FileSetCountTest, SeventyThousandFilesAreCountedExactly) {
  constexpr int kFiles = 70000;
  ScratchDirectory dir;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = dir / ("f" + std::to_string(i) + ".txt");
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
  ProgramOptions options;
  options.directory = dir.path();
  const test::ProgramResult r = RunProgram(Vdxrts(), {"/nologo", "/fn", "*.txt"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  size_t lines = 0;
  for (char c : r.out) lines += c == '\n';
  // A blank line first, a name per file, the count line and a blank line.
  EXPECT_EQ(lines, static_cast<size_t>(kFiles) + 3);
  EXPECT_NE(r.out.find("\nfound 70000 file(s) for *.txt\n"), std::string::npos)
      << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
}

}  // namespace
}  // namespace vdx
