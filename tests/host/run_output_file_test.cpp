// Tests of the log and patch file opener: a regular file is created or
// opened (emptied on request); a link, FIFO, device, socket or directory at
// the name is refused at once with its reason, and what a link points to is
// never touched.
#include "host/run_output_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "host/fault_injection.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ScratchDirectory;

// Opens names of many kinds through OpenRunOutputFile and judges it by the host code, the fields
// of RunOutputFile and what is on disk afterwards. The first test covers names that may be opened,
// the second those refused for what they are, and the third system calls made to fail through the
// global g_host_faults. Each test works in its own ScratchDirectory.
TEST(RunOutputFileTest, OpensOrCreatesARegularFile) {
  ScratchDirectory dir;
  dir.Write("old.log", "earlier run\n");
  struct Case {
    const char* name;
    bool truncate;
    bool created;
    const char* left;  // what the file holds once opened
  };
  // The name new.log does not exist yet, so created is true; old.log does, so created is false and
  // its earlier text must be gone before anything is written.
  for (const Case& c : {Case{"new.log", true, true, ""}, Case{"old.log", true, false, ""}}) {
    RunOutputFile out;
    ASSERT_EQ(OpenRunOutputFile(dir / c.name, c.truncate, &out), kHostOk) << c.name;
    EXPECT_EQ(out.created, c.created) << c.name;
    EXPECT_EQ(ScratchDirectory::Read(dir / c.name), c.left) << c.name;
    ASSERT_EQ(WriteFile(out.file, "x", 1), kHostOk);
    // Read back while out is still open: the byte must be in the file already, without waiting for
    // a close.
    EXPECT_EQ(ScratchDirectory::Read(dir / c.name), "x") << c.name;
  }
  // The patch keeps what the file holds until the run starts.
  dir.Write("p.patch", "kept");
  RunOutputFile out;
  ASSERT_EQ(OpenRunOutputFile(dir / "p.patch", false, &out), kHostOk);
  EXPECT_EQ(ScratchDirectory::Read(dir / "p.patch"), "kept");
  // A created file that is abandoned is removed by its name in its directory.
  RunOutputFile made;
  ASSERT_EQ(OpenRunOutputFile(dir / "gone.patch", false, &made), kHostOk);
  RemoveRunOutputFile(made);
  EXPECT_FALSE(ScratchDirectory::Exists(dir / "gone.patch"));
}

TEST(RunOutputFileTest, RefusesWhatIsNoRegularFileBeforeWriting) {
  ScratchDirectory dir;
  dir.Write("victim", "secret\n");
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "link.log").c_str()), 0);
  // The target is missing, so an open that followed this link with permission to create would make
  // the file; the check on "none" at the end would catch that.
  ASSERT_EQ(::symlink((dir / "none").c_str(), (dir / "dangling.log").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "read-fifo").c_str(), 0600), 0);
  // Opening a FIFO to read would wait for a writer without O_NONBLOCK. With this reader held open,
  // a write-only open of read-fifo could succeed, while the other FIFO has no reader to let it
  // through; both must be refused for their type.
  const int reader = ::open((dir / "read-fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sock_path = dir / "sock";
  // Strictly less, so that the zeroed sun_path keeps a terminating NUL after the copied name.
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  sock_path.copy(address.sun_path, sock_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::mkdir((dir / "sub").c_str(), 0700);

  struct Case {
    std::string path;
    OutputRefusal refusal;
    const char* text;
  };
  // A null text leaves the wording unchecked. The drive prefix "c:" alone is refused as a
  // directory, whereas "d:x.log" fails as a name that cannot be opened.
  const Case cases[] = {
      {dir / "link.log", OutputRefusal::kSymbolicLink,
       "  it is a symbolic link, not a regular file; nothing is written to it\n"},
      {dir / "dangling.log", OutputRefusal::kSymbolicLink, nullptr},
      {dir / "fifo", OutputRefusal::kSpecial,
       "  it is a FIFO, a device or a socket, not a regular file; nothing is written to it\n"},
      {dir / "read-fifo", OutputRefusal::kSpecial, nullptr},
      {"/dev/null", OutputRefusal::kSpecial, nullptr},
      {"/dev/full", OutputRefusal::kSpecial, nullptr},
      {sock_path, OutputRefusal::kSpecial, nullptr},
      {dir / "sub", OutputRefusal::kDirectory, nullptr},
      {dir / "sub/", OutputRefusal::kDirectory, nullptr},
      {"c:", OutputRefusal::kDirectory, nullptr},
      {dir / "missing/x.log", OutputRefusal::kCannotOpen, "  No such file or directory\n"},
      {"d:x.log", OutputRefusal::kCannotOpen, nullptr},
  };
  for (const Case& c : cases) {
    RunOutputFile out;
    // Truncation is requested for each case, so following link.log by mistake would empty the
    // victim file, which is read again after the loop.
    EXPECT_EQ(OpenRunOutputFile(c.path, true, &out), kHostAccess) << c.path;
    EXPECT_EQ(out.refusal, c.refusal) << c.path;
    EXPECT_FALSE(out.file.IsOpen()) << c.path;
    if (c.text) {
      EXPECT_EQ(OutputRefusalText(out), c.text) << c.path;
    }
  }
  EXPECT_EQ(ScratchDirectory::Read(dir / "victim"), "secret\n");
  EXPECT_FALSE(ScratchDirectory::Exists(dir / "none"));
  ::close(reader);
  ::close(sock);
}

TEST(RunOutputFileTest, AFailedCallRefusesWithTheSystemsReason) {
  ScratchDirectory dir;
  for (HostCall call : {HostCall::kOpen, HostCall::kStat, HostCall::kCreate}) {
    // The fault settings are global: clearing them first keeps one round's failing call out of the
    // next. The loop uses EXPECT and not ASSERT, so a failed check still reaches the reset after
    // it.
    ResetHostFaults();
    g_host_faults.active = true;
    g_host_faults.fail_at[static_cast<size_t>(call)] = 1;
    g_host_faults.error = EACCES;
    RunOutputFile out;
    EXPECT_EQ(OpenRunOutputFile(dir / "x.log", true, &out), kHostAccess) << HostCallName(call);
    EXPECT_EQ(OutputRefusalText(out), "  Permission denied\n") << HostCallName(call);
    // The name is absent when the first round starts and must still be absent after each one, even
    // when the failing call is the one that creates.
    EXPECT_FALSE(ScratchDirectory::Exists(dir / "x.log")) << HostCallName(call);
  }
  ResetHostFaults();
}

}  // namespace
}  // namespace vdx
