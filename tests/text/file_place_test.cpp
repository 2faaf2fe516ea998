// Following links from a held directory: where each kind of link text
// leads (relative, absolute, through "..", through a link to a directory),
// which names are no file to edit (a link to a directory, a loop, a link
// that leads nowhere), and the typed path split into its held directory
// and name.
#include "text/file_place.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "console/run_state.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ScratchDirectory;

class FilePlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((dir_ / "real").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ / "links").c_str(), 0755), 0);
    dir_.Write("real/f.txt", "f");
  }
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), (dir_ / name).c_str()), 0) << name;
  }
  ScratchDirectory dir_;
};

// The record of files reached: the first path and the written mark of each
// identity, found and recorded in one lookup. A file this run made that
// took the number of one reached before (replaced since: a file system
// hands freed numbers out again) is known by its own path.
TEST(ReachedFilesTest, FirstPathIsKeptUnlessTheNumberIsANewFilesNow) {
  ResetRunState();
  const FileIdentity a{true, 7, 100}, b{true, 7, 101};
  ReachedFile first;
  EXPECT_TRUE(RecordFirstReach(a, "a.txt", &first));
  EXPECT_FALSE(RecordFirstReach(a, "./a.txt", &first));
  EXPECT_EQ(first.path, "a.txt");
  EXPECT_FALSE(first.written);
  RecordReachedFile(a, "a.txt", true);  // edited by the path it was reached by
  EXPECT_TRUE(FindReachedFile(a, &first));
  EXPECT_EQ(first.path, "a.txt");
  EXPECT_TRUE(first.written);
  RecordReachedFile(a, "other.txt", true);  // written already: its first path stays
  EXPECT_TRUE(FindReachedFile(a, &first));
  EXPECT_EQ(first.path, "a.txt");

  for (bool b_written : {false, true}) {
    ResetRunState();
    EXPECT_TRUE(RecordFirstReach(b, "b.txt", &first));
    if (b_written) RecordReachedFile(b, "b.txt", true);
    RecordMadeFile(b, "c.txt");  // b.txt was replaced; c.txt's new file has its number
    EXPECT_FALSE(RecordFirstReach(b, "C.TXT", &first));
    EXPECT_EQ(first.path, "c.txt");
    EXPECT_TRUE(first.written);
  }
  EXPECT_FALSE(FindReachedFile(FileIdentity{}, &first));
  ResetRunState();
}

TEST_F(FilePlaceTest, LinksLeadToTheFileOrToNothingToEdit) {
  Link("../real/f.txt", "links/relative");
  Link(dir_ / "real/f.txt", "links/absolute");
  Link("../real", "links/dir");
  Link("dir/f.txt", "links/through_dir");
  Link("relative", "links/chain");
  Link("../real", "links/to_directory");
  Link("loop_b", "links/loop_a");
  Link("loop_a", "links/loop_b");
  Link("../real/none.txt", "links/dangling");
  Link("../real/", "links/trailing_slash");
  struct Case {
    const char* name;
    Status status;
    bool exists;  // the place reached holds a file
  };
  const Case cases[] = {
      {"relative", kOk, true},          {"absolute", kOk, true},
      {"through_dir", kOk, true},       {"chain", kOk, true},
      {"to_directory", kOk, true},      // the entry itself: a directory, not a file
      {"loop_a", kErrFileNotFound, false},
      {"dangling", kOk, false},         {"trailing_slash", kErrFileNotFound, false},
  };
  for (const Case& c : cases) {
    FilePlace place;
    ASSERT_EQ(PlaceTypedPath(dir_ / ("links/" + std::string(c.name)), &place), kOk) << c.name;
    FileStatus status;
    LinkRefusal refusal;
    Status st = FollowLinks(&place, false, &status, &refusal);
    EXPECT_EQ(st, c.status) << c.name;
    EXPECT_TRUE(refusal.link.empty()) << c.name;  // all of them are this user's
    if (st != kOk) continue;
    EXPECT_FALSE(status.is_symlink) << c.name;
    EXPECT_EQ(status.exists, c.exists) << c.name;
    if (c.exists && status.is_regular) {
      EXPECT_EQ(place.name, "f.txt") << c.name;
      FileIdentity identity;
      FileHandle file;
      EXPECT_EQ(OpenRegularFileAt(*place.directory, place.name, &file, &identity), kOk)
          << c.name;
    }
  }
  // The path of what a link reached is made of the steps taken: it names
  // the file from where the link was.
  FilePlace place;
  ASSERT_EQ(PlaceTypedPath(dir_ / "links/through_dir", &place), kOk);
  FileStatus status;
  LinkRefusal refusal;
  ASSERT_EQ(FollowLinks(&place, false, &status, &refusal), kOk);
  EXPECT_EQ(place.Path(), dir_ / "links/../real/f.txt");
  EXPECT_EQ(ScratchDirectory::Read(place.Path()), "f");
}

TEST_F(FilePlaceTest, TypedPathIsSplitIntoItsDirectoryAndName) {
  struct Case {
    std::string typed;
    Status status;
    std::string directory_path, name;
  };
  const Case cases[] = {
      {dir_ / "real/f.txt", kOk, dir_ / "real/", "f.txt"},
      {dir_.path() + "\\real\\f.txt", kOk, dir_.path() + "\\real\\", "f.txt"},  // '\' typed separates
      {dir_ / "real/", kErrInvalidName, "", ""},
      {dir_ / "missing/f.txt", kErrFileNotFound, "", ""},
      {"d:x.txt", kErrFileNotFound, "", ""},  // another drive names nothing
  };
  for (const Case& c : cases) {
    FilePlace place;
    EXPECT_EQ(PlaceTypedPath(c.typed, &place), c.status) << c.typed;
    if (c.status != kOk) continue;
    EXPECT_EQ(place.directory_path, c.directory_path) << c.typed;
    EXPECT_EQ(place.name, c.name) << c.typed;
  }
}

}  // namespace
}  // namespace vdx
