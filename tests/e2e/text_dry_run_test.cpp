// A run that changes nothing writes nothing: no swap file is created, not
// even for a text larger than the text pools, so such a run works in a
// directory that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/dialog_run.h"
#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::RunProgram;
using test::ScratchDirectory;

// Lines with a hit now and then.
std::string Text(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += i % 100 == 0 ? "the colour of the wall\n" : "a filler line of text to pad the block out\n";
  }
  return text;
}

TEST(TextDryRunTest, ARunThatChangesNothingNeedsNoWritableDirectory) {
  struct Case {
    const char* what;
    size_t size;
  };
  // 40 MB is more text than the records of the pools cover.
  for (const Case& c : {Case{"a text that fits the pools", 200'000},
                        Case{"a text larger than the pools", 40'000'000}}) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    auto packed = RunProgram(test::Vdxpack(), {dir.Write("p.src", "'colour' word = 'color';\n"), "-o",
                                               dir / "p.vdp"});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    const std::string text = Text(c.size);
    dir.Write("t.txt", text);
    ::unlink((dir / "p.src").c_str());
    // Read-only; root writes anyway, so the run is made as nobody. An
    // unchanged modification time shows that nothing came or went.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    ProgramOptions options;
    options.directory = dir.path();
    if (::geteuid() == 0) options.user = 65534;
    struct stat before {};
    ASSERT_EQ(::stat(dir.path().c_str(), &before), 0);
    auto run = RunProgram(test::Vdxrts(), {"/nologo", "/f:p.vdp", "/p:b:-er", "t.txt"}, options);
    struct stat after {};
    ASSERT_EQ(::stat(dir.path().c_str(), &after), 0);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("access error"), std::string::npos) << run.out;
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    std::string listing = RunProgram("/bin/ls", {"-a", dir.path()}).out;
    EXPECT_EQ(listing, ".\n..\np.vdp\nt.txt\n");
    EXPECT_TRUE(ScratchDirectory::Read(dir / "t.txt") == text);
  }
}

// A preview (/u:) and a dry run that replaces in memory only (-ew) write
// nothing into the tree: the swap files of a text that changes everywhere
// go to $TMPDIR, so a tree the user cannot write to is previewed whole,
// the file after the big one is reached, and the tree's time stays as it
// was. Nothing is left in $TMPDIR.
TEST(TextDryRunTest, PreviewAndDryRunKeepSwapFilesOutOfTheTree) {
  struct Case {
    const char* option;
    bool read_only;
  };
  std::string big;
  for (int i = 0; big.size() < 20'000'000; ++i) big += "colour line " + std::to_string(i) + "\n";
  for (const Case& c : {Case{"/u:-", true}, Case{"/p:-ew", false}}) {
    SCOPED_TRACE(c.option);
    ScratchDirectory dir;
    auto packed = RunProgram(test::Vdxpack(), {dir.Write("p.src", "'colour' = 'color';\n"), "-o",
                                               dir / "p.vdp"});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "tree").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "tmp").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((dir / "tmp").c_str(), 0777), 0);
    dir.Write("tree/big.txt", big);
    dir.Write("tree/small.txt", "colour\n");
    ProgramOptions options;
    options.directory = dir / "tree";
    options.environment.push_back({"TMPDIR", dir / "tmp"});
    if (c.read_only) {
      // Root writes anyway: the run is made as nobody, who may not.
      ASSERT_EQ(::chmod((dir / "tree").c_str(), 0555), 0);
      if (::geteuid() == 0) options.user = 65534;
    }
    struct stat before {};
    ASSERT_EQ(::stat((dir / "tree").c_str(), &before), 0);
    auto run = RunProgram(test::Vdxrts(), {"/nologo", "/f:../p.vdp", "/p:b", c.option, "*.txt"},
                          options);
    struct stat after {};
    ASSERT_EQ(::stat((dir / "tree").c_str(), &after), 0);
    ::chmod((dir / "tree").c_str(), 0755);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(ScratchDirectory::List(dir / "tree"), (std::vector<std::string>{"big.txt", "small.txt"}));
    EXPECT_TRUE(ScratchDirectory::Read(dir / "tree/big.txt") == big);
    EXPECT_TRUE(ScratchDirectory::List(dir / "tmp").empty());
    if (c.read_only) {
      // The patch is complete: every line of the big text, then the small one.
      EXPECT_EQ(test::Count(run.out, "\n+color line "), test::Count(big, "\n"));
      EXPECT_NE(run.out.find("diff --git a/small.txt b/small.txt\n"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vdx
