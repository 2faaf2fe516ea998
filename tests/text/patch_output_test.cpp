// The patch output of /u: the paths it names, the patch file it refuses,
// and entries whose every failing file call is reported, never lost.
#include "text/patch_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/fault_injection.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ScratchDirectory;

class PatchOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPatchOutput();
    ResetHostFaults();
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    cwd_ = buffer;
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    ResetHostFaults();
    (void)ClosePatchOutput();
    ResetPatchOutput();
    EXPECT_EQ(::chdir(cwd_.c_str()), 0);
  }
  std::string cwd_;
  std::string note_;
  ScratchDirectory dir_;
};

TEST_F(PatchOutputTest, PathsAreRelativeToTheWorkingDirectory) {
  struct Case {
    std::string file, path;
  };
  const std::string here = dir_.path();
  std::string parent = here.substr(0, here.rfind('/'));
  std::string last = here.substr(here.rfind('/') + 1);
  const Case cases[] = {
      {"src/a.c", "src/a.c"},
      {"c:src\\a.c", "src/a.c"},
      {"./src/../b/./a.c", "b/a.c"},
      {"c:" + here + "/src/a.c", "src/a.c"},
      {here + "/a.c", "a.c"},
      {parent + "/other/a.c", "../other/a.c"},
      {"../" + last + "/a.c", "a.c"},
  };
  for (const Case& c : cases) EXPECT_EQ(PatchPath(c.file), c.path) << c.file;
}

TEST_F(PatchOutputTest, RefusesADirectoryAndAnUncreatableFile) {
  EXPECT_EQ(OpenPatchOutput(dir_.path()), kErrInvalidName);
  EXPECT_FALSE(PatchOutputActive());
  EXPECT_EQ(OpenPatchOutput(dir_ / "missing/p.patch"), kErrAccess);
  EXPECT_FALSE(PatchOutputActive());
  EXPECT_EQ(OpenPatchOutput(""), kErrInvalidName);
}

TEST_F(PatchOutputTest, EntriesOfChangedAndNewFiles) {
  dir_.Write("a.txt", "old\n");
  dir_.Write("a.tmp", "new\n");
  dir_.Write("n.tmp", "made\n");
  ASSERT_EQ(OpenPatchOutput("p.patch"), kOk);
  EXPECT_EQ(PatchDisplayName(), "p.patch");
  ASSERT_EQ(AddPatchEntry("a.txt", "a.tmp", false, &note_), kOk);
  ASSERT_EQ(AddPatchEntry("c:n.txt", "n.tmp", false, &note_), kOk);
  // a.txt again: the same text adds nothing, another one is refused.
  ASSERT_EQ(AddPatchEntry("./a.txt", "a.tmp", false, &note_), kOk);
  EXPECT_EQ(note_, "");
  EXPECT_EQ(AddPatchEntry("a.txt", "n.tmp", false, &note_), kErrAccess);
  EXPECT_NE(note_.find("the patch already changes this file"), std::string::npos) << note_;
  ASSERT_EQ(ClosePatchOutput(), kOk);
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "p.patch"),
            "diff --git a/a.txt b/a.txt\n"
            "index 3367afd..3e75765 100644\n"
            "--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-old\n+new\n"
            "diff --git a/n.txt b/n.txt\n"
            "new file mode 100644\n"
            "index 0000000..c5f1b8e\n"
            "--- /dev/null\n+++ b/n.txt\n@@ -0,0 +1 @@\n+made\n");
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), "old\n");
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "n.txt"));
}

// Every file call of an entry and the close, failed in turn: the failure
// is reported by the entry or by the close.
TEST_F(PatchOutputTest, EveryFailingCallIsReported) {
  dir_.Write("a.txt", "old\n");
  dir_.Write("a.tmp", "new\n");
  for (uint32_t n = 1;; ++n) {
    ResetHostFaults();
    ASSERT_EQ(OpenPatchOutput("p.patch"), kOk);
    g_host_faults.active = true;
    g_host_faults.fail_any_at = n;
    Status entry = AddPatchEntry("a.txt", "a.tmp", false, &note_);
    Status closed = ClosePatchOutput();
    bool injected = g_host_faults.injected > 0;
    g_host_faults.active = false;
    if (!injected) {
      EXPECT_EQ(entry, kOk);
      EXPECT_EQ(closed, kOk);
      EXPECT_GT(n, 3u);  // reads, the write and the flush were all failed once
      break;
    }
    EXPECT_TRUE(entry != kOk || closed != kOk)
        << "call " << n << " (" << HostCallName(g_host_faults.last_failed) << ")";
  }
}

}  // namespace
}  // namespace vdx
