// A sparse file keeps its holes when a run writes it: the unchanged pages
// of zeros stay holes (a hole at the end included), every byte reads back
// as the text the run made, and a file without holes gets none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx::test {
namespace {

constexpr off_t kMiB = 1 << 20;

// Writes each (offset, bytes) into a file of size bytes whose rest is holes.
void WriteSparse(const std::string& path, off_t size,
                 const std::vector<std::pair<off_t, std::string>>& pieces) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  for (const auto& [at, bytes] : pieces)
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

std::string Expected(off_t size, const std::vector<std::pair<off_t, std::string>>& pieces) {
  std::string text(static_cast<size_t>(size), '\0');
  for (const auto& [at, bytes] : pieces) text.replace(static_cast<size_t>(at), bytes.size(), bytes);
  return text;
}

int64_t AllocatedBytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_blocks) * 512 : -1;
}

TEST(TextSparseFileTest, HolesOfUnchangedRegionsStayHoles) {
  ScratchDirectory dir;
  ASSERT_EQ(RunProgram(Vdxpack(), {dir.Write("p.src", "'old' = 'newer';\n"), "-o", dir / "p.vdp"}).status, 0);
  struct Case {
    const char* what;
    off_t size;
    std::vector<std::pair<off_t, std::string>> before, after;
  };
  const Case cases[] = {
      {"holes between and after the text", 64 * kMiB,
       {{0, "old start\n"}, {20 * kMiB + 100, "an old middle\n"}},
       {{0, "newer start\n"}, {20 * kMiB + 102, "an newer middle\n"}}},
      {"a hole, then text ending inside a page", 8 * kMiB + 5,
       {{8 * kMiB - 3, "old\n"}},
       {{8 * kMiB - 3, "newer\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir / "s.txt";
    WriteSparse(file, c.size, c.before);
    const off_t grown = c.size + 2 * static_cast<off_t>(c.after.size());
    const ProgramResult r = RunProgram(Vdxrts(), {"/nologo", "/f:" + dir / "p.vdp", "/p:b", "/bn", file});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ScratchDirectory::Read(file) == Expected(grown, c.after));
    EXPECT_LT(AllocatedBytes(file), 1 * kMiB);
  }
  // Zeros that were written, not holes, stay written.
  const std::string dense = dir.Write("d.txt", "old\n" + std::string(4 * kMiB, '\0'));
  const ProgramResult r = RunProgram(Vdxrts(), {"/nologo", "/f:" + dir / "p.vdp", "/p:b", "/bn", dense});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(ScratchDirectory::Read(dense) == "newer\n" + std::string(4 * kMiB, '\0'));
  EXPECT_GE(AllocatedBytes(dense), 4 * kMiB);
}

}  // namespace
}  // namespace vdx::test
