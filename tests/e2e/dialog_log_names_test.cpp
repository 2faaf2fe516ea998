// The log as a record a script can trust: a file name that needs it is
// quoted (a line feed in a name cannot forge a line of its own), a line
// that names a file is never wrapped at the screen width nor cut, the undo
// program of the examples puts back exactly the files a run wrote (links
// included), and a log that cannot be written is reported once on
// standard error.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx::test {
namespace {

namespace fs = std::filesystem;

// Nested directories of 200 bytes each: a path of about 2400 bytes, longer
// than any screen and than a message's own length limit.
std::string LongDirectory() {
  std::string path;
  for (char c = 'a'; c < 'm'; ++c) path += std::string(200, c) + "/";
  return path;
}

class DialogLogNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("p.src", "'old' = 'new';\n");
    ASSERT_EQ(RunProgram(Vdxpack(), {dir_ / "p.src", "-o", dir_ / "p.vdp"}).status, 0);
    fs::create_directories(dir_ / ("tree/" + LongDirectory()));
  }

  // Every regular file under tree/ with its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "tree"))
      if (entry.is_regular_file())
        files[fs::relative(entry.path(), dir_ / "tree").string()] =
            ScratchDirectory::Read(entry.path().string());
    return files;
  }

  ProgramResult Edit(const std::string& log) {
    ProgramOptions options;
    options.directory = dir_ / "tree";
    return RunProgram(Vdxrts(), {"/nologo", "/f:../p.vdp", "/p:b", "/s", "*", "/l:" + log},
                      options);
  }

  ScratchDirectory dir_;
};

// The name as the log gives it, and whether the run writes it.
struct Named {
  std::string name;
  std::string logged;
};

const std::vector<Named>& HostileNames() {
  static const std::vector<Named> names = {
      {"x\nwriting changes to file victim.txt", "\"x\\nwriting changes to file victim.txt\""},
      {"y\rz.txt", "\"y\\rz.txt\""},
      {"ends in a blank.txt ", "\"ends in a blank.txt \""},
      {" starts with one.txt", "\" starts with one.txt\""},
      {"say \"hi\".txt", "\"say \\\"hi\\\".txt\""},
      {"it's here.txt", "it's here.txt"},
      {"tab\tbell\a.txt", "\"tab\\tbell\\a.txt\""},
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      {LongDirectory() + "deep.txt", LongDirectory() + "deep.txt"},
  };
  return names;
}

TEST_F(DialogLogNamesTest, EachNameIsOneWholeLineInItsQuotedForm) {
  dir_.Write("tree/victim.txt", "stale\n");
  for (const Named& n : HostileNames()) dir_.Write("tree/" + n.name, "old\n");
  const ProgramResult r = Edit("../run.log");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> written;
  std::istringstream log(ScratchDirectory::Read(dir_ / "run.log"));
  for (std::string line; std::getline(log, line);)
    if (line.rfind("writing changes to file ", 0) == 0) written.push_back(line.substr(24));
  std::vector<std::string> expected;
  for (const Named& n : HostileNames()) expected.push_back(n.logged);
  std::sort(written.begin(), written.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(written, expected);  // victim.txt, holding no match, is not among them
  EXPECT_NE(ScratchDirectory::Read(dir_ / "run.log")
                .find("\nfile: " + LongDirectory() + "deep.txt, found 1 match(es), 1 replaced\n"),
            std::string::npos);
}

TEST_F(DialogLogNamesTest, UndoProgramPutsBackExactlyTheWrittenFiles) {
  for (const Named& n : HostileNames()) dir_.Write("tree/" + n.name, "old\n");
  dir_.Write("tree/untouched.txt", "nothing to change\n");
  dir_.Write("tree/other.txt.bak", "a backup of another day\n");  // holds no match
  // Links: the log names the file written, whose backup is beside it.
  fs::create_directory(dir_ / "tree/target");
  dir_.Write("tree/target/it's \"linked\".txt", "old\n");
  fs::create_symlink("target/it's \"linked\".txt", dir_ / "tree/link\nto.txt");
  const auto before = Snapshot();
  ASSERT_EQ(Edit("../run.log").status, 0);
  ASSERT_NE(Snapshot(), before);
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "tree/target/it's \"linked\".txt.bak"), "old\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "tree/link\nto.txt"));
  ProgramOptions options;
  options.directory = dir_ / "tree";
  const ProgramResult undo = RunProgram(
      "/bin/sh",
      {"-c", "LC_ALL=C awk -f \"$0\" ../run.log | sh -e", std::string(VDX_SOURCE_DIR) + "/examples/undo_run.awk"},
      options);
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(fs::is_symlink(dir_ / "tree/link\nto.txt"));
}

// Prompts show hot keys from brackets; a name's own brackets are not
// taken for them, on the screen or in the log.
TEST_F(DialogLogNamesTest, BracketsOfANameAreShownInPrompts) {
  dir_.Write("tree/a[1].txt", "old\n");
  ProgramOptions options;
  options.directory = dir_ / "tree";
  options.input = "yyyy";  // replace, go on, write
  const ProgramResult r =
      RunProgram(Vdxrts(), {"/nologo", "/f:../p.vdp", "/l:../run.log", "a*.txt"}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "tree/a[1].txt"), "new\n");
  for (const std::string& said : {r.out, ScratchDirectory::Read(dir_ / "run.log")}) {
    EXPECT_NE(said.find("file: a[1].txt, line: 1, offset: 0x0 = 0\n"), std::string::npos) << said;
    EXPECT_NE(said.find("\nwriting changes to file a[1].txt\n"), std::string::npos) << said;
  }
  EXPECT_NE(r.out.find("\nwrite changes to file a[1].txt ?\n"), std::string::npos) << r.out;
}

// A full disk under the log: the run writes every file, says once on
// standard error that the log is incomplete and why, and the log holds
// what fitted.
TEST_F(DialogLogNamesTest, ALogThatCannotBeWrittenIsReportedOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  const std::string disk = dir_ / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{disk};
  for (int i = 0; i < 200; ++i) dir_.Write("tree/f" + std::to_string(i) + ".txt", "old\n");
  const ProgramResult r = Edit(disk + "/run.log");
  EXPECT_EQ(r.status, 4);  // a file of the run could not be written
  const std::string said = "vdxrts: cannot write log file " + disk +
                           "/run.log: No space left on device; the log is incomplete\n";
  EXPECT_EQ(r.err, said);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(ScratchDirectory::Read(dir_ / ("tree/f" + std::to_string(i) + ".txt")), "new\n") << i;
  const std::string log = ScratchDirectory::Read(disk + "/run.log");
  EXPECT_GT(log.size(), 0u);
  EXPECT_LE(log.size(), 16u * 1024);
}

}  // namespace
}  // namespace vdx::test
