// The files of the file set written back by a batch run: backups with /b:
// and /bn, backup names, backups that cannot be made, kept permission
// bits, a link edited in place of its target, a file of 2 GiB refused, and
// a run whose writes fail (file size limit) leaving every file as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::RunProgram;
using test::ScratchDirectory;
using test::Vdxpack;
using test::Vdxrts;

class FileSetWriteBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto packed = RunProgram(Vdxpack(), {dir_.Write("p.src", "'old' = 'new';\n"), "-o", dir_ / "p.vdp"});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  }
  test::ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"/nologo", "/f:p.vdp", "/p:b"});
    ProgramOptions options;
    options.directory = dir_.path();
    return RunProgram(Vdxrts(), args, options);
  }
  static mode_t Mode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }
  ScratchDirectory dir_;
};

TEST_F(FileSetWriteBackTest, BackupsAndPermissions) {
  dir_.Write("a.txt", "old text");
  dir_.Write("b.doc", "old doc");
  ASSERT_EQ(::chmod((dir_ / "a.txt").c_str(), 0640), 0);
  auto r = Run({"/b:sav", "a.txt"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), "new text");
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt.sav"), "old text");
  EXPECT_EQ(Mode(dir_ / "a.txt"), 0640u);
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "a.txt.bak"));
  auto no_backup = Run({"b.doc", "/bn"});
  EXPECT_EQ(no_backup.status, 0) << no_backup.out;
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "b.doc"), "new doc");
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "b.doc.bak"));
}

// The log the run writes is not one of its inputs: it is neither listed
// nor searched, so it is never refused as changed during the run.
TEST_F(FileSetWriteBackTest, LogFileInTheFileSetIsLeftOut) {
  dir_.Write("a.txt", "old a");
  dir_.Write("run.log", "old log of an earlier run\n");
  auto r = Run({"/l:run.log", "*.txt", "*.log"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("access error"), std::string::npos) << r.out;
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt"), "new a");
  const std::string log = ScratchDirectory::Read(dir_ / "run.log");
  EXPECT_NE(log.find("writing changes to file a.txt"), std::string::npos) << log;
  EXPECT_EQ(log.find("run.log"), std::string::npos) << log;
  EXPECT_EQ(ScratchDirectory::List(dir_.path()),
            (std::vector<std::string>{"a.txt", "a.txt.bak", "p.src", "p.vdp", "run.log"}));

  ProgramOptions options;
  options.directory = dir_.path();
  auto listed = RunProgram(Vdxrts(), {"/nologo", "/fn", "/l:run.log", "*.log", "*.txt"}, options);
  EXPECT_EQ(listed.out, "\nno files found for *.log\n\na.txt\nfound 1 file(s) for *.txt\n\n");
}

// A backup is the whole name and the extension, so files that differ only
// in their extension keep one backup each, and no file is its own backup.
TEST_F(FileSetWriteBackTest, BackupNamesKeepTheWholeName) {
  dir_.Write("conn.c", "old c");
  dir_.Write("conn.h", "old h");
  dir_.Write("x.bak", "old x");
  dir_.Write("conn.c.bak", "from an earlier run");
  auto r = Run({"conn.c", "conn.h", "x.bak"});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::pair<const char*, const char*> files[] = {
      {"conn.c", "new c"},     {"conn.c.bak", "old c"}, {"conn.h", "new h"},
      {"conn.h.bak", "old h"}, {"x.bak", "new x"},      {"x.bak.bak", "old x"}};
  for (const auto& [name, text] : files) EXPECT_EQ(ScratchDirectory::Read(dir_ / name), text) << name;
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "conn.bak"));

  // An empty extension: the name and a dot.
  dir_.Write("e.txt", "old e");
  r = Run({"/b:", "e.txt"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "e.txt"), "new e");
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "e.txt."), "old e");
}

// A backup that cannot be made (its name too long for the host, or a
// directory in its place) keeps the file as it was, says why, and the run
// goes on with the next file.
TEST_F(FileSetWriteBackTest, BackupThatCannotBeMadeKeepsTheFile) {
  const std::string long_name(252, 'n');  // 256 bytes with ".bak"
  dir_.Write(long_name, "old long");
  dir_.Write("d.txt", "old d");
  ASSERT_EQ(::mkdir((dir_ / "d.txt.bak").c_str(), 0755), 0);
  dir_.Write("z.txt", "old z");
  auto r = Run({long_name, "d.txt", "z.txt"});
  EXPECT_NE(r.out.find("\naccess error on file: " + long_name +
                       "\n  its backup name would be longer than 255 bytes; the file is left as it is\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\naccess error on file: d.txt\n  its backup name d.txt.bak is a directory; "
                       "the file is left as it is\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ScratchDirectory::Read(dir_ / long_name), "old long");
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "d.txt"), "old d");
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "z.txt"), "new z");
  std::string listing = RunProgram("/bin/ls", {"-a", dir_.path()}).out;
  EXPECT_EQ(listing.find("~vx"), std::string::npos) << listing;
}

TEST_F(FileSetWriteBackTest, LinkIsEditedInPlaceOfItsTarget) {
  ASSERT_EQ(::mkdir((dir_ / "real").c_str(), 0755), 0);
  dir_.Write("real/t.txt", "old target");
  ASSERT_EQ(::symlink((dir_ / "real/t.txt").c_str(), (dir_ / "l.txt").c_str()), 0);
  auto r = Run({"l.txt"});
  EXPECT_EQ(r.status, 0) << r.out;
  struct stat st;
  ASSERT_EQ(::lstat((dir_ / "l.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "real/t.txt"), "new target");
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "real/t.txt.bak"), "old target");
}

TEST_F(FileSetWriteBackTest, FileOfTwoGibibytesIsRefused) {
  std::string big = dir_.Write("big.txt", "");
  ASSERT_EQ(::truncate(big.c_str(), 0x80000000LL), 0);  // sparse
  dir_.Write("small.txt", "old");
  auto r = Run({"*.txt"});
  EXPECT_NE(r.out.find("invalid file size: big.txt\n"), std::string::npos) << r.out;
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "small.txt"), "new");
  struct stat st;
  ASSERT_EQ(::stat(big.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0x80000000LL);
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "big.txt.bak"));
}

TEST_F(FileSetWriteBackTest, FailingWritesLeaveEveryFile) {
  std::string text = "old " + std::string(200000, 'x');
  dir_.Write("a.txt", text);
  dir_.Write("a.txt.bak", "previous");
  // The limit is inherited by vdxrts; writes past it fail with EFBIG.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {65536, 65536};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto r = Run({"a.txt"});
    bool reported = r.out.find("access error on file: a.txt\n") != std::string::npos;
    ::_exit(reported ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(ScratchDirectory::Read(dir_ / "a.txt") == text);
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt.bak"), "previous");
  std::vector<std::string> left;
  for (const char* name : {"a.txt", "a.txt.bak", "p.src", "p.vdp"})
    if (ScratchDirectory::Exists(dir_ / name)) left.push_back(name);
  EXPECT_EQ(left.size(), 4u);
}

}  // namespace
}  // namespace vdx
