// scripts/setup.sh on a machine where the build tools are missing: a PATH of
// its own holds only sed and stand-ins for id, apt-get and sudo that record
// how they were called, so the install branches run without installing.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class SetupScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((dir_ / "bin").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/bin/sed", (dir_ / "bin/sed").c_str()), 0);
  }

  // A stand-in command: appends its name and arguments to calls.txt, then runs body.
  void Fake(const std::string& name, const std::string& body) {
    const std::string path = dir_.Write("bin/" + name, "#!/bin/sh\necho \"" + name + " $*\" >> '" +
                                                           (dir_ / "calls.txt") + "'\n" + body + "\n");
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }

  ProgramResult RunSetup(const std::vector<std::string>& args) {
    std::vector<std::string> all = {std::string(VDX_SOURCE_DIR) + "/scripts/setup.sh"};
    all.insert(all.end(), args.begin(), args.end());
    ProgramOptions options;
    options.environment = {{"PATH", dir_ / "bin"}};
    return RunProgram("/bin/sh", all, options);
  }

  std::string Calls() const {
    return ScratchDirectory::Exists(dir_ / "calls.txt") ? ScratchDirectory::Read(dir_ / "calls.txt") : "";
  }

  ScratchDirectory dir_;
};

// Everything the programs need is there when the tests run.
TEST_F(SetupScriptTest, NothingMissingPrintsNothing) {
  ProgramOptions options;
  const ProgramResult r = RunProgram("/bin/sh", {std::string(VDX_SOURCE_DIR) + "/scripts/setup.sh", "--demo"}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");
}

TEST_F(SetupScriptTest, CheckListsWhatIsMissing) {
  Fake("apt-get", "exit 0");
  const ProgramResult r = RunSetup({"--check", "--demo"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, StartsWith("missing:\n  g++: C++20 compiler\n  cmake: CMake 3.20 or later\n"
                                "  make: make\n  pkg-config: "));
  EXPECT_EQ(Calls(), "");  // --check never installs
}

// As root: apt-get update, then one install of every missing package; the
// stand-in installs nothing, so the second check fails the script.
TEST_F(SetupScriptTest, RootInstallsWithAptGet) {
  Fake("id", "echo 0");
  Fake("apt-get", "exit 0");
  const ProgramResult r = RunSetup({"--demo"});
  EXPECT_EQ(r.status, 1);
  const std::string calls = Calls();
  EXPECT_THAT(calls, StartsWith("id -u\napt-get update -q\n"
                                "apt-get install -y -q --no-install-recommends g++ cmake make pkg-config"));
  EXPECT_THAT(r.err, HasSubstr("still missing after the install"));
}

TEST_F(SetupScriptTest, UserInstallsThroughPasswordlessSudo) {
  Fake("id", "echo 1000");
  Fake("apt-get", "exit 0");
  Fake("sudo", "[ \"$1\" = -n ] && shift; \"$@\"");
  const ProgramResult r = RunSetup({"--demo"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(Calls(), HasSubstr("sudo apt-get install -y -q --no-install-recommends g++ cmake make pkg-config"));
}

// Without root or a password-less sudo: the line to run, and nothing run.
TEST_F(SetupScriptTest, UserWithoutSudoGetsTheInstallLine) {
  Fake("id", "echo 1000");
  Fake("apt-get", "exit 0");
  Fake("sudo", "exit 1");
  const ProgramResult r = RunSetup({"--demo"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("\n  apt-get install -y g++ cmake make pkg-config"));
  EXPECT_THAT(Calls(), Not(HasSubstr("apt-get install")));
}

TEST_F(SetupScriptTest, FailedInstallIsReported) {
  Fake("id", "echo 0");
  Fake("apt-get", "[ \"$1\" = update ] || exit 100");
  const ProgramResult r = RunSetup({"--demo"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("apt-get failed; the line was:\n  apt-get install -y g++ cmake make pkg-config"));
}

}  // namespace
}  // namespace vdx::test
