// The input "-": standard input edited as one text and written to standard
// output, the transcript on standard error, nothing asked and nothing left
// in the temporary directory; the same bytes when nothing matches; memory
// bounded for a large input (the child's peak from its resource usage).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::ProgramResult;
using test::RunProgram;
using test::ScratchDirectory;
using test::Vdxrts;

const std::string kProgram = "/e:'colour' = 'color';";

// The sanitizers' own memory (shadow, quarantine) is no measure of the
// program's: a sanitized build checks the output only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct FilterRun {
  int status = -1;
  long peak_kb = 0;  // the child's peak resident set
};

// vdxrts with standard input, output and error on files of dir; waits for
// it with wait4, whose resource usage is the child's own.
FilterRun RunFilter(const ScratchDirectory& dir, const std::vector<std::string>& args) {
  FilterRun run;
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open((dir / "in").c_str(), O_RDONLY);
    int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    std::string program = Vdxrts();
    std::vector<std::string> copies = args;
    std::vector<char*> argv = {program.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int wait_status = 0;
  struct rusage usage {};
  if (::wait4(pid, &wait_status, 0, &usage) != pid) return run;
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  run.peak_kb = usage.ru_maxrss;
  return run;
}

class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkdir((dir_ / "tmp").c_str(), 0700), 0); }
  FilterRun Filter(const std::string& input, const std::vector<std::string>& args) {
    dir_.Write("in", input);
    return RunFilter(dir_, args);
  }
  std::string Out() const { return ScratchDirectory::Read(dir_ / "out"); }
  std::string Err() const { return ScratchDirectory::Read(dir_ / "err"); }
  std::vector<std::string> Temporary() const { return ScratchDirectory::List(dir_ / "tmp"); }
  ScratchDirectory dir_;
};

TEST_F(FilterTest, StandardInputToStandardOutput) {
  ProgramResult r = RunProgram(
      "/bin/sh", {"-c", "printf 'a colour\\n' | \"$0\" /e:\"'colour' = 'color';\" -", Vdxrts()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a color\n");
  // The transcript, on standard error, names the text "-".
  EXPECT_NE(r.err.find("file: -, line: 1, offset: 0x2 = 2\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("found 1 file(s) for -\n"), std::string::npos) << r.err;
}

// Confirmations are off whatever /p: says, and no backup or swap file is
// left anywhere.
TEST_F(FilterTest, NothingIsAskedAndNothingLeft) {
  FilterRun run = Filter("colour\ncolours\n", {"/nologo", "/p:+ca", kProgram, "-"});
  EXPECT_EQ(run.status, 0) << Err();
  EXPECT_EQ(Out(), "color\ncolors\n");
  EXPECT_EQ(Err().find("?"), std::string::npos) << Err();
  EXPECT_TRUE(Temporary().empty());
  EXPECT_EQ(ScratchDirectory::List(dir_.path()),
            (std::vector<std::string>{"err", "in", "out", "tmp"}));
}

TEST_F(FilterTest, NoMatchGivesTheSameBytes) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>(i * 7 % 256));
  for (const std::string& input : {std::string("no match here\r\nnor here"), binary, std::string()}) {
    FilterRun run = Filter(input, {"/nologo", "/p:b", kProgram, "-"});
    EXPECT_EQ(run.status, 0) << Err();
    EXPECT_TRUE(Out() == input) << input.size();
    EXPECT_TRUE(Temporary().empty());
  }
}

TEST_F(FilterTest, StandardStreamsServeOnce) {
  dir_.Write("p.vdx", "'colour' = 'color';");
  dir_.Write("a.txt", "colour");
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const Case cases[] = {
      {{"/nologo", kProgram, "-", dir_ / "a.txt"},
       "the input - is the only input specification of its run: " + dir_ / "a.txt"},
      {{"/nologo", kProgram, dir_ / "a.txt", "-"},
       "the input - is the only input specification of its run: " + dir_ / "a.txt"},
      {{"/nologo", kProgram, "-", "-"}, "the input - is the only input specification of its run: -"},
      {{"/nologo", "/fn", "-"}, "the input - needs a search program, not /fn"},
      {{"/nologo", "/f:-", "-"}, "standard input or output cannot serve twice: - with /f:-"},
      {{"/nologo", kProgram, "/u:-", "-"}, "standard input or output cannot serve twice: - with /u:-"},
      {{"/nologo", kProgram, "/u:out.patch", "-"}, "the input - cannot be previewed: /u:out.patch"},
  };
  for (const Case& c : cases) {
    FilterRun run = Filter("'colour' = 'color';", c.args);
    EXPECT_EQ(run.status, 2) << c.said;
    EXPECT_NE(Err().find(c.said + "\n"), std::string::npos) << Err();
    EXPECT_EQ(Out(), "") << c.said;
    EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), "colour");
  }
}

// 100 MB through the filter: the text is edited in the spool file, so the
// process stays as small as for a file of that size.
TEST_F(FilterTest, LargeInputKeepsMemoryBounded) {
  const std::string line = "a colour line of some length, to be edited once\n";
  const std::string edited = "a color line of some length, to be edited once\n";
  const size_t lines = 100'000'000 / line.size() + 1;
  {
    std::string input;
    input.reserve(lines * line.size());
    for (size_t i = 0; i < lines; ++i) input += line;
    dir_.Write("in", input);
  }  // gone before the fork, whose child would count it in its peak
  FilterRun run = RunFilter(dir_, {"/nologo", "/p:b", kProgram, "-"});
  EXPECT_EQ(run.status, 0) << Err();
  if (!kSanitized) {
    EXPECT_LT(run.peak_kb, 32 * 1024);
  }
  std::string expected;
  expected.reserve(lines * edited.size());
  for (size_t i = 0; i < lines; ++i) expected += edited;
  EXPECT_TRUE(Out() == expected) << Out().size() << " bytes out of " << expected.size();
  EXPECT_TRUE(Temporary().empty());
}

}  // namespace
}  // namespace vdx
