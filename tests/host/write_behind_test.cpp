// The writer thread of a streamed output: the bytes land in the order
// submitted, however many wait; a write the seam fails (at each call of a
// run, once or for good, as on a full disk) or the system refuses is told
// at the next submit or at the finish, with the system's reason, and
// nothing after it reaches the file.
#include "host/write_behind.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/fault_injection.h"
#include "host/file_system.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ScratchDirectory;

class WriteBehindTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetHostFaults(); }
  void TearDown() override { ResetHostFaults(); }

  static std::vector<uint8_t> Piece(int i) {
    const std::string s = "piece " + std::to_string(i) + "\n";
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  static std::string Pieces(int from, int to) {
    std::string s;
    for (int i = from; i < to; ++i) s += "piece " + std::to_string(i) + "\n";
    return s;
  }

  ScratchDirectory dir_;
};

TEST_F(WriteBehindTest, WritesLandInOrderAndTheWriterCanBeUsedAgain) {
  const std::string path = dir_ / "out";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  WriteBehind w;
  EXPECT_FALSE(WriteBehindActive(w));
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20; ++i) {
      std::vector<uint8_t> data = Piece(round * 20 + i);
      ASSERT_EQ(SubmitWriteBehind(w, fd, data, 0, i % 4 == 3 ? 64 : 0), kHostOk);
      EXPECT_TRUE(data.empty());
    }
    EXPECT_TRUE(WriteBehindActive(w));
    EXPECT_EQ(FinishWriteBehind(w), kHostOk);
    EXPECT_FALSE(WriteBehindActive(w));
    EXPECT_EQ(ScratchDirectory::Read(path), Pieces(0, 20 * (round + 1)));
  }
  ::close(fd);
}

// Every write of a run of six failed in turn, once or from there on.
TEST_F(WriteBehindTest, AFailedWriteIsToldAtTheNextSubmitOrAtTheFinish) {
  constexpr int kWrites = 6;
  for (bool keep_failing : {false, true}) {
    for (int n = 1; n <= kWrites; ++n) {
      SCOPED_TRACE("write " + std::to_string(n) + (keep_failing ? " on" : " once"));
      const std::string path = dir_ / "out";
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(fd, 0);
      ResetHostFaults();
      g_host_faults.active = true;
      g_host_faults.fail_at[static_cast<size_t>(HostCall::kWrite)] = static_cast<uint32_t>(n);
      g_host_faults.keep_failing = keep_failing;
      ClearLastHostError();
      WriteBehind w;
      int told_at = 0;
      for (int i = 1; i <= kWrites && told_at == 0; ++i) {
        std::vector<uint8_t> data = Piece(i);
        if (SubmitWriteBehind(w, fd, data, 0, 0) != kHostOk) told_at = i;
      }
      const Status finished = FinishWriteBehind(w);
      EXPECT_EQ(told_at, n < kWrites ? n + 1 : 0);
      EXPECT_EQ(finished, kHostAccess);
      EXPECT_EQ(LastHostErrorText(), "No space left on device");
      // The writes before the failed one, and none after it.
      EXPECT_EQ(ScratchDirectory::Read(path), Pieces(1, n));
      // The told submit made no call of its own.
      EXPECT_EQ(g_host_faults.calls[static_cast<size_t>(HostCall::kWrite)],
                static_cast<uint32_t>(n));
      ::close(fd);
    }
  }
}

// A descriptor the system will not write: the failure comes back from the
// thread, with the system's reason, and never as a success.
TEST_F(WriteBehindTest, AWriteTheSystemRefusesIsTold) {
  const std::string path = dir_.Write("ro", "");
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ClearLastHostError();
  WriteBehind w;
  bool told = false;
  for (int i = 0; i < 10 && !told; ++i) {
    std::vector<uint8_t> data = Piece(i);
    told = SubmitWriteBehind(w, fd, data, 0, 0) != kHostOk;
  }
  const Status finished = FinishWriteBehind(w);
  EXPECT_TRUE(told || finished == kHostAccess);
  EXPECT_EQ(LastHostErrorText(), "Bad file descriptor");
  ::close(fd);
}

}  // namespace
}  // namespace vdx
