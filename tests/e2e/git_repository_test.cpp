// vdxrts on a git work tree made with the git command: /g leaves out what
// git ignores (nested .gitignore files, a negation, .git/info/exclude, the
// user's global excludes, but never a tracked file), /a:-b leaves out
// binary files, and the listing agrees with git ls-files. A repository that
// libgit2 cannot read is reported and walked without its rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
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

// A scratch work tree with a home of its own, so that neither the user's
// git configuration nor the machine's takes part.
class GitRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/git", X_OK) != 0) GTEST_SKIP() << "git is not installed";
    Mkdir("home");
    Mkdir("home/.config");
    Mkdir("home/.config/git");
    home_.Write("home/.config/git/ignore", "*.tmp\n");
    Mkdir("tree");
  }

  std::string Tree() const { return home_ / "tree"; }

  ProgramOptions Options() const {
    ProgramOptions options;
    options.directory = Tree();
    options.environment = {{"HOME", home_ / "home"},
                           {"XDG_CONFIG_HOME", home_ / "home/.config"},
                           {"GIT_CONFIG_NOSYSTEM", "1"}};
    return options;
  }

  ProgramResult Git(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-c", "user.name=t", "-c", "user.email=t@example.com"});
    ProgramResult r = RunProgram("/usr/bin/git", args, Options());
    EXPECT_EQ(r.status, 0) << "git " << args[4] << ": " << r.out << r.err;
    return r;
  }

  ProgramResult List(std::vector<std::string> args) const {
    args.insert(args.begin(), {"/nologo", "/fn"});
    return RunProgram(Vdxrts(), args, Options());
  }

  void Mkdir(const std::string& rel) const {
    ASSERT_EQ(::mkdir((home_ / rel).c_str(), 0755), 0) << rel;
  }
  void Write(const std::string& rel, const std::string& bytes) const {
    home_.Write("tree/" + rel, bytes);
  }

  // Ignored files, a binary file, nested .gitignore files with a negation,
  // the repository's own excludes, a global exclude and a tracked file that
  // an ignore pattern matches.
  void BuildRepository() {
    Git({"init", "-q", "."});
    Write(".gitignore", "build/\n*.o\n!keep.o\n");
    Write("main.c", "int main() { return old(); }\n");
    Write("keep.o", "kept object\n");
    Write("drop.o", "dropped object\n");
    Write("vendor.o", "tracked object\n");
    Write("logo.bin", std::string("GIF\0\1\2\3\4\5\6\7old", 14));
    Write("notes.tmp", "old notes\n");
    Write("secret.txt", "old secret\n");
    Write(".git/info/exclude", "secret.txt\n");
    Mkdir("tree/build");
    Write("build/out.c", "old build output\n");
    Mkdir("tree/src");
    Write("src/.gitignore", "gen_*.c\n");
    Write("src/a.c", "old a\n");
    Write("src/gen_x.c", "old generated\n");
    Mkdir("tree/src/deep");
    Write("src/deep/.gitignore", "*.log\n");
    Write("src/deep/b.c", "old b\n");
    Write("src/deep/gen_y.c", "old generated\n");
    Write("src/deep/run.log", "old log\n");
    Git({"add", ".gitignore", "main.c", "src/a.c"});
    Git({"add", "-f", "vendor.o"});
    Git({"commit", "-q", "-m", "start"});
  }

  // The listed names of a /fn run (the lines before its "found" line).
  static std::vector<std::string> Listed(const std::string& out) {
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("found ", 0) == 0) break;
      if (!line.empty()) names.push_back(line);
    }
    return names;
  }

  ScratchDirectory home_;
};

TEST_F(GitRepositoryTest, ListingLeavesOutIgnoredAndBinaryFiles) {
  BuildRepository();
  ProgramResult r = List({"/s", "/g", "/a:-b", "*.*"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "\n"
            "keep.o\nmain.c\nvendor.o\n"
            "src/a.c\nsrc/deep/b.c\n"
            "found 5 file(s) for c:*.*\n\n");

  // The same files as git's own list, less the hidden and binary ones that
  // the default attribute filter and /a:-b leave out.
  ProgramResult git = Git({"ls-files", "--cached", "--others", "--exclude-standard"});
  std::vector<std::string> expected;
  std::istringstream lines(git.out);
  for (std::string line; std::getline(lines, line);) {
    bool hidden = line[0] == '.' || line.find("/.") != std::string::npos;
    if (!hidden && line != "logo.bin") expected.push_back(line);
  }
  std::vector<std::string> listed = Listed(r.out);
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected) << git.out;

  // Without /g everything is listed; /a:+b keeps only the binary file.
  EXPECT_EQ(Listed(List({"/s", "*.*"}).out).size(), 13u);
  EXPECT_EQ(List({"/s", "/g", "/a:+b", "*.*"}).out, "\nlogo.bin\nfound 1 file(s) for c:*.*\n\n");
}

TEST_F(GitRepositoryTest, WildcardDirectoriesAndSubdirectoryStarts) {
  BuildRepository();
  // A walk that starts below the top of the work tree keeps the rules of
  // every level above it.
  EXPECT_EQ(List({"/s", "/g", "src/*.c"}).out,
            "\nsrc/a.c\nsrc/deep/b.c\nfound 2 file(s) for c:src/*.c\n\n");
  // An ignored directory is not a match for a wildcard directory either.
  EXPECT_EQ(List({"/g", "*/*.c"}).out, "\nsrc/a.c\nfound 1 file(s) for c:*/*.c\n\n");
  ProgramResult none = List({"/g", "build/*.c"});
  EXPECT_EQ(none.out, "\nno files found for c:build/*.c\n\n");
  EXPECT_EQ(none.status, 1);
}

TEST_F(GitRepositoryTest, OutsideAWorkTreeNothingChanges) {
  Write(".gitignore", "*.o\n");
  Write("a.o", "x");
  Write("b.c", "x");
  ProgramResult with = List({"/g", "*.*"});
  EXPECT_EQ(with.status, 0);
  EXPECT_EQ(with.out, "\na.o\nb.c\nfound 2 file(s) for c:*.*\n\n");
  EXPECT_EQ(with.err, "");
  EXPECT_EQ(with.out, List({"*.*"}).out);
}

TEST_F(GitRepositoryTest, UnreadableRepositoryIsReportedAndWalkedWithoutItsRules) {
  BuildRepository();
  Git({"config", "core.repositoryformatversion", "99"});
  ProgramResult r = List({"/s", "/g", "*.o"});
  EXPECT_EQ(r.status, 2);
  std::string said = r.out + r.err;
  // One report for the whole walk, naming the repository and the reason.
  const std::string head = "cannot read git repository " + Tree() + "/.git/: ";
  ASSERT_NE(said.find(head), std::string::npos) << said;
  EXPECT_EQ(said.find(head, said.find(head) + 1), std::string::npos) << said;
  EXPECT_NE(said.find("version 99"), std::string::npos) << said;
  EXPECT_NE(said.find("... walking on without its ignore rules\n"), std::string::npos) << said;
  EXPECT_NE(r.out.find("\ndrop.o\nkeep.o\nvendor.o\nfound 3 file(s) for c:*.o\n"),
            std::string::npos) << r.out;
}

TEST_F(GitRepositoryTest, GTakesNoValue) {
  ProgramResult r = List({"/gx", "*.*"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE((r.out + r.err).find("invalid option: /gx\n"), std::string::npos) << r.out << r.err;
}

}  // namespace
}  // namespace vdx
