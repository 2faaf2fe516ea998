// vdxrts's command line as a user meets it: messages and their order around
// the logo, parameter files, perform options, listing mode and exit statuses.
// Runs the built program with standard output to a pipe (the stream back end).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/messages.h"
#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::RunProgram;
using test::ScratchDirectory;
using test::Vdxrts;

// The blank line of the start, then the logo as printed between the passes.
std::string Start() {
  // The first line feed is the blank line that /nologo runs print too, and the second comes before
  // the logo. A case whose messages stand between the two writes the first itself and continues
  // with Start().substr(1).
  std::string text = "\n\n";
  for (const char* const* line = LogoLines; *line != nullptr; ++line) {
    // Centres the line around column 35: 21 characters give 35 - 10 = 25 blanks. The size is cast
    // to int before the subtraction so that a long line gives a negative number (72 characters
    // give -1), not a huge unsigned one.
    int blanks = 35 - static_cast<int>(std::string_view(*line).size()) / 2;
    // A negative count would turn into a huge size_t and make the string constructor throw, hence
    // the 0. No line end is added here, so those between the logo's lines have to come from
    // LogoLines itself.
    text += std::string(blanks > 0 ? blanks : 0, ' ') + *line;
  }
  return text + "\n";
}

const std::string kNoProgram = "no search program defined\n";

// The usage lines that --help starts with.
const std::string kUsage =
    "usage: vdxrts { /f:program-file | /e:program | /fn } [options] input-files...\n"
    "       vdxrts { /f:program-file | /e:program } [options] -\n"
    "       vdxrts --help | --version\n";

// One run of vdxrts and what it must give. The output is compared whole, so an extra, missing or
// reordered message fails the case.
struct Case {
  const char* what;
  std::vector<std::string> args;
  std::string out;
  int status;
};

// Starts a new process for each case, so no option carries over from one to the next. The checks
// are EXPECT and not ASSERT: a failed case is named by its label and the remaining ones still run.
void RunCases(const std::vector<Case>& cases, const ProgramOptions& options = {}) {
  for (const Case& c : cases) {
    auto result = RunProgram(Vdxrts(), c.args, options);
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(result.status, c.status) << c.what;
  }
}

TEST(StartupCommandLine, MessagesAroundTheLogo) {
  RunCases({
      {"no arguments: the usage text follows", {}, Start() + kNoProgram + kUsage, 2},
      {"nologo", {"/nologo"}, "\n" + kNoProgram, 2},
      {"nologo by its first letters", {"/NOLOGOXYZ"}, "\n" + kNoProgram, 2},
      {"help and trace once, after the logo", {"/help", "/TRACE"},
       Start() + "invalid for runtime version: /help\n"
                 "invalid for runtime version: /trace\n" + kNoProgram, 2},
      {"hx, nolog and tr twice, around the logo", {"/hx", "/nolog", "/tr"},
       "\ninvalid option: /hx\ninvalid option: /nolog\ninvalid option: /tr\n" +
           Start().substr(1) +
           "invalid option: /hx\ninvalid option: /nolog\ninvalid option: /tr\n" + kNoProgram, 2},
      {"unknown letters", {"/nologo", "/q", "/", "/c", "/lx", "/x", "/fx"},
       "\ninvalid option: /q\ninvalid option: /\ninvalid option: /c\ninvalid option: /lx\n"
       "invalid option: /x\ninvalid option: /fx\n" + kNoProgram, 2},
      {"depth and backup limits", {"/nologo", "/s:100", "/s:-1", "/b:text", "/s:99", "/s:+0", "/b:bak"},
       "\ninvalid option: /s:100\ninvalid option: /s:-1\ninvalid option: /b:text\n" + kNoProgram, 2},
      {"match display values", {"/nologo", "/v:lines", "/V:BYTES", "/v", "/v:", "/v:line", "/vlines"},
       "\ninvalid option: /v\ninvalid option: /v:\ninvalid option: /v:line\ninvalid option: /vlines\n" +
           kNoProgram, 2},
      {"invalid perform options", {"/nologo", "/p:+co", "/P:-A:+EM", "/p", "/pxyz"},
       "\ninvalid option: /p:+co\ninvalid option: /p:-a:+em\n" + kNoProgram, 2},
      {"plain argument before a program", {"/nologo", "x.txt", "/f:x.vdx"},
       "\ninvalid for runtime version: x.txt\nmultiple search programs defined\n", 2},
      {"/fn after a plain argument is no error", {"/nologo", "x.txt", "/fn"},
       "\ninvalid for runtime version: x.txt\n", 2},
      {"second /fn makes later inputs errors", {"/nologo", "/fn", "/fn", "x.txt"},
       "\ninvalid option: x.txt\n", 2},
      {"/f after /fn", {"/nologo", "/fn", "/fx"}, "\nmultiple search programs defined\n", 2},
      {"program file not found", {"/nologo", "/f:Missing.vdx"}, "\nfile not found: Missing.vdx\n" + kNoProgram, 2},
      {"no remaining events", {"/nologo", "/fn", "/p:-aa"},
       "\nno remaining events to perform\n" + kUsage, 2},
      {"only log events without a log file", {"/nologo", "/fn", "/p:-a:+la"},
       "\nno remaining events to perform\n" + kUsage, 2},
  });
}

TEST(StartupCommandLine, OverlongMessagesAreCutButKeepTheirLineEnd) {
  // Longer than one message can hold, so both messages that quote the name have to be cut.
  const std::string name(3000, 'a');
  auto result = RunProgram(Vdxrts(), {"/nologo", name});
  EXPECT_EQ(result.status, 2);
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits at line feeds. After the loop, start lies just behind the last one, which equals the
  // output's size only if no unfinished line follows.
  for (size_t end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(result.out.substr(start, end - start));
  }
  EXPECT_EQ(start, result.out.size());  // every line ended
  // An ASSERT, because the checks below index lines[0] to lines[2].
  ASSERT_EQ(lines.size(), 3u) << result.out.substr(0, 200);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1].rfind("invalid for runtime version: aaa", 0), 0u);
  EXPECT_EQ(lines[2].rfind("invalid filename: aaa", 0), 0u);
  // The split removed the line end, so 1 is added back: 1998 characters and the line feed make
  // 1999. The 29 characters of "invalid for runtime version: " thus leave room for 1969 letters of
  // the name.
  EXPECT_EQ(lines[1].size() + 1, 1999u);  // one formatted message holds 1999 characters
  EXPECT_EQ(lines[2].size() + 1, 1999u);
}

TEST(StartupCommandLine, ParameterFiles) {
  ScratchDirectory dir;
  dir.Write("nologo.txt", "/NoLogo\r\n");
  dir.Write("empty.txt", "");
  // One byte over the largest size accepted; max.txt below is exactly at it.
  dir.Write("big.txt", std::string(8193, ' '));
  dir.Write("nested.txt", "/nologo /c:nologo.txt");
  dir.Write("quoted.txt", "/nologo /fn \"/bad option\" `/p:+co`");
  // "/nologo" has 7 characters, so 8185 line feeds fill the file up to 8192 bytes. They only
  // separate arguments and add none.
  dir.Write("max.txt", "/nologo" + std::string(8192 - 7, '\n'));
  ProgramOptions in_dir;
  // The cases name the files without a path, so the runs have to start in this directory.
  in_dir.directory = dir.path();
  RunCases({
      {"nologo in a parameter file", {"/c:nologo.txt"}, "\n" + kNoProgram, 2},
      {"parameter file of 8192 bytes", {"/c:max.txt"}, "\n" + kNoProgram, 2},
      {"empty parameter file", {"/nologo", "/c:empty.txt"},
       "\ninvalid file size: empty.txt\n" + kNoProgram, 2},
      {"parameter file of 8193 bytes", {"/nologo", "/c:big.txt"},
       "\ninvalid file size: big.txt\n" + kNoProgram, 2},
      {"nested parameter file", {"/c:nested.txt"},
       "\nnested parameter files not allowed: /c:nologo.txt\n" + kNoProgram, 2},
      {"missing parameter file", {"/nologo", "/C:Nothing.txt"}, "\nfile not found: Nothing.txt\n" + kNoProgram, 2},
      {"quoted arguments", {"/c:quoted.txt"},
       "\ninvalid option: /bad option\ninvalid option: /p:+co\n", 2},
      {"parameter files may repeat", {"/c:nologo.txt", "/c:nologo.txt"}, "\n" + kNoProgram, 2},
  }, in_dir);
}

TEST(StartupCommandLine, UnreadableParameterFileEndsTheRunAtOnce) {
  ScratchDirectory dir;
  std::string file = dir.Write("locked.txt", "/fn");
  ::chmod(file.c_str(), 0);
  ProgramOptions options;
  // Permission bits do not stop root, so under root the locked file would be read and the expected
  // message would not appear.
  if (::geteuid() == 0) {
    // Root reads every file: run as nobody, who can enter the directory only.
    ::chmod(dir.path().c_str(), 0755);
    options.user = 65534;
  }
  // The /q would give "invalid option: /q" if the arguments after the file were still handled.
  auto result = RunProgram(Vdxrts(), {"/nologo", "/c:" + file, "/q"}, options);
  // Pass 1 skips the file silently; pass 2 reports it and stops before /q.
  EXPECT_EQ(result.out, "\naccess error on file: " + file + "\n");
  EXPECT_EQ(result.status, 2);
}

TEST(StartupCommandLine, ListingMode) {
  ScratchDirectory dir;
  dir.Write("a.txt", "x");
  // The capital tests the order: the listing gives a.txt before B.txt, where a plain byte
  // comparison would put B first.
  dir.Write("B.txt", "x");
  dir.Write("c.dat", "x");
  // Matches *.txt but must stay out of that case's list and its count of 2; the case with /a finds
  // it.
  dir.Write(".hidden.txt", "x");
  ProgramOptions in_dir;
  in_dir.directory = dir.path();
  // The status is 0 as soon as one specification finds a file, even if a later one finds none, and
  // 1 if nothing is found or nothing was asked for. Switching off the names or the statistics
  // changes the text but not the status.
  RunCases({
      {"names and count", {"/nologo", "/fn", "*.txt"},
       "\na.txt\nB.txt\nfound 2 file(s) for *.txt\n\n", 0},
      {"nothing found", {"/nologo", "/fn", "*.none"}, "\nno files found for *.none\n\n", 1},
      {"no input specification", {"/nologo", "/fn"}, "\n", 1},
      {"statistics not shown, status still 1", {"/nologo", "/fn", "/p:-ss", "*.none"}, "\n", 1},
      {"statistics not shown after a hit", {"/nologo", "/fn", "/p:-ss", "*.dat"}, "\nc.dat\n", 0},
      {"names not shown", {"/nologo", "/fn", "/p:-sm", "*.dat"}, "\nfound 1 file(s) for *.dat\n\n", 0},
      {"hidden files with /a", {"/nologo", "/fn", "/a", ".h*"}, "\n.hidden.txt\nfound 1 file(s) for .h*\n\n", 0},
      {"user's drive kept", {"/nologo", "/fn", "c:*.dat"}, "\nc:c.dat\nfound 1 file(s) for c:*.dat\n\n", 0},
      {"several specifications", {"/nologo", "/fn", "*.dat", "*.none"},
       "\nc.dat\nfound 1 file(s) for *.dat\n\nno files found for *.none\n\n", 0},
      {"absolute path is a plain argument", {"/nologo", "/fn", dir / "*.dat"},
       "\n" + dir / "c.dat" + "\nfound 1 file(s) for " + dir / "*.dat" + "\n\n", 0},
      {"//x is a plain argument", {"/nologo", "/fn", "//nonexistent-dir/x"},
       "\nno files found for //nonexistent-dir/x\n\n", 1},
  }, in_dir);
}

TEST(StartupCommandLine, LogFileMirrorsTheStatistics) {
  ScratchDirectory dir;
  dir.Write("a.txt", "x");
  ProgramOptions in_dir;
  in_dir.directory = dir.path();
  // The option letter is given as a capital here and in lower case below; the file name must keep
  // its case, as the read of Run.Log shows.
  auto result = RunProgram(Vdxrts(), {"/nologo", "/fn", "/L:Run.Log", "*.txt"}, in_dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "\na.txt\nfound 1 file(s) for *.txt\n\n");
  // The log holds the names and the count line, but not the blank line that opens the screen
  // output.
  EXPECT_EQ(ScratchDirectory::Read(dir / "Run.Log"), "a.txt\nfound 1 file(s) for *.txt\n\n");

  // The directory of the log does not exist, so the run ends with status 2 and the system's
  // reason, not with the 1 of a listing without input files.
  result = RunProgram(Vdxrts(), {"/nologo", "/fn", "/l:" + dir / "no/such/dir/x.log"});
  EXPECT_EQ(result.out, "\naccess error on file: " + dir / "no/such/dir/x.log" +
                            "\n  No such file or directory\n");
  EXPECT_EQ(result.status, 2);
}

TEST(StartupCommandLine, ListingInterruptNeverFiresFromAPipe) {
  // Keys on a pipe are never "waiting", so scripted input cannot stop a listing.
  ScratchDirectory dir;
  for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt"}) dir.Write(name, "x");
  ProgramOptions options;
  options.directory = dir.path();
  // Unread keys for the whole listing: all four names and the count line must still come out, with
  // status 0.
  options.input = "qqqq";
  auto result = RunProgram(Vdxrts(), {"/nologo", "/fn", "*.txt"}, options);
  EXPECT_EQ(result.out, "\n1.txt\n2.txt\n3.txt\n4.txt\nfound 4 file(s) for *.txt\n\n");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace vdx
