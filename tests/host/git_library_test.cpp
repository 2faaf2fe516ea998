// libgit2 is loaded at its first use: a library that cannot be loaded
// makes a patch entry fail with the loader's reason, and a walk with the
// ignore rules hears of it once and goes on without them; once it can be
// loaded again, everything works as before.
#include "host/git_library.h"

#include <gtest/gtest.h>

#include <string>

#include "host/git_repository.h"
#include "host/unified_diff.h"

namespace vdx {
namespace {

struct GitLibraryTest : ::testing::Test {
  void TearDown() override {
    CloseGitRepositories();
    ResetGitLibraryPlace();
  }
};

TEST_F(GitLibraryTest, MissingLibraryIsReportedAndLaterUseWorks) {
  const std::string old_text = "one\n";
  std::string diff, reason;
  g_git_library_place.name = "libvdx-no-such-library.so.0";
  EXPECT_NE(MakeUnifiedDiff("x", &old_text, "two\n", false, false, &diff, &reason), kHostOk);
  EXPECT_NE(reason.find("libvdx-no-such-library.so.0"), std::string::npos) << reason;
  EXPECT_TRUE(diff.empty());

  GitDirectory git;
  EXPECT_NE(FindGitDirectory(".", &git, &reason), kHostOk);
  EXPECT_NE(reason.find("libvdx-no-such-library.so.0"), std::string::npos) << reason;
  EXPECT_EQ(FindGitDirectory(".", &git, &reason), kHostOk) << "said once";
  EXPECT_TRUE(reason.empty()) << reason;
  EXPECT_EQ(git.repository, -1);
  CloseGitRepositories();

  ResetGitLibraryPlace();
  ASSERT_EQ(MakeUnifiedDiff("x", &old_text, "two\n", false, false, &diff, &reason), kHostOk)
      << reason;
  EXPECT_NE(diff.find("-one\n+two\n"), std::string::npos) << diff;
  std::string loaded_reason;
  EXPECT_NE(LoadGitLibrary(&loaded_reason), nullptr) << loaded_reason;
}

}  // namespace
}  // namespace vdx
