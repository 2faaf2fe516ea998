// vdxpack as a user runs it: packing a source (beside it by default, to -o's
// name or to standard output), --check, printing it back with -d, help and
// version, and its refusals (missing or unreadable files, a source too long
// for a program file, compile errors listed on standard error under the
// source's name, bad arguments) with status 2 and no file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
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

// Every test has its own directory, and files are passed by full path because Pack leaves the
// working directory at its default.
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
  // A program file is 20 bytes longer than its source: the 61 bytes here, each CR and trailing
  // blank counted, give 81.
  EXPECT_EQ(image.size(), source.size() + 20);
  EXPECT_EQ(image.find("colour"), std::string::npos);  // scrambled
  auto shown = Pack({"-d", dir_ / "Colour.vdp"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, source);
  // -o may come first; an existing program file is replaced.
  dir_.Write("other.vdx", "'x';");
  // The new source has 4 bytes against the earlier 61, so any remainder of the old file would show
  // up when it is printed back.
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
  // lstat looks at the link itself; stat would follow it and report the regular file behind it.
  ASSERT_EQ(::lstat((dir_ / "link.vdp").c_str(), &link_status), 0);
  EXPECT_TRUE(S_ISLNK(link_status.st_mode));
  // Read through the target's own name, which proves that the bytes went through the link.
  EXPECT_EQ(Pack({"-d", dir_ / "target.vdp"}).out, "'x';");

  std::string fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until somebody opens it for reading, so the reader has to be
  // a separate process started before vdxpack.
  pid_t reader = ::fork();
  // The child leaves through _exit, so it neither returns into the test runner nor runs the
  // destructors of the fixture it shares with the parent.
  if (reader == 0) {
    std::string command = "cat '" + fifo + "' > '" + (dir_ / "from-fifo.vdp") + "'";
    ::_exit(std::system(command.c_str()) == 0 ? 0 : 1);
  }
  // EXPECT rather than ASSERT: on failure the test must still go on to release the reader and wait
  // for it.
  EXPECT_EQ(Pack({src, "-o", fifo}).status, 0);
  // Releases a reader still waiting for a writer, so a failure cannot hang.
  int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  // The non-blocking open fails when no reader is left, the normal case, and then there is nothing
  // to close. If cat is still waiting, this open and close give it an end of file.
  if (release >= 0) ::close(release);
  // Waiting for the child also makes sure that from-fifo.vdp is complete before it is read below.
  int reader_status = 0;
  ::waitpid(reader, &reader_status, 0);
  struct stat fifo_status {};
  ASSERT_EQ(::lstat(fifo.c_str(), &fifo_status), 0);
  EXPECT_TRUE(S_ISFIFO(fifo_status.st_mode));
  EXPECT_EQ(Pack({"-d", dir_ / "from-fifo.vdp"}).out, "'x';");
}

TEST_F(VdxpackTest, LargestSourceFitsAProgramFileOfVdxrts) {
  // The limit is 8192 bytes for the program file less the 20 that packing adds, which leaves 8172.
  // The statement takes 4 of them and blanks fill the other 8168, so the source still compiles.
  std::string source = "'x';" + std::string(8172 - 4, ' ');
  auto packed = Pack({dir_.Write("max.vdx", source), "-o", dir_ / "max.vdp"});
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "max.vdp").size(), 8192u);

  // One byte over the limit. The refusal must come before the output is created, as the last check
  // of this test shows.
  auto too_long = Pack({dir_.Write("big.vdx", source + " "), "-o", dir_ / "big.vdp"});
  EXPECT_EQ(too_long.status, 2);
  EXPECT_EQ(too_long.err, "vdxpack: source longer than 8172 bytes: " + dir_ / "big.vdx" + "\n");
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "big.vdp"));
}

// A table of command lines that must each end with status 2, nothing on standard output and
// exactly the given message.
TEST_F(VdxpackTest, Refusals) {
  std::string good = dir_.Write("good.vdx", "'x';");
  std::string broken = dir_.Write("broken.vdp", "not a program file at all");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;  // "usage": the help text
  };
  // Most rows name x.vdp as their output, directly or through the default name of x.vdx, so one
  // look after the loop covers them. broken.vdp given alone is refused because replacing its
  // suffix by .vdp leads back to the same file.
  const Case cases[] = {
      {"no arguments", {}, "usage"},
      {"two sources", {good, good, "-o", dir_ / "x.vdp"}, "usage"},
      {"unknown flag", {"-x", good}, "usage"},
      {"-o without a name", {good, "-o"}, "usage"},
      {"-o with an empty name", {good, "-o", ""}, "usage"},
      {"--check with -o", {"--check", good, "-o", dir_ / "x.vdp"}, "usage"},
      {"--check without a source", {"--check"}, "usage"},
      {"missing source", {dir_ / "none.vdx", "-o", dir_ / "x.vdp"},
       "vdxpack: file not found: " + dir_ / "none.vdx" + "\n"},
      {"missing source, default output", {dir_ / "x.vdx"}, "vdxpack: file not found: " + dir_ / "x.vdx" + "\n"},
      {"source is a directory", {dir_.path(), "-o", dir_ / "x.vdp"},
       "vdxpack: access error on file: " + dir_.path() + "\n"},
      {"output directory missing", {good, "-o", dir_ / "no/x.vdp"},
       "vdxpack: access error on file: " + dir_ / "no/x.vdp" + "\n"},
      {"output over its source", {good, "-o", good},
       "vdxpack: the program file would overwrite its source: " + good + "\n"},
      {"a program file as the source", {broken},
       "vdxpack: the program file would overwrite its source: " + broken + "\n"},
      {"-d of a missing file", {"-d", dir_ / "none.vdp"}, "vdxpack: file not found: " + dir_ / "none.vdp" + "\n"},
      {"-d of a broken file", {"-d", broken}, "vdxpack: invalid program file: " + broken + "\n"},
  };
  for (const Case& c : cases) {
    auto result = Pack(c.args);
    EXPECT_EQ(result.status, 2) << c.what;
    if (c.err == "usage") {
      // rfind with position 0 matches only at the start, so this is a prefix test and the rest of
      // the help text may change freely.
      EXPECT_EQ(result.err.rfind("usage: vdxpack SOURCE [-o PROGRAM]", 0), 0u) << c.what << result.err;
    } else {
      EXPECT_EQ(result.err, c.err) << c.what;
    }
    EXPECT_EQ(result.out, "") << c.what;
  }
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "x.vdp"));
  // The rows that would have written over their own input must have left it untouched.
  EXPECT_EQ(ScratchDirectory::Read(good), "'x';");
  EXPECT_EQ(ScratchDirectory::Read(broken), "not a program file at all");
}

TEST_F(VdxpackTest, CompileErrorsAreListedOnStandardErrorAndNothingIsWritten) {
  std::string src = dir_.Write("bad.vdx", "'abc");
  // The quote is never closed. The listing starts with the source's name as it was given on the
  // command line, here the full path.
  const std::string listing = src + ":\nsyntax error\nline 1 statement 1 near ....\n'abc\n\n1 error(s) in search program\n";
  // The same error through all four ways of output: a named file, the default name, --check and
  // standard output. Spelling out the type of the first list settles the element type for the
  // others.
  for (const std::vector<std::string>& args : {std::vector<std::string>{src, "-o", dir_ / "bad.vdp"},
                                               {src}, {"--check", src}, {src, "-o", "-"}}) {
    auto result = Pack(args);
    EXPECT_EQ(result.status, 2) << args.back();
    EXPECT_EQ(result.err, listing) << args.back();
    EXPECT_EQ(result.out, "") << args.back();
  }
  // bad.vdp is both the name given to -o and the default name for bad.vdx, so this covers both
  // runs.
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "bad.vdp"));
}

TEST_F(VdxpackTest, AProgramFileGivenAsSourceGetsAHint) {
  std::string src = dir_.Write("p.vdx", "'x';");
  ASSERT_EQ(Pack({src}).status, 0);
  // Uses --check because plain packing of p.vdp would stop earlier, at the refusal to overwrite
  // the source.
  auto result = Pack({"--check", dir_ / "p.vdp"});
  EXPECT_EQ(result.status, 2);
  const std::string hint = "vdxpack: " + dir_ / "p.vdp" + " is a program file already; vdxpack -d " + dir_ / "p.vdp" +
                           " prints its source\n";
  // Needed before the subtraction below: the sizes are unsigned, and a shorter text would wrap
  // around and make substr throw.
  ASSERT_GE(result.err.size(), hint.size()) << result.err;
  // Only the end of the output is compared; what is reported ahead of the hint is left open.
  EXPECT_EQ(result.err.substr(result.err.size() - hint.size()), hint) << result.err;
}

TEST_F(VdxpackTest, WithoutOutputNameThePackedFileGoesBesideTheSource) {
  ASSERT_EQ(::mkdir((dir_ / "progs").c_str(), 0700), 0);
  dir_.Write("progs/.hidden", "'h';");
  struct Case {
    std::string source;
    std::string program;
  };
  // Only the last suffix is replaced, so two.dots.src becomes two.dots.vdp. A name without a
  // suffix gets .vdp appended, and the leading dot of .hidden does not count as the start of a
  // suffix.
  const Case cases[] = {
      {dir_.Write("progs/colour.vdx", "'c';"), dir_ / "progs/colour.vdp"},
      {dir_.Write("progs/two.dots.src", "'t';"), dir_ / "progs/two.dots.vdp"},
      {dir_.Write("progs/plain", "'p';"), dir_ / "progs/plain.vdp"},
      {dir_ / "progs/.hidden", dir_ / "progs/.hidden.vdp"},
  };
  for (const Case& c : cases) {
    auto result = Pack({c.source});
    EXPECT_EQ(result.status, 0) << c.source << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Pack({"-d", c.program}).out, ScratchDirectory::Read(c.source)) << c.program;
  }
  // Relative to the working directory, as a user types it.
  test::ProgramOptions here;
  here.directory = dir_ / "progs";
  ASSERT_EQ(RunProgram(Vdxpack(), {"plain"}, here).status, 0);
  EXPECT_TRUE(ScratchDirectory::Exists(dir_ / "progs/plain.vdp"));
}

TEST_F(VdxpackTest, DashOutputWritesTheProgramFileToStandardOutput) {
  std::string src = dir_.Write("p.vdx", "'colour' word = 'color';\n");
  // The file written by name serves as the reference for the bytes expected on standard output.
  ASSERT_EQ(Pack({src, "-o", dir_ / "p.vdp"}).status, 0);
  // The dash must work before and after the source.
  for (const std::vector<std::string>& args : {std::vector<std::string>{src, "-o", "-"}, {"-o", "-", src}}) {
    auto result = Pack(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, ScratchDirectory::Read(dir_ / "p.vdp"));
  }
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "-"));
}

// Runs vdxpack with both output streams on a pseudo-terminal; what it wrote
// there and its exit status.
test::ProgramResult PackOnTerminal(const std::vector<std::string>& args) {
  test::ProgramResult result;
  // A named copy, because argv below points into this string and it must live until execv.
  const std::string program = Vdxpack();
  int master = -1;
  // The child gets the terminal's other end as standard input, output and error; the parent reads
  // everything from master, so both output streams end up mixed in result.out.
  pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    // execv wants pointers to non-const characters but does not change them, which is why casting
    // the const away is acceptable. The list must end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (child < 0) return result;
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    // Gives up after ten seconds without output, so a silent program cannot keep the read loop
    // waiting forever.
    if (::poll(&p, 1, 10000) <= 0) break;
    char buffer[4096];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has closed the terminal
    // The buffer is not null-terminated, so the length has to be passed along.
    result.out.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  // An exit status of 127 means that execv failed, and -1 that the program did not exit normally,
  // for instance because of a signal.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST_F(VdxpackTest, DashOutputIsRefusedOnATerminal) {
  std::string src = dir_.Write("p.vdx", "'x';");
  test::ProgramResult result = PackOnTerminal({src, "-o", "-"});
  EXPECT_EQ(result.status, 2);
  // The terminal turns the newline into CR LF on output. As both streams arrive here, the exact
  // match also proves that no byte of the program file was written.
  EXPECT_EQ(result.out, "vdxpack: a program file is not written to a terminal; redirect standard output\r\n");
}

TEST_F(VdxpackTest, CheckCompilesWithoutWriting) {
  std::string src = dir_.Write("ok.vdx", "'x' = 'y';");
  auto result = Pack({"--check", src});
  EXPECT_EQ(result.status, 0) << result.err;
  // Success is silent on both streams.
  EXPECT_EQ(result.out + result.err, "");
  EXPECT_EQ(Pack({src, "--check"}).status, 0);
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "ok.vdp"));
}

TEST_F(VdxpackTest, CompilesTheUnquotedTextButPacksTheSource) {
  // vdxrts removes an outer pair of quotes before compiling; so does vdxpack.
  const std::string source = "\"'x';\"";  // without the quotes, a complete statement
  auto result = Pack({dir_.Write("q.vdx", source), "-o", dir_ / "q.vdp"});
  ASSERT_EQ(result.status, 0) << result.out;
  // The outer quotes come back, so they were dropped for compiling only and the packed text is the
  // source as written.
  EXPECT_EQ(Pack({"-d", dir_ / "q.vdp"}).out, source);
}

TEST_F(VdxpackTest, HelpAndVersionGoToStandardOutput) {
  for (const char* flag : {"--help", "-h"}) {
    auto result = Pack({flag});
    EXPECT_EQ(result.status, 0) << flag;
    EXPECT_EQ(result.out.rfind("usage: vdxpack SOURCE [-o PROGRAM]", 0), 0u) << flag << result.out;
    EXPECT_NE(result.out.find("--check SOURCE"), std::string::npos);
    EXPECT_EQ(result.err, "");
  }
  auto version = Pack({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vdxpack (VELDRIX) 2.01\n");
  // Help wins over everything else on the line; nothing is written.
  std::string src = dir_.Write("p.vdx", "'x';");
  // Without --help this command line would pack p.vdx into p.vdp, which is why the absence of that
  // file is checked next.
  EXPECT_EQ(Pack({src, "--help"}).status, 0);
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "p.vdp"));
}

}  // namespace
}  // namespace vdx
