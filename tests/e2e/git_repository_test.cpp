// vdxrts on a git work tree made with the git command: /g leaves out what
// git ignores (nested .gitignore files, a negation, .git/info/exclude, the
// user's global excludes, but never a tracked file), /a:-b leaves out
// binary files, and the listing agrees with git ls-files. A repository that
// libgit2 cannot read is reported and walked without its rules. /u writes a
// patch that git apply takes instead of the files, which stay as they are.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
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

  std::string Tree() const { return home_ / tree_; }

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
    home_.Write(tree_ + "/" + rel, bytes);
  }
  void MkdirInTree(const std::string& rel) const { Mkdir(tree_ + "/" + rel); }

  // Ignored files, a binary file, nested .gitignore files with a negation,
  // the repository's own excludes, a global exclude and a tracked file that
  // an ignore pattern matches.
  void BuildRepository() {
    Git({"init", "-q", "."});
    Write(".gitignore", "build/\n*.o\n!keep.o\n");
    Write("main.c", "int main() { return old(); }\n");
    // An executable file: its patch entry must carry git's mode 100755.
    ASSERT_EQ(::chmod((home_ / (tree_ + "/main.c")).c_str(), 0755), 0);
    Write("keep.o", "kept object\n");
    Write("drop.o", "dropped object\n");
    Write("vendor.o", "tracked object\n");
    Write("logo.bin", std::string("GIF\0\1\2\3\4\5\6\7old", 14));
    Write("notes.tmp", "old notes\n");
    Write("secret.txt", "old secret\n");
    Write(".git/info/exclude", "secret.txt\n");
    MkdirInTree("build");
    Write("build/out.c", "old build output\n");
    MkdirInTree("src");
    Write("src/.gitignore", "gen_*.c\n");
    Write("src/a.c", "old a\n");
    Write("src/gen_x.c", "old generated\n");
    MkdirInTree("src/deep");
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

  // Every file under the tree but git's own, with its bytes and its
  // modification time.
  std::map<std::string, std::string> Snapshot(bool with_times = true) const {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(Tree()); it != fs::recursive_directory_iterator();
         ++it) {
      std::string rel = fs::relative(it->path(), Tree()).string();
      if (rel == ".git") {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      std::string entry = ScratchDirectory::Read(it->path().string());
      if (with_times) {
        struct stat st;
        if (::stat(it->path().c_str(), &st) == 0)
          entry += "@" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
      }
      files[rel] = entry;
    }
    return files;
  }

  void PackProgram() const {
    ProgramResult packed = RunProgram(test::Vdxpack(), {home_.Write("p.src", "'old' = 'new';\n"),
                                                        "-o", home_ / "p.vdp"});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  }

  ProgramResult Edit(std::vector<std::string> args, const std::string& keys = "") const {
    args.insert(args.begin(), {"/nologo", "/f:../p.vdp"});
    ProgramOptions options = Options();
    options.input = keys;
    return RunProgram(Vdxrts(), args, options);
  }

  std::string tree_ = "tree";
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
            "found 5 file(s) for *.*\n\n");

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
  EXPECT_EQ(List({"/s", "/g", "/a:+b", "*.*"}).out, "\nlogo.bin\nfound 1 file(s) for *.*\n\n");
}

TEST_F(GitRepositoryTest, WildcardDirectoriesAndSubdirectoryStarts) {
  BuildRepository();
  // A walk that starts below the top of the work tree keeps the rules of
  // every level above it.
  EXPECT_EQ(List({"/s", "/g", "src/*.c"}).out,
            "\nsrc/a.c\nsrc/deep/b.c\nfound 2 file(s) for src/*.c\n\n");
  // An ignored directory is not a match for a wildcard directory either.
  EXPECT_EQ(List({"/g", "*/*.c"}).out, "\nsrc/a.c\nfound 1 file(s) for */*.c\n\n");
  ProgramResult none = List({"/g", "build/*.c"});
  EXPECT_EQ(none.out, "\nno files found for build/*.c\n\n");
  EXPECT_EQ(none.status, 1);
}

TEST_F(GitRepositoryTest, OutsideAWorkTreeNothingChanges) {
  Write(".gitignore", "*.o\n");
  Write("a.o", "x");
  Write("b.c", "x");
  ProgramResult with = List({"/g", "*.*"});
  EXPECT_EQ(with.status, 0);
  EXPECT_EQ(with.out, "\na.o\nb.c\nfound 2 file(s) for *.*\n\n");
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
  EXPECT_NE(r.out.find("\ndrop.o\nkeep.o\nvendor.o\nfound 3 file(s) for *.o\n"),
            std::string::npos) << r.out;
}

// A work tree whose .git file names a repository that is gone (a moved
// second work tree) is no plain directory: git refuses it, and /g says so
// once, then walks it without rules.
TEST_F(GitRepositoryTest, WorkTreeWhoseRepositoryIsGoneIsReported) {
  Write(".git", "gitdir: ../gone/.git/worktrees/tree\n");
  Write(".gitignore", "*.o\n");
  Write("a.o", "x");
  MkdirInTree("src");
  Write("src/b.c", "x");
  ProgramResult r = List({"/s", "/g", "*.*"});
  EXPECT_EQ(r.status, 2);
  std::string said = r.out + r.err;
  const std::string head = "cannot read git repository " + Tree() + "/.git: ";
  ASSERT_NE(said.find(head), std::string::npos) << said;
  EXPECT_EQ(said.find(head, said.find(head) + 1), std::string::npos) << said;
  EXPECT_NE(r.out.find("\na.o\nsrc/b.c\nfound 2 file(s) for *.*\n"), std::string::npos) << r.out;
}

// A .git the user may not read (mode 000, its own repository) is reported
// as a broken one is: once, with the reason, status 2, and the walk goes
// on without its rules.
TEST_F(GitRepositoryTest, RepositoryTheUserCannotReadIsReported) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  BuildRepository();
  ASSERT_EQ(std::system(("chown -R 65534:65534 '" + home_.path() + "'").c_str()), 0);
  ASSERT_EQ(::chmod(home_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((Tree() + "/.git").c_str(), 0), 0);
  ProgramOptions options = Options();
  options.user = 65534;
  ProgramResult r = RunProgram(Vdxrts(), {"/nologo", "/fn", "/g", "*.o"}, options);
  ::chmod((Tree() + "/.git").c_str(), 0755);
  EXPECT_EQ(r.status, 2);
  const std::string said = r.out + r.err;
  const std::string head = "cannot read git repository " + Tree() + "/.git: Permission denied\n";
  ASSERT_NE(said.find(head), std::string::npos) << said;
  EXPECT_EQ(said.find(head, said.find(head) + 1), std::string::npos) << said;
  EXPECT_NE(r.out.find("\ndrop.o\nkeep.o\nvendor.o\nfound 3 file(s) for *.o\n"),
            std::string::npos) << r.out;
}

// The lines a unified diff is made of.
bool IsPatchLine(const std::string& line) {
  for (const char* head : {"diff --git a/", "index ", "--- a/", "+++ b/", "--- /dev/null",
                           "new file mode ", "@@ -", " ", "-", "+", "\\ No newline"})
    if (line.rfind(head, 0) == 0) return true;
  return false;
}

TEST_F(GitRepositoryTest, PatchPreviewLeavesTheTreeAndAppliesToTheSameResult) {
  PackProgram();
  BuildRepository();
  const auto before = Snapshot();
  ProgramResult r =
      Edit({"/p:b", "/u:-", "/l:../run.log", "/s", "/g", "/a:-b", "*.*"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Snapshot(), before) << "the /u run changed the tree";

  // Standard output is the patch and nothing else.
  std::vector<std::string> heads;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(IsPatchLine(line)) << "not a patch line: " << line;
    if (line.rfind("diff --git ", 0) == 0) heads.push_back(line);
  }
  EXPECT_EQ(heads, (std::vector<std::string>{"diff --git a/main.c b/main.c",
                                             "diff --git a/src/a.c b/src/a.c",
                                             "diff --git a/src/deep/b.c b/src/deep/b.c"}));
  std::string log = ScratchDirectory::Read(home_ / "run.log");
  EXPECT_NE(log.find("writing changes to file main.c into patch standard output"),
            std::string::npos) << log;

  home_.Write("p.patch", r.out);
  // No warning either (an entry with the wrong mode gets one).
  EXPECT_EQ(Git({"apply", "--check", "../p.patch"}).err, "");
  Git({"apply", "../p.patch"});
  // The same repository edited by a run without /u.
  tree_ = "tree2";
  Mkdir(tree_);
  BuildRepository();
  ProgramResult direct = Edit({"/p:b", "/bn", "/s", "/g", "/a:-b", "*.*"});
  EXPECT_EQ(direct.status, 0) << direct.out;
  const auto edited = Snapshot(false);
  tree_ = "tree";
  EXPECT_EQ(Snapshot(false), edited);
  EXPECT_NE(edited.at("main.c").find("new()"), std::string::npos);
}

TEST_F(GitRepositoryTest, PatchFileTakesBinaryEntriesAndTheTranscriptStaysOnScreen) {
  PackProgram();
  BuildRepository();
  const auto before = Snapshot();
  ProgramResult r = Edit({"/p:b", "/u:../all.patch", "/s", "*.*"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Snapshot(), before);
  std::string patch = ScratchDirectory::Read(home_ / "all.patch");
  EXPECT_NE(patch.find("\nBinary files a/logo.bin and b/logo.bin differ\n"), std::string::npos)
      << patch;
  EXPECT_NE(patch.find("diff --git a/build/out.c b/build/out.c\n"), std::string::npos);
  EXPECT_EQ(r.out.find("diff --git"), std::string::npos);
}

// The file the patch goes to is no input of the run, whether /u: names it
// or standard output is redirected to it; the logo goes to the screen, on
// standard error.
TEST_F(GitRepositoryTest, PatchFileInsideTheTreeIsLeftOutOfTheWalk) {
  PackProgram();
  BuildRepository();
  Write("old.patch", "an old patch\n");
  const auto before = Snapshot();
  ProgramResult r = Edit({"/p:b", "/u:old.patch", "/s", "/g", "*.*"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::string patch = ScratchDirectory::Read(Tree() + "/old.patch");
  EXPECT_NE(patch.find("diff --git a/main.c b/main.c\n"), std::string::npos) << patch;
  EXPECT_EQ(patch.find("old.patch"), std::string::npos) << patch;

  home_.Write(tree_ + "/old.patch", "an old patch\n");
  ProgramResult shell = RunProgram(
      "/bin/sh",
      {"-c", "exec \"$0\" /f:../p.vdp /p:b /u:- /s /g '*.*' > old.patch", Vdxrts()}, Options());
  EXPECT_EQ(shell.status, 0) << shell.out << shell.err;
  EXPECT_NE(shell.err.find("VELDRIX"), std::string::npos) << shell.err;
  patch = ScratchDirectory::Read(Tree() + "/old.patch");
  EXPECT_NE(patch.find("diff --git a/main.c b/main.c\n"), std::string::npos) << patch;
  EXPECT_EQ(patch.find("old.patch"), std::string::npos) << patch;
  home_.Write(tree_ + "/old.patch", "an old patch\n");
  EXPECT_EQ(Snapshot(false), [&] {
    auto texts = before;
    for (auto& [name, entry] : texts) entry = entry.substr(0, entry.rfind('@'));
    return texts;
  }());
}

// A file reached twice, through a tracked link and by two specifications,
// gets one entry under its own name, as a direct run writes it once.
TEST_F(GitRepositoryTest, FileReachedTwiceHasOneEntry) {
  PackProgram();
  auto build = [this] {
    BuildRepository();
    ASSERT_EQ(::symlink("main.c", (Tree() + "/link.c").c_str()), 0);
    Git({"add", "link.c"});
    Git({"commit", "-q", "-m", "link"});
  };
  build();
  const auto before = Snapshot();
  ProgramResult r = Edit({"/p:b", "/u:-", "link.c", "*.c", "main.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(r.out.rfind("diff --git a/main.c b/main.c\n", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find("diff --git", 1), std::string::npos) << r.out;
  home_.Write("p.patch", r.out);
  EXPECT_EQ(Git({"apply", "--check", "../p.patch"}).err, "");
  Git({"apply", "../p.patch"});

  tree_ = "tree2";
  Mkdir(tree_);
  build();
  ProgramResult direct = Edit({"/p:b", "/bn", "link.c", "*.c", "main.c"});
  EXPECT_EQ(direct.status, 0) << direct.out;
  const auto edited = Snapshot(false);
  tree_ = "tree";
  EXPECT_EQ(Snapshot(false), edited);
  EXPECT_TRUE(std::filesystem::is_symlink(Tree() + "/link.c"));
}

// A tree the user cannot write to can be previewed: the texts of the
// patch are made in the temporary directory, and none is left there. (The
// repository is another user's, which /g reports.)
TEST_F(GitRepositoryTest, ReadOnlyTreeCanBePreviewed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  PackProgram();
  BuildRepository();
  Mkdir("tmp");
  for (std::string rel : {"", "tree", "tree/src", "tree/src/deep", "tmp"})
    ASSERT_EQ(::chmod((home_ / rel).c_str(), rel == "tmp" ? 0777 : 0555), 0) << rel;
  ASSERT_EQ(::chmod((home_ / "p.vdp").c_str(), 0444), 0);
  const auto before = Snapshot();
  ProgramOptions options = Options();
  options.user = 65534;
  options.environment.push_back({"TMPDIR", home_ / "tmp"});
  ProgramResult r = RunProgram(Vdxrts(), {"/nologo", "/f:../p.vdp", "/p:b", "/u:-", "/s", "*.c"},
                               options);
  for (std::string rel : {"", "tree", "tree/src", "tree/src/deep"})
    ASSERT_EQ(::chmod((home_ / rel).c_str(), 0755), 0) << rel;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("diff --git a/src/deep/b.c b/src/deep/b.c\n"), std::string::npos) << r.out;
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(std::filesystem::is_empty(home_ / "tmp"));

  // git refuses a repository of another user; /g says why.
  ProgramResult listed = RunProgram(Vdxrts(), {"/nologo", "/fn", "/g", "*.c"}, options);
  EXPECT_EQ(listed.status, 2);
  EXPECT_NE((listed.out + listed.err).find("cannot read git repository " + Tree() +
                            "/.git/: it belongs to another user (git opens such a "
                                           "repository only where safe.directory names it): "),
            std::string::npos) << listed.out << listed.err;
}

TEST_F(GitRepositoryTest, ConfirmedWritesUnderAPatchAskOnStandardError) {
  PackProgram();
  BuildRepository();
  const auto before = Snapshot();
  // No confirmation of matches, replacements and statistics; the write is
  // confirmed.
  ProgramResult r = Edit({"/p:-cmrs", "/u:-", "main.c"}, "y");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(r.out.rfind("diff --git a/main.c b/main.c\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n-int main() { return old(); }\n+int main() { return new(); }\n"),
            std::string::npos) << r.out;
  EXPECT_NE(r.err.find("write changes to file main.c ?"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("writing changes to file main.c into patch standard output"),
            std::string::npos) << r.err;
}

TEST_F(GitRepositoryTest, UnusablePatchFileEndsTheRunBeforeAnyEdit) {
  PackProgram();
  BuildRepository();
  const auto before = Snapshot();
  struct Case {
    std::string option, said;
  };
  const Case cases[] = {
      {"/u:src", "patch file is a directory: src\n"},
      {"/u:../missing/p.patch",
       "cannot create patch file: ../missing/p.patch\n  No such file or directory\n"},
      {"/u:/dev/full",
       "cannot create patch file: /dev/full\n"
       "  it is a FIFO, a device or a socket, not a regular file; nothing is written to it\n"},
      {"/u:", "invalid option: /u:\n"},
      {"/u", "invalid option: /u\n"},
  };
  for (const Case& c : cases) {
    ProgramResult r = Edit({"/p:b", c.option, "/s", "*.*"});
    EXPECT_EQ(r.status, 2) << c.option;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << c.option << ": " << r.out << r.err;
    EXPECT_EQ(Snapshot(), before) << c.option;
  }
  // Standard output that takes no patch.
  ProgramResult full = RunProgram(
      "/bin/sh", {"-c", "exec \"$0\" /nologo /f:../p.vdp /p:b /u:- /s '*.*' > /dev/full", Vdxrts()},
      Options());
  EXPECT_EQ(full.status, 4);  // the patch could not be written
  EXPECT_NE(full.err.find("cannot write patch file: standard output\n"), std::string::npos) << full.err;
  EXPECT_EQ(Snapshot(), before);
}

// The patch file is emptied only once the run starts: a run refused for
// its command line or its program keeps the file as it was, and leaves no
// file behind where there was none.
TEST_F(GitRepositoryTest, RefusedRunLeavesThePatchFileAsItWas) {
  PackProgram();
  BuildRepository();
  home_.Write("kept.patch", "an earlier patch\n");
  const std::vector<std::vector<std::string>> refused = {
      {"/nologo", "/f:../p.vdp", "/u:../kept.patch", "/u:../new.patch", "/zz", "*.*"},
      {"/nologo", "/f:../p.vdp", "/u:../new.patch", "/u:../kept.patch", "/zz", "*.*"},
      {"/nologo", "/f:../missing.vdp", "/u:../kept.patch", "/u:../new.patch", "*.*"},
      {"/nologo", "/u:../kept.patch", "/u:../new.patch", "*.*"},
  };
  for (const auto& args : refused) {
    ProgramResult r = RunProgram(Vdxrts(), args, Options());
    EXPECT_EQ(r.status, 2) << args[1] << ": " << r.out << r.err;
    EXPECT_EQ(ScratchDirectory::Read(home_ / "kept.patch"), "an earlier patch\n") << args[1];
    EXPECT_FALSE(ScratchDirectory::Exists(home_ / "new.patch")) << args[1];
  }
  // A run that starts replaces the old patch.
  ProgramResult r = Edit({"/p:b", "/u:../kept.patch", "/s", "*.*"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ScratchDirectory::Read(home_ / "kept.patch").rfind("diff --git ", 0), 0u);
}

TEST_F(GitRepositoryTest, GTakesNoValue) {
  ProgramResult r = List({"/gx", "*.*"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE((r.out + r.err).find("invalid option: /gx\n"), std::string::npos) << r.out << r.err;
}

}  // namespace
}  // namespace vdx
