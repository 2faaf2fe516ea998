// The host's fault seam: calls are counted only while it is on, the chosen
// call of a kind (or of any kind) fails with nothing done, and a failure can
// be made to last, as on a full disk.
#include "host/fault_injection.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/file_system.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ScratchDirectory;

// The fault record g_host_faults is global, so it is reset on both sides of each test, and a fault
// left armed cannot reach the next one. TearDown runs before dir_ is destroyed, so the scratch
// directory is removed with the faults off.
class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetHostFaults(); }
  void TearDown() override { ResetHostFaults(); }
  ScratchDirectory dir_;
};

TEST_F(FaultInjectionTest, OffCountsNothing) {
  std::string a = dir_.Write("a", "x");
  FileStatus st;
  ASSERT_EQ(GetFileStatus(a, &st), kHostOk);
  EXPECT_EQ(g_host_faults.all_calls, 0u);
}

TEST_F(FaultInjectionTest, NthCallOfAKindFailsWithNothingDone) {
  std::string a = dir_ / "a";
  bool taken = false;
  FileHandle file;
  g_host_faults.active = true;
  // Calls are numbered from 1 within their kind: the value 2 lets the first write through and
  // fails the second, whatever creates or closes come between.
  g_host_faults.fail_at[static_cast<size_t>(HostCall::kWrite)] = 2;
  ASSERT_EQ(CreateFileExclusive(a, 0600, &file, &taken), kHostOk);
  EXPECT_EQ(WriteFile(file, "one", 3), kHostOk);
  EXPECT_EQ(WriteFile(file, "two", 3), kHostAccess);
  // ENOSPC is what a failure gives while the error field is left as the reset set it.
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(WriteFile(file, "six", 3), kHostOk);  // only the second
  // The refused write is counted too: three calls, one of them injected.
  EXPECT_EQ(g_host_faults.calls[static_cast<size_t>(HostCall::kWrite)], 3u);
  EXPECT_EQ(g_host_faults.calls[static_cast<size_t>(HostCall::kCreate)], 1u);
  EXPECT_EQ(g_host_faults.injected, 1u);
  EXPECT_EQ(g_host_faults.last_failed, HostCall::kWrite);
  EXPECT_EQ(CloseFile(file), kHostOk);
  // The refused "two" left no bytes and did not move the file position, so "six" follows "one"
  // directly.
  EXPECT_EQ(ScratchDirectory::Read(a), "onesix");
}

TEST_F(FaultInjectionTest, NthCallOfAnyKindAndKeepFailing) {
  std::string a = dir_.Write("a", "x");
  g_host_faults.active = true;
  // This count runs across kinds: the status call is 1, the rename 2. keep_failing then makes the
  // removal, call 3, fail as well.
  g_host_faults.fail_any_at = 2;
  g_host_faults.keep_failing = true;
  FileStatus st;
  EXPECT_EQ(GetFileStatus(a, &st), kHostOk);                        // 1: lstat
  EXPECT_EQ(RenameFile(a, dir_ / "b"), kHostAccess);                // 2
  EXPECT_EQ(RemoveFile(a), kHostAccess);                            // 3, still failing
  EXPECT_EQ(g_host_faults.injected, 2u);
  EXPECT_EQ(g_host_faults.last_failed, HostCall::kUnlink);
  EXPECT_TRUE(ScratchDirectory::Exists(a));
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "b"));
}

TEST_F(FaultInjectionTest, FailedCloseStillReleasesTheDescriptor) {
  std::string a = dir_.Write("a", "x");
  FileHandle file;
  ASSERT_EQ(OpenFileForReading(a, &file), kHostOk);
  // CloseFile clears the handle even when it fails, so the number is saved first to ask the system
  // about it afterwards.
  int fd = file.fd;
  g_host_faults.active = true;
  g_host_faults.fail_at[static_cast<size_t>(HostCall::kClose)] = 1;
  EXPECT_EQ(CloseFile(file), kHostAccess);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // not leaked
}

TEST_F(FaultInjectionTest, ChosenErrnoIsGiven) {
  std::string a = dir_.Write("a", "x");
  g_host_faults.active = true;
  g_host_faults.fail_at[static_cast<size_t>(HostCall::kOpen)] = 1;
  // The status follows from the errno: ENOENT comes back as kHostFileNotFound, where the default
  // ENOSPC gave kHostAccess.
  g_host_faults.error = ENOENT;
  FileHandle file;
  EXPECT_EQ(OpenFileForReading(a, &file), kHostFileNotFound);
  EXPECT_STREQ(HostCallName(HostCall::kPwrite), "pwrite");
}

}  // namespace
}  // namespace vdx
