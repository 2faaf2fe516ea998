// Links and files reached twice: a link that another user planted does
// not lead a root run to root's files (/k follows it); a link of one's own
// is edited in place of its target, which is written in its own directory;
// a file reached by two paths (a link, two arguments, /s through a link)
// is edited, counted and listed once, and the /u patch agrees; a name
// with '\' found in a directory is a plain name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/packed_program_test.h"
#include "support/program_run.h"
#include "support/scratch_directory.h"
#include "support/timed_run.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::ProgramResult;
using test::RunProgram;
using test::ScratchDirectory;

constexpr int kNobody = 65534;

class FileSetLinksTest : public test::PackedProgramTest {
 protected:
  FileSetLinksTest() { leading_args_.push_back("/p:b"); }
  void SetUp() override { Pack("'old' = 'old+';\n"); }
};

// Root over a tree that nobody owns: nobody's link to root's file is
// skipped with a message naming link and target (on standard error too),
// and it is no failure of the run; /k follows it as before.
TEST_F(FileSetLinksTest, LinkPlantedByAnotherUserIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  MakeDirectory("secret");
  dir_.Write("secret/s.txt", "old\n");
  MakeDirectory("tree");
  MakeDirectory("tree/sub");
  dir_.Write("tree/sub/own.txt", "old\n");
  Link("../../secret/s.txt", "tree/sub/link.txt");
  ASSERT_EQ(::lchown((dir_ / "tree/sub/link.txt").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown((dir_ / "tree/sub/own.txt").c_str(), kNobody, kNobody), 0);

  ProgramResult r = Run({"/s", "tree/*.txt"});
  const std::string message =
      "link not followed: tree/sub/link.txt -> ../../secret/s.txt\n"
      "... the link belongs neither to you nor to the owner of its target; skipped\n";
  EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("link not followed: tree/sub/link.txt -> ../../secret/s.txt"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Read("secret/s.txt"), "old\n");
  EXPECT_EQ(ScratchDirectory::List(dir_ / "secret"), std::vector<std::string>{"s.txt"});
  EXPECT_EQ(Read("tree/sub/own.txt"), "old+\n");  // the rest of the tree is edited

  // A link that nobody plants to nobody's own file is followed.
  ::unlink((dir_ / "tree/sub/link.txt").c_str());
  Link("own.txt", "tree/sub/link.txt");
  ASSERT_EQ(::lchown((dir_ / "tree/sub/link.txt").c_str(), kNobody, kNobody), 0);
  r = Run({"/bn", "tree/sub/link.txt"});
  EXPECT_EQ(r.out.find("link not followed"), std::string::npos) << r.out;
  EXPECT_EQ(Read("tree/sub/own.txt"), "old++\n");

  // /k: every link, as before.
  ::unlink((dir_ / "tree/sub/link.txt").c_str());
  Link("../../secret/s.txt", "tree/sub/link.txt");
  ASSERT_EQ(::lchown((dir_ / "tree/sub/link.txt").c_str(), kNobody, kNobody), 0);
  r = Run({"/k", "tree/sub/link.txt"});
  EXPECT_EQ(r.out.find("link not followed"), std::string::npos) << r.out;
  EXPECT_EQ(Read("secret/s.txt"), "old+\n");
  EXPECT_EQ(Read("secret/s.txt.bak"), "old\n");
}

// The rule is applied at every link met: a link of one's own that goes
// through another user's link to a directory is refused at that link.
TEST_F(FileSetLinksTest, RuleHoldsAtEveryLinkOnTheWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  MakeDirectory("secret");
  dir_.Write("secret/s.txt", "old\n");
  MakeDirectory("tree");
  Link("../secret", "tree/dir");
  ASSERT_EQ(::lchown((dir_ / "tree/dir").c_str(), kNobody, kNobody), 0);
  Link("tree/dir/s.txt", "mine.txt");
  ProgramResult r = Run({"mine.txt"});
  EXPECT_NE(r.out.find("link not followed: tree/dir -> ../secret\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(Read("secret/s.txt"), "old\n");
}

// One's own link is edited in place of its target: the link stays, the
// text and the backup are in the target's directory.
TEST_F(FileSetLinksTest, OwnLinkIsEditedInPlaceOfItsTarget) {
  MakeDirectory("real");
  dir_.Write("real/f.txt", "old\n");
  MakeDirectory("other");
  Link("../real/f.txt", "other/l.txt");
  ProgramResult r = Run({"other/l.txt", "/l:run.log"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The log names the file written, beside which its backup is.
  EXPECT_NE(Read("run.log").find("writing changes to file other/../real/f.txt\n"),
            std::string::npos)
      << Read("run.log");
  EXPECT_EQ(Read("real/f.txt"), "old+\n");
  EXPECT_EQ(Read("real/f.txt.bak"), "old\n");
  struct stat st {};
  ASSERT_EQ(::lstat((dir_ / "other/l.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ScratchDirectory::List(dir_ / "other"), std::vector<std::string>{"l.txt"});
}

// A second path to a file already reached: the file is edited once (its
// backup keeps the original text), reported as the same file, counted and
// listed once, and the patch of /u has the one edit the run makes.
TEST_F(FileSetLinksTest, FileReachedByTwoPathsIsEditedOnce) {
  MakeDirectory("sub");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string second, first;  // the later path and the path it is the same file as
  };
  const Case cases[] = {
      {"a link in the directory", {"*.txt"}, "l.txt", "f.txt"},
      {"two arguments", {"f.txt", "l.txt", "f.txt"}, "l.txt", "f.txt"},
      {"/s through a link in another directory", {"/s", "*.txt"}, "sub/s.txt", "f.txt"},
  };
  for (const Case& c : cases) {
    dir_.Write("f.txt", "old\n");
    ::unlink((dir_ / "f.txt.bak").c_str());
    ::unlink((dir_ / "l.txt").c_str());
    ::unlink((dir_ / "sub/s.txt").c_str());
    if (c.second == "l.txt") Link("f.txt", "l.txt");
    if (c.second == "sub/s.txt") Link("../f.txt", "sub/s.txt");
    const std::string same = c.second + " is the same file as " + c.first + "; done once\n";

    std::vector<std::string> listing = {"/nologo", "/fn"};
    listing.insert(listing.end(), c.args.begin(), c.args.end());
    ProgramOptions options;
    options.directory = dir_.path();
    ProgramResult listed = RunProgram(test::Vdxrts(), listing, options);
    EXPECT_NE(listed.out.find(same), std::string::npos) << c.what << listed.out;
    EXPECT_EQ(listed.out.find("\n" + c.second + "\n"), std::string::npos) << c.what << listed.out;

    std::vector<std::string> preview = c.args;
    preview.push_back("/u:out.patch");
    ProgramResult patched = Run(preview);
    const std::string patch = Read("out.patch");
    EXPECT_NE(patch.find("-old\n+old+\n"), std::string::npos) << c.what << patch;
    EXPECT_EQ(patch.find("+old++"), std::string::npos) << c.what << patch;
    EXPECT_EQ(Read("f.txt"), "old\n") << c.what;

    ProgramResult r = Run(c.args);
    EXPECT_EQ(r.status, 0) << c.what << r.out;
    // A specification that found only a file reached before is not empty.
    EXPECT_EQ(r.err.find("no files found"), std::string::npos) << c.what << r.err;
    EXPECT_EQ(listed.err.find("no files found"), std::string::npos) << c.what << listed.err;
    EXPECT_EQ(Read("f.txt"), "old+\n") << c.what;
    EXPECT_EQ(Read("f.txt.bak"), "old\n") << c.what;
    ::unlink((dir_ / "out.patch").c_str());
  }
}

// "back\slash.txt" comes from the listing: it is edited, not "not found".
TEST_F(FileSetLinksTest, NameWithBackslashFromTheListingIsAPlainName) {
  dir_.Write("back\\slash.txt", "old\n");
  // Previewed, the patch names that file and its text.
  ProgramResult r = Run({"*.txt", "/u:out.patch"});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string patch = Read("out.patch");
  EXPECT_NE(patch.find("-old\n+old+\n"), std::string::npos) << patch;
  EXPECT_EQ(patch.find("back/slash"), std::string::npos) << patch;
  EXPECT_EQ(patch.find("new file"), std::string::npos) << patch;
  ::unlink((dir_ / "out.patch").c_str());
  r = Run({"*.txt"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("not found"), std::string::npos) << r.out;
  EXPECT_EQ(Read("back\\slash.txt"), "old+\n");
  EXPECT_EQ(Read("back\\slash.txt.bak"), "old\n");
}

}  // namespace
}  // namespace vdx
