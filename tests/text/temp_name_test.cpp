// Free 8.3 names in the model path's directory, and exclusive creation.
#include "text/temp_name.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ScratchDirectory;

TEST(TempNameTest, NameIsTildeVxAndEightHexDigitsAsAnEightThreeName) {
  ScratchDirectory dir;
  EXPECT_EQ(MakeTempNameFrom(dir / "letter.doc", 0x12AB34CDu),
            dir / "~vx12ab3.4cd");
  EXPECT_EQ(MakeTempNameFrom("c:\\txt\\letter.doc", 0x5u).value_or(""),
            "c:\\txt\\~vx00000.005");
  // No directory in the model: the current directory.
  EXPECT_EQ(MakeTempNameFrom("x", 0xFFFFFFFFu).value_or("").substr(0, 8),
            "~vxfffff");
}

TEST(TempNameTest, TakenNamesAreSkippedAndNinetyNineTakenGiveNone) {
  ScratchDirectory dir;
  const uint32_t start = 0x1000;
  for (uint32_t i = 0; i < 98; ++i) {
    dir.Write(MakeTempNameFrom(dir / "m", start + i)->substr(dir.path().size() + 1), "");
  }
  EXPECT_EQ(MakeTempNameFrom(dir / "m", start), dir / "~vx00001.062");
  dir.Write("~vx00001.062", "");
  EXPECT_EQ(MakeTempNameFrom(dir / "m", start), std::nullopt);
}

TEST(TempNameTest, CreateTempFileMakesANewPrivateFile) {
  ScratchDirectory dir;
  FileHandle file;
  std::string name;
  ASSERT_EQ(CreateTempFile(dir / "letter.doc", 0600, &file, &name), kOk);
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(name.rfind(dir / "~vx", 0), 0u) << name;
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  FileHandle second;
  std::string other;
  ASSERT_EQ(CreateTempFile(dir / "letter.doc", 0600, &second, &other), kOk);
  EXPECT_NE(name, other);
}

}  // namespace
}  // namespace vdx
