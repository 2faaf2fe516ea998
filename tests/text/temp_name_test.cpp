// Names of temporary files: "~vx" and eight hex digits as an 8.3 name in
// the model path's directory, random, created exclusively, and not used up
// by names planted in advance.
#include "text/temp_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "host/random_source.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ScratchDirectory;

class TempNameTest : public ::testing::Test {
 protected:
  void TearDown() override { SetRandomSequenceForTests(0); }
  ScratchDirectory dir_;
};

TEST_F(TempNameTest, NameIsTildeVxAndEightHexDigitsAsAnEightThreeName) {
  EXPECT_EQ(TempNameFor(dir_ / "letter.doc", 0x12AB34CDu), dir_ / "~vx12ab3.4cd");
  EXPECT_EQ(TempNameFor("c:\\txt\\letter.doc", 0x5u), "c:\\txt\\~vx00000.005");
  EXPECT_EQ(TempNameFor("x", 0xFFFFFFFFu), "~vxfffff.fff");  // no directory: the current one
}

TEST_F(TempNameTest, CreateTempFileMakesNewPrivateFilesUnderRandomNames) {
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    FileHandle file;
    std::string name;
    ASSERT_EQ(CreateTempFile(dir_ / "letter.doc", 0600, &file, &name), kOk);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(name.rfind(dir_ / "~vx", 0), 0u) << name;
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);
}

// Every name the run will try first is taken (a planted file or link): the
// next ones are tried, and nothing planted is opened or followed.
TEST_F(TempNameTest, PlantedNamesArePassedOver) {
  std::string victim = dir_.Write("victim", "keep");
  SetRandomSequenceForTests(42);
  std::vector<std::string> planted;
  for (int i = 0; i < 300; ++i) {
    std::string name = TempNameCandidate(dir_ / "m");
    if (i % 2 == 0) {
      dir_.Write(name.substr(dir_.path().size() + 1), "");
    } else {
      ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
    }
    planted.push_back(name);
  }
  SetRandomSequenceForTests(42);
  FileHandle file;
  std::string name;
  ASSERT_EQ(CreateTempFile(dir_ / "m", 0600, &file, &name), kOk);
  EXPECT_EQ(std::count(planted.begin(), planted.end(), name), 0);
  EXPECT_EQ(ScratchDirectory::Read(victim), "keep");
  SetRandomSequenceForTests(42);
  std::string link;
  ASSERT_EQ(LinkUnderTempName(victim, dir_ / "m", &link), kOk);
  EXPECT_EQ(std::count(planted.begin(), planted.end(), link), 0);
  EXPECT_EQ(ScratchDirectory::Read(link), "keep");
}

// A directory that refuses files fails at once, not after every name.
TEST_F(TempNameTest, RefusingDirectoryFails) {
  FileHandle file;
  std::string name;
  EXPECT_EQ(CreateTempFile(dir_ / "none/m", 0600, &file, &name), kErrAccess);
  EXPECT_EQ(LinkUnderTempName(dir_ / "missing", dir_ / "m", &name), kErrAccess);
}

}  // namespace
}  // namespace vdx
