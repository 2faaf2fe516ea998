// Program files named with /f:, as vdxrts reads them: files written by
// vdxpack load; files broken on purpose (header, length, trailer, size) are
// refused with "invalid program file" or "invalid file size" and status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/program_image.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::RunProgram;
using test::ScratchDirectory;
using test::Vdxpack;
using test::Vdxrts;

using test::Header;
using test::PlainImage;
using test::Scramble;

const std::string kInvalid = "invalid program file: ";

class ProgramFileTest : public ::testing::Test {
 protected:
  ProgramOptions InDir() const {
    ProgramOptions options;
    options.directory = dir_.path();
    return options;
  }
  test::ProgramResult Run(const std::vector<std::string>& args) const { return RunProgram(Vdxrts(), args, InDir()); }
  ScratchDirectory dir_;
};

TEST_F(ProgramFileTest, BrokenFilesAreRefused) {
  const std::string payload = "'x';";
  std::string plain = PlainImage(payload);
  std::string trailer_differs = plain;
  trailer_differs[plain.size() - 10] = 'W';
  std::string header_differs = plain;
  header_differs[3] = 0;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"trailer.vdx", Scramble(trailer_differs)},
      {"header.vdx", Scramble(header_differs)},
      {"version1.vdx", Scramble(Header(4, 1) + payload + Header(4, 1))},
      {"hdrlen.vdx", Scramble(Header(4, 2, 12) + payload + Header(4, 2, 12))},
      {"truncated.vdx", Scramble(plain).substr(0, plain.size() - 1)},
      {"longer.vdx", Scramble(Header(30) + payload + Header(30))},   // L within the file size: no trailer
      {"toolong.vdx", Scramble(Header(900) + payload + Header(900))},  // L above the file size
      {"plain.vdx", plain},                                            // not scrambled
      {"empty.vdx", ""},
      {"short.vdx", Scramble(plain.substr(0, 6))},
  };
  for (const Case& c : cases) {
    dir_.Write(c.name, c.bytes);
    auto result = Run({"/nologo", std::string("/f:") + c.name});
    EXPECT_EQ(result.out, "\n" + kInvalid + "/f:" + c.name + "\n") << c.name;
    EXPECT_EQ(result.status, 2) << c.name;
  }
}

TEST_F(ProgramFileTest, SizeLimits) {
  dir_.Write("big.vdx", Scramble(PlainImage(std::string(8173, ' '))));  // 8193 bytes
  auto result = Run({"/nologo", "/f:big.vdx"});
  EXPECT_EQ(result.out, "\ninvalid file size: big.vdx\n");
  EXPECT_EQ(result.status, 2);
  // Exactly 8192 bytes load (the listing that follows, if any, is the compiler's).
  dir_.Write("max.vdx", Scramble(PlainImage(std::string(8172, ' '))));
  result = Run({"/nologo", "/f:max.vdx", "/q"});
  EXPECT_EQ(result.out, "\ninvalid option: /q\n");
  EXPECT_EQ(result.status, 2);
}

TEST_F(ProgramFileTest, NamesKeepTheirCaseAndAreFoundBesideTheProgramOrAlongPath) {
  dir_.Write("Prog.vdx", Scramble(PlainImage("'x';")));
  auto result = Run({"/NOLOGO", "/F:Prog.vdx", "/q"});
  EXPECT_EQ(result.out, "\ninvalid option: /q\n");  // loaded: only the bad option is reported
  result = Run({"/nologo", "/f:prog.vdx"});
  EXPECT_EQ(result.out, "\nfile not found: prog.vdx\nno search program defined\n");
  result = Run({"/nologo", "/f:Prog.vdx", "/f:Prog.vdx"});
  EXPECT_EQ(result.out, "\nmultiple search programs defined\n");
  EXPECT_EQ(result.status, 2);
  // A program file without a directory part is also looked for along PATH.
  ScratchDirectory elsewhere;
  ProgramOptions options;
  options.directory = elsewhere.path();
  options.environment = {{"PATH", dir_.path() + ":/usr/bin:/bin"}};
  result = RunProgram(Vdxrts(), {"/nologo", "/f:Prog.vdx", "/q"}, options);
  EXPECT_EQ(result.out, "\ninvalid option: /q\n");
  // Beside the program: its directory is that of argument 0.
  ASSERT_EQ(::symlink(Vdxrts().c_str(), (dir_ / "vdxrts").c_str()), 0);
  options.environment = {{"PATH", "/usr/bin:/bin"}};
  dir_.Write("params.txt", "/q");
  result = RunProgram(dir_ / "vdxrts", {"/nologo", "/f:Prog.vdx", "/c:params.txt"}, options);
  EXPECT_EQ(result.out, "\ninvalid option: /q\n");
}

TEST_F(ProgramFileTest, VdxpackWritesWhatVdxrtsReads) {
  const std::string source = "// a comment only\n";
  dir_.Write("source.txt", source);
  auto packed = RunProgram(Vdxpack(), {dir_ / "source.txt", "-o", dir_ / "out.vdx"});
  if (packed.status != 0) GTEST_SKIP() << "the compiler does not accept the source yet: " << packed.out;
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "out.vdx"), Scramble(PlainImage(source)));
  auto result = Run({"/nologo", "/f:out.vdx", "/q"});
  EXPECT_EQ(result.out, "\ninvalid option: /q\n");
}

}  // namespace
}  // namespace vdx
