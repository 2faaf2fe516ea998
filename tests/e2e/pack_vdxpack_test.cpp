// vdxpack as a user runs it: packing a source, printing it back with -d,
// and its refusals (missing or unreadable files, a source too long for a
// program file, compile errors, bad arguments) with status 2 and no file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::RunProgram;
using test::ScratchDirectory;
using test::Vdxpack;

class VdxpackTest : public ::testing::Test {
 protected:
  test::ProgramResult Pack(const std::vector<std::string>& args) { return RunProgram(Vdxpack(), args); }
  ScratchDirectory dir_;
};

TEST_F(VdxpackTest, PacksAndPrintsTheSourceBack) {
  const std::string source = "'colour' word = 'color';\r\n// trailing blanks and CR kept   \r\n";
  std::string src = dir_.Write("Colour.vdx", source);
  auto packed = Pack({src, "-o", dir_ / "Colour.vdp"});
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  EXPECT_EQ(packed.err, "");
  std::string image = ScratchDirectory::Read(dir_ / "Colour.vdp");
  EXPECT_EQ(image.size(), source.size() + 20);
  EXPECT_EQ(image.find("colour"), std::string::npos);  // scrambled
  auto shown = Pack({"-d", dir_ / "Colour.vdp"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, source);
  // -o may come first; an existing program file is replaced.
  dir_.Write("other.vdx", "'x';");
  ASSERT_EQ(Pack({"-o", dir_ / "Colour.vdp", dir_ / "other.vdx"}).status, 0);
  EXPECT_EQ(Pack({"-d", dir_ / "Colour.vdp"}).out, "'x';");
}

// The output name is never replaced by a new file when it is a link (the
// target is written) or not a regular file (a FIFO is written into).
TEST_F(VdxpackTest, OutputThroughALinkOrIntoAFifo) {
  std::string src = dir_.Write("p.vdx", "'x';");
  dir_.Write("target.vdp", "old");
  ASSERT_EQ(::symlink((dir_ / "target.vdp").c_str(), (dir_ / "link.vdp").c_str()), 0);
  ASSERT_EQ(Pack({src, "-o", dir_ / "link.vdp"}).status, 0);
  struct stat link_status {};
  ASSERT_EQ(::lstat((dir_ / "link.vdp").c_str(), &link_status), 0);
  EXPECT_TRUE(S_ISLNK(link_status.st_mode));
  EXPECT_EQ(Pack({"-d", dir_ / "target.vdp"}).out, "'x';");

  std::string fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  pid_t reader = ::fork();
  if (reader == 0) {
    std::string command = "cat '" + fifo + "' > '" + (dir_ / "from-fifo.vdp") + "'";
    ::_exit(std::system(command.c_str()) == 0 ? 0 : 1);
  }
  EXPECT_EQ(Pack({src, "-o", fifo}).status, 0);
  // Releases a reader still waiting for a writer, so a failure cannot hang.
  int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (release >= 0) ::close(release);
  int reader_status = 0;
  ::waitpid(reader, &reader_status, 0);
  struct stat fifo_status {};
  ASSERT_EQ(::lstat(fifo.c_str(), &fifo_status), 0);
  EXPECT_TRUE(S_ISFIFO(fifo_status.st_mode));
  EXPECT_EQ(Pack({"-d", dir_ / "from-fifo.vdp"}).out, "'x';");
}

TEST_F(VdxpackTest, LargestSourceFitsAProgramFileOfVdxrts) {
  std::string source = "'x';" + std::string(8172 - 4, ' ');
  auto packed = Pack({dir_.Write("max.vdx", source), "-o", dir_ / "max.vdp"});
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "max.vdp").size(), 8192u);

  auto too_long = Pack({dir_.Write("big.vdx", source + " "), "-o", dir_ / "big.vdp"});
  EXPECT_EQ(too_long.status, 2);
  EXPECT_EQ(too_long.err, "vdxpack: source longer than 8172 bytes: " + dir_ / "big.vdx" + "\n");
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "big.vdp"));
}

TEST_F(VdxpackTest, Refusals) {
  std::string good = dir_.Write("good.vdx", "'x';");
  std::string broken = dir_.Write("broken.vdp", "not a program file at all");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  };
  const std::string usage =
      "usage: vdxpack SOURCE -o PROGRAM   compile SOURCE and write the program file\n"
      "       vdxpack -d PROGRAM          print the source text of a program file\n";
  const Case cases[] = {
      {"no arguments", {}, usage},
      {"no output", {good}, usage},
      {"two sources", {good, good, "-o", dir_ / "x.vdp"}, usage},
      {"unknown flag", {"-x", good}, usage},
      {"missing source", {dir_ / "none.vdx", "-o", dir_ / "x.vdp"},
       "vdxpack: file not found: " + dir_ / "none.vdx" + "\n"},
      {"source is a directory", {dir_.path(), "-o", dir_ / "x.vdp"},
       "vdxpack: access error on file: " + dir_.path() + "\n"},
      {"output directory missing", {good, "-o", dir_ / "no/x.vdp"},
       "vdxpack: access error on file: " + dir_ / "no/x.vdp" + "\n"},
      {"output over its source", {good, "-o", good},
       "vdxpack: the program file would overwrite its source: " + good + "\n"},
      {"-d of a missing file", {"-d", dir_ / "none.vdp"}, "vdxpack: file not found: " + dir_ / "none.vdp" + "\n"},
      {"-d of a broken file", {"-d", broken}, "vdxpack: invalid program file: " + broken + "\n"},
  };
  for (const Case& c : cases) {
    auto result = Pack(c.args);
    EXPECT_EQ(result.status, 2) << c.what;
    EXPECT_EQ(result.err, c.err) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
  }
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "x.vdp"));
  EXPECT_EQ(ScratchDirectory::Read(good), "'x';");
}

TEST_F(VdxpackTest, CompileErrorsAreListedAndNothingIsWritten) {
  std::string src = dir_.Write("bad.vdx", "'abc");
  auto result = Pack({src, "-o", dir_ / "bad.vdp"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.out.find("1 error(s) in search program\n"), std::string::npos) << result.out;
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "bad.vdp"));
}

TEST_F(VdxpackTest, CompilesTheUnquotedTextButPacksTheSource) {
  // vdxrts removes an outer pair of quotes before compiling; so does vdxpack.
  const std::string source = "\"'x';\"";  // without the quotes, a complete statement
  auto result = Pack({dir_.Write("q.vdx", source), "-o", dir_ / "q.vdp"});
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(Pack({"-d", dir_ / "q.vdp"}).out, source);
}

TEST_F(VdxpackTest, HelpIsNoError) {
  auto result = Pack({"--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("usage: vdxpack"), std::string::npos);
}

}  // namespace
}  // namespace vdx
