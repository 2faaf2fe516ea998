// What `make install` puts on a machine: both programs, their man pages, the
// bash completion under both names (the script of completion/) and the
// documentation, which names the installed commands (never build/). The
// completion script is then driven as bash drives it: options, /p: and /a:
// letters, .vdp files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/help_options.h"
#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ProgramResult;
using test::RunProgram;
using test::ScratchDirectory;

// Tries the candidates in order and returns the first one this process may execute. An empty
// string means that none was found; the callers turn that into a skipped test, not a failure.
std::string Find(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// Each test gets its own fixture object and so its own prefix_: the install is run afresh for
// every test and never reaches the machine's real directories.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string cmake = Find({"/usr/bin/cmake", "/usr/local/bin/cmake"});
    if (cmake.empty()) GTEST_SKIP() << "cmake is not on this machine";
    // cmake --install only copies what the build tree already holds, so VDX_BINARY_DIR must have
    // been built before this runs. --prefix overrides the prefix the tree was configured with.
    ProgramResult installed =
        RunProgram(cmake, {"--install", VDX_BINARY_DIR, "--prefix", prefix_.path()});
    // A fatal failure here, like the skip above, keeps the test body from running against a
    // half-filled prefix.
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  }
  std::string Installed(const std::string& name) const { return prefix_ / name; }
  ScratchDirectory prefix_;
};

TEST_F(InstallTest, ProgramsPagesCompletionAndDocs) {
  for (const char* name : {"bin/vdxrts", "bin/vdxpack"}) {
    EXPECT_EQ(::access(Installed(name).c_str(), X_OK), 0) << name;
  }
  // Runs the installed copy, not the one in the build tree. The whole line is compared, so a
  // change of version has to be made here too.
  EXPECT_EQ(RunProgram(Installed("bin/vdxrts"), {"--version"}).out, "vdxrts (VELDRIX) 2.01\n");
  const std::string source = std::string(VDX_SOURCE_DIR);
  // Pairs of a name below the prefix and the source file it must equal. The completion script
  // appears twice because bash-completion looks a script up by the name of the command being
  // completed.
  std::vector<std::pair<std::string, std::string>> copies = {
      {"share/man/man1/vdxrts.1", source + "/man/vdxrts.1"},
      {"share/man/man1/vdxpack.1", source + "/man/vdxpack.1"},
      {"share/bash-completion/completions/vdxrts", source + "/completion/vdxrts.bash"},
      {"share/bash-completion/completions/vdxpack", source + "/completion/vdxrts.bash"},
      {"share/doc/veldrix/README.md", source + "/README.md"},
      {"share/doc/veldrix/examples/README.md", source + "/examples/README.md"},
  };
  // Every guide of docs/.
  for (const auto& entry : std::filesystem::directory_iterator(source + "/docs")) {
    // The iterator does not descend into subdirectories, and files with another suffix are not
    // required to be installed.
    if (entry.path().extension() != ".md") continue;
    copies.emplace_back("share/doc/veldrix/" + entry.path().filename().string(), entry.path().string());
  }
  // Six pairs are fixed above, so this demands at least three guides; an empty docs/ would
  // otherwise go unnoticed.
  ASSERT_GE(copies.size(), 9u);
  for (const auto& [name, original] : copies) {
    std::string text = ScratchDirectory::Read(Installed(name));
    // Two empty texts would compare equal below, so emptiness is ruled out first.
    EXPECT_FALSE(text.empty()) << name;
    EXPECT_EQ(text, ScratchDirectory::Read(original)) << name;
    // Plain substring search over every copied text, man pages and completion script included. The
    // copies equal their sources, so a hit is to be corrected in the source tree.
    for (const char* built : {"build/vdxrts", "build/vdxpack", "build-demo/vdx"}) {
      EXPECT_EQ(text.find(built), std::string::npos) << name << " names " << built;
    }
  }
}

TEST(CompletionTest, OffersOptionsLettersAndProgramFiles) {
  const std::string bash = Find({"/bin/bash", "/usr/bin/bash"});
  if (bash.empty()) GTEST_SKIP() << "bash is not on this machine";
  ScratchDirectory work;
  ASSERT_EQ(::mkdir((work / "progs").c_str(), 0700), 0);
  // The suffixes show which filter is at work: /f: offers a.vdp and b.vdx but not notes.txt, /u:
  // offers all of them, vdxpack offers b.vdx as a source and a.vdp after -d. progs/ must exist
  // before c.vdp is written into it.
  for (const char* name : {"a.vdp", "b.vdx", "notes.txt", "progs/c.vdp"}) work.Write(name, "");
  // complete FUNCTION LINE: the replies bash would offer with the cursor at
  // the end of LINE, each in <>.
  const std::string driver =
      "source \"$1\"\n"
      "COMP_WORDBREAKS=$' \\t\\n\"\\'><=;|&(:'\n"
      "complete_line() {\n"
      "  COMP_LINE=$2; COMP_POINT=${#2}; read -ra COMP_WORDS <<< \"$2\"\n"
      "  [[ $2 == *' ' ]] && COMP_WORDS+=('')\n"
      "  COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()\n"
      "  $1; printf '%s' \"$2 ->\"; printf ' <%s>' \"${COMPREPLY[@]}\"; echo\n"
      "}\n"
      "complete_line _vdxrts 'vdxrts /n'\n"
      "complete_line _vdxrts 'vdxrts /x'\n"
      "complete_line _vdxrts 'vdxrts --v'\n"
      "complete_line _vdxrts 'vdxrts /f:'\n"
      "complete_line _vdxrts 'vdxrts /f:progs/'\n"
      "complete_line _vdxrts 'vdxrts /p:-'\n"
      "complete_line _vdxrts 'vdxrts /p:-cm'\n"
      "complete_line _vdxrts 'vdxrts /p:-e'\n"
      "complete_line _vdxrts 'vdxrts /p:b:'\n"
      "complete_line _vdxrts 'vdxrts /a:!'\n"
      "complete_line _vdxrts 'vdxrts /v:'\n"
      "complete_line _vdxrts 'vdxrts /u:'\n"
      "complete_line _vdxrts 'vdxrts /u:n'\n"
      "complete_line _vdxrts 'vdxrts /f:a.vdp no'\n"
      "complete_line _vdxpack 'vdxpack '\n"
      "complete_line _vdxpack 'vdxpack -d '\n"
      "complete_line _vdxpack 'vdxpack --c'\n"
      "complete -p vdxrts vdxpack\n";
  // File names are completed relative to the working directory, so bash has to run inside the
  // scratch directory.
  test::ProgramOptions options;
  options.directory = work.path();
  // With -c, the word after the script text becomes $0 and the next one $1, which is the path that
  // the driver sources.
  ProgramResult result = RunProgram(
      bash, {"-c", driver, "driver", std::string(VDX_SOURCE_DIR) + "/completion/vdxrts.bash"}, options);
  EXPECT_EQ(result.err, "");
  // The order of the replies counts. A sole reply carries a blank inside the brackets, which ends
  // the word, as in "</nologo >"; where several remain there is none. Since ":" is among the word
  // breaks, bash replaces only what follows the last colon, so "/p:-cm" yields "-cmr" and not
  // "/p:-cmr".
  EXPECT_EQ(result.out,
            "vdxrts /n -> </nologo >\n"
            "vdxrts /x -> </x:> </xn>\n"
            "vdxrts --v -> <--version >\n"
            "vdxrts /f: -> <-> <a.vdp> <b.vdx> <progs/>\n"
            "vdxrts /f:progs/ -> <progs/c.vdp >\n"
            "vdxrts /p:- -> <-c> <-s> <-d> <-l> <-e> <-a> <-b>\n"
            "vdxrts /p:-cm -> <-cmr> <-cms> <-cmw> <-cma> <-cm:>\n"
            "vdxrts /p:-e -> <-er> <-ew> <-ea> <-e:>\n"
            "vdxrts /p:b: -> <+> <-> <c> <s> <d> <l> <e> <a> <b>\n"
            "vdxrts /a:! -> <!+> <!-> <!!> <!a> <!h> <!n> <!r> <!s> <!b>\n"
            "vdxrts /v: -> <lines> <bytes>\n"
            "vdxrts /u: -> <-> <a.vdp> <b.vdx> <notes.txt> <progs/>\n"
            "vdxrts /u:n -> <notes.txt >\n"
            "vdxrts /f:a.vdp no -> <notes.txt >\n"
            "vdxpack  -> <b.vdx> <progs/>\n"
            "vdxpack -d  -> <a.vdp> <progs/>\n"
            "vdxpack --c -> <--check >\n"
            "complete -F _vdxrts vdxrts\n"
            "complete -F _vdxpack vdxpack\n");
}

// Every option that --help lists is offered for a typed "/".
TEST(CompletionTest, OffersEveryOptionOfTheHelp) {
  const std::string bash = Find({"/bin/bash", "/usr/bin/bash"});
  if (bash.empty()) GTEST_SKIP() << "bash is not on this machine";
  // COMP_POINT is 8 because "vdxrts /" has eight characters, which puts the cursor at its end.
  // Replies are printed one to a line for the search below.
  const std::string driver =
      "source \"$1\"\n"
      "COMP_LINE='vdxrts /'; COMP_POINT=8; COMP_WORDS=(vdxrts /); COMP_CWORD=1\n"
      "_vdxrts; printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  const ProgramResult result = RunProgram(
      bash, {"-c", driver, "driver", std::string(VDX_SOURCE_DIR) + "/completion/vdxrts.bash"});
  const std::vector<std::string> options =
      test::HelpOptions(RunProgram(test::Vdxrts(), {"--help"}).out);
  // Guards the loop: if the help text were no longer parsed, an empty list would pass without
  // checking anything.
  ASSERT_GE(options.size(), 16u);
  for (const std::string& option : options) {
    // The newline marks the end of the reply, so a longer one that merely starts with the option
    // does not count.
    EXPECT_NE(result.out.find(option + "\n"), std::string::npos) << option << " is not offered";
  }
}

}  // namespace
}  // namespace vdx
