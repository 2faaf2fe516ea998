// Programs as a user gives them without a pack step: a source at /f: (also
// from a pipe, a process substitution or standard input), a program text
// with /e:, defaults from VDXRTS_OPTIONS; and the messages a script reads:
// errors in batch mode on standard error, the hint for "-p:b", a run-time
// error naming where it happened, specifications as typed, names quoted
// or NUL-ended by /fn.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/program_image.h"
#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::ProgramResult;
using test::RunProgram;
using test::ScratchDirectory;
using test::Vdxpack;
using test::Vdxrts;

class OneLinersTest : public ::testing::Test {
 protected:
  ProgramOptions InDir() const {
    ProgramOptions options;
    options.directory = dir_.path();
    return options;
  }
  ProgramResult Run(const std::vector<std::string>& args, ProgramOptions options) const {
    options.directory = dir_.path();
    return RunProgram(Vdxrts(), args, options);
  }
  ProgramResult Run(const std::vector<std::string>& args) const { return Run(args, {}); }
  // A bash command line in the scratch directory; $V is vdxrts. The time
  // limit only guards the test against a run that would wait for ever.
  ProgramResult Shell(const std::string& command) const {
    return RunProgram("/bin/bash", {"-c", "V=\"$0\"; " + command, Vdxrts()}, InDir());
  }
  std::string Read(const std::string& name) const { return ScratchDirectory::Read(dir_ / name); }
  ScratchDirectory dir_;
};

constexpr const char* kSource = "'colour' word = 'color';\n";

TEST_F(OneLinersTest, ProgramsFromEverySourceRun) {
  dir_.Write("p.vdx", kSource);
  ASSERT_EQ(RunProgram(Vdxpack(), {dir_ / "p.vdx", "-o", dir_ / "p.vdp"}).status, 0);
  struct Case {
    const char* what;
    std::string command;
  };
  const Case cases[] = {
      {"a source file", "$V /nologo /p:b /f:p.vdx a.txt"},
      {"a packed file", "$V /nologo /p:b /f:p.vdp a.txt"},
      {"a source from a pipe", "cat p.vdx | $V /nologo /f:- a.txt"},
      {"a packed program from a pipe", "cat p.vdp | $V /nologo /f:- a.txt"},
      {"a process substitution", "$V /nologo /p:b /f:<(cat p.vdx) a.txt"},
      {"a packed process substitution", "$V /nologo /p:b /f:<(cat p.vdp) a.txt"},
      {"the text itself", "$V /nologo /p:b /e:\"'colour' word = 'color';\" a.txt"},
  };
  for (const Case& c : cases) {
    dir_.Write("a.txt", "a colour, colours\n");
    ProgramResult r = Shell(c.command);
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(Read("a.txt"), "a color, colours\n") << c.what;
  }
}

TEST_F(OneLinersTest, SourceWithErrorsIsListedAsVdxpackListsIt) {
  dir_.Write("bad.vdx", "'a' = 'b';\n'x' = ;\n");
  dir_.Write("a.txt", "a x\n");
  ProgramResult packed = RunProgram(Vdxpack(), {"--check", "bad.vdx"}, InDir());
  ASSERT_EQ(packed.status, 2);
  ProgramResult r = Run({"/nologo", "/f:bad.vdx", "/p:b", "a.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, packed.err);
  EXPECT_NE(r.err.find("bad.vdx:\nvariable or constant expected\nline 2 statement 2"), std::string::npos)
      << r.err;
  EXPECT_EQ(Read("a.txt"), "a x\n");
  EXPECT_EQ(ScratchDirectory::List(dir_.path()), (std::vector<std::string>{"a.txt", "bad.vdx"}));
}

TEST_F(OneLinersTest, NotAProgram) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string said;
  };
  const Case cases[] = {
      {"damaged.vdp", test::Scramble(test::PlainImage("'x';")).substr(0, 12),
       "invalid program file: /f:damaged.vdp\n"},
      {"binary.bin", std::string("\x01\x02\x00\x7f", 4), "invalid program file: /f:binary.bin\n"},
      {"empty.vdx", "", "invalid program file: /f:empty.vdx\n"},
      {"long.vdx", "'a';" + std::string(8169, ' '), "invalid file size: long.vdx\n"},
  };
  for (const Case& c : cases) {
    dir_.Write(c.name, c.bytes);
    ProgramResult r = Run({"/nologo", std::string("/f:") + c.name, "x.txt"});
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "\n" + c.said) << c.name;
  }
}

// A FIFO that no program holds open for writing is refused at once, for a
// program file and for a parameter file alike.
TEST_F(OneLinersTest, FifoWithoutAWriterIsRefused) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string option, said;
  };
  const Case cases[] = {
      {"/f:fifo", "invalid program file: /f:fifo\n"},
      {"/c:fifo", "invalid file size: fifo\n"},
  };
  for (const Case& c : cases) {
    ProgramResult r = Shell("timeout 10 $V /nologo " + c.option + " /fn a.txt");
    EXPECT_EQ(r.status, 2) << c.option << r.out;  // 124: it waited
    EXPECT_NE(r.out.find(c.said), std::string::npos) << c.option << r.out;
  }
}

// A parameter file from a pipe is read once and serves both passes.
TEST_F(OneLinersTest, ParameterFileFromAPipeServesBothPasses) {
  dir_.Write("a.txt", "a colour\n");
  ProgramResult r = Shell("$V /c:<(printf '%s' \"/nologo /p:b /e:\\\"'Colour' = 'color';\\\"\") a.txt");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("VELDRIX"), std::string::npos) << r.out;  // /nologo seen in pass 1
  EXPECT_EQ(Read("a.txt"), "a color\n");
}

TEST_F(OneLinersTest, ProgramTextKeepsItsCase) {
  dir_.Write("params.txt", "/nologo /P:B /E:\"'Grey' case_sensitive = 'Gray' ;\"\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/nologo", "/P:B", "/E:'Grey' case_sensitive = 'Gray';", "a.txt"},
        {"/c:params.txt", "a.txt"}}) {
    dir_.Write("a.txt", "grey Grey\n");
    ProgramResult r = Run(args);
    EXPECT_EQ(r.status, 0) << args[0] << r.out;
    EXPECT_EQ(Read("a.txt"), "grey Gray\n") << args[0];
  }
}

TEST_F(OneLinersTest, OneProgramDefinition) {
  dir_.Write("p.vdx", kSource);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/nologo", "/e:'a';", "/f:p.vdx", "a.txt"},
        {"/nologo", "/f:p.vdx", "/e:'a';", "a.txt"},
        {"/nologo", "/e:'a';", "/fn", "a.txt"},
        {"/nologo", "/fn", "/e:'a';", "a.txt"}}) {
    ProgramResult r = Run(args);
    EXPECT_EQ(r.status, 2) << args[1] << args[2];
    EXPECT_NE(r.out.find("multiple search programs defined\n"), std::string::npos) << args[1] << args[2];
  }
}

TEST_F(OneLinersTest, DefaultsFromTheEnvironment) {
  dir_.Write("a.txt", "x");
  ProgramOptions quiet;
  quiet.environment = {{"VDXRTS_OPTIONS", "/nologo"}};
  ProgramResult r = Run({"/fn", "a.txt"}, quiet);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\na.txt\nfound 1 file(s) for a.txt\n\n");
  ProgramOptions bad;
  bad.environment = {{"VDXRTS_OPTIONS", "/nologo \"/q x\""}};
  r = Run({"/fn", "a.txt"}, bad);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "\ninvalid option: /q x\n  /q x comes from VDXRTS_OPTIONS\n");
  // A parameter file named there is read as any other.
  dir_.Write("defaults.txt", "/nologo /p:-sm");
  ProgramOptions file;
  file.environment = {{"VDXRTS_OPTIONS", "/c:defaults.txt"}};
  r = Run({"/fn", "a.txt"}, file);
  EXPECT_EQ(r.out, "\nfound 1 file(s) for a.txt\n\n");
}

// In batch mode the screen shows nothing; what a script must know still
// reaches standard error.
TEST_F(OneLinersTest, BatchModeErrorsReachStandardError) {
  dir_.Write("p.vdx", kSource);
  ProgramResult r = Run({"/nologo", "/f:p.vdx", "missing.txt", "/p:b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vdxrts: no files found for missing.txt\n");
  // Through a terminal-less run whose standard output and error are one.
  r = Shell("$V /nologo /f:p.vdx missing.txt /p:b 2>&1");
  EXPECT_NE(r.out.find("vdxrts: no files found for missing.txt\n"), std::string::npos) << r.out;
}

TEST_F(OneLinersTest, ArgumentsThatLookLikeOptionsOfOtherTools) {
  dir_.Write("p.vdx", kSource);
  dir_.Write("a.txt", "colour\n");
  ProgramResult r = Run({"/nologo", "/f:p.vdx", "-p:b", "a.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vdxrts: invalid option: -p:b\nvdxrts: hint: options begin with /: /p:b\n");
  EXPECT_EQ(Read("a.txt"), "colour\n");
  // A file whose name begins with "-" is still named.
  dir_.Write("-a.txt", "colour\n");
  r = Run({"/nologo", "/f:p.vdx", "/p:b", "-a.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Read("-a.txt"), "color\n");
}

TEST_F(OneLinersTest, RunTimeErrorNamesFileAndLines) {
  dir_.Write("d.txt", "one\ntwo x\n");
  dir_.Write("div.vdx", "'x' :false next;\n(#a = 1 / 0);\nnext:;\n");
  ProgramResult r = Run({"/nologo", "/f:div.vdx", "/p:b", "d.txt"});
  EXPECT_EQ(r.err,
            "vdxrts: invalid operation\n"
            "vdxrts: file: d.txt, line: 2\n"
            "vdxrts: line 2 statement 2 near ....\n");
  EXPECT_EQ(r.status, 0);
  r = Run({"/nologo", "/f:div.vdx", "/p:-c", "d.txt"});
  EXPECT_NE(r.out.find("invalid operation\nfile: d.txt, line: 2\nline 2 statement 2 near ....\n(#a = 1 / 0)\n"),
            std::string::npos)
      << r.out;
}

// What the user typed, never the drive that the runtime adds; a file
// whose own name begins with a drive.
TEST_F(OneLinersTest, SpecificationsAsTyped) {
  dir_.Write("c:notes.txt", "colour\n");
  dir_.Write("p.vdx", kSource);
  ProgramResult r = Run({"/nologo", "/fn", "*.txt", "nothing*", "/l:run.log"});
  EXPECT_EQ(r.out, "\n./c:notes.txt\nfound 1 file(s) for *.txt\n\nno files found for nothing*\n\n");
  EXPECT_EQ(r.out.find("c:*"), std::string::npos);
  EXPECT_EQ(Read("run.log").find("for c:"), std::string::npos) << Read("run.log");
  for (const char* name : {"c:notes.txt", "*.txt"}) {
    dir_.Write("c:notes.txt", "colour\n");
    r = Run({"/nologo", "/f:p.vdx", "/p:b", name});
    EXPECT_EQ(r.status, 0) << name << r.out << r.err;
    EXPECT_EQ(r.err, "") << name;
    EXPECT_EQ(Read("c:notes.txt"), "color\n") << name;
  }
}

TEST_F(OneLinersTest, ListedNamesReadBack) {
  ASSERT_EQ(::mkdir((dir_ / "d").c_str(), 0700), 0);
  dir_.Write("d/line\nfeed.txt", "x");
  dir_.Write("d/blank ", "x");
  dir_.Write("d/plain.txt", "x");
  ProgramResult r = Run({"/nologo", "/fn", "d/*"});
  EXPECT_EQ(r.out, "\n\"d/blank \"\n\"d/line\\nfeed.txt\"\nd/plain.txt\nfound 3 file(s) for d/*\n\n");
  // Raw and NUL-ended on standard output, the transcript on standard error.
  r = Run({"/nologo", "/fn", "/0", "d/*"});
  EXPECT_EQ(r.out, std::string("d/blank \0d/line\nfeed.txt\0d/plain.txt\0", 37));
  EXPECT_EQ(r.err, "\nfound 3 file(s) for d/*\n\n");
  r = Shell("$V /nologo /fn /0 'd/*' 2>/dev/null | xargs -0 cat | wc -c");
  EXPECT_EQ(r.out, "3\n") << r.err;
}

}  // namespace
}  // namespace vdx
