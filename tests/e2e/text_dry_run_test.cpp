// A run that changes nothing writes nothing: no swap file is created, not
// even for a text larger than the text pools, so such a run works in a
// directory that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::RunProgram;
using test::ScratchDirectory;

// Lines with a hit now and then.
std::string Text(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += i % 100 == 0 ? "the colour of the wall\n" : "a filler line of text to pad the block out\n";
  }
  return text;
}

TEST(TextDryRunTest, ARunThatChangesNothingNeedsNoWritableDirectory) {
  struct Case {
    const char* what;
    size_t size;
  };
  // 40 MB is more text than the records of the pools cover.
  for (const Case& c : {Case{"a text that fits the pools", 200'000},
                        Case{"a text larger than the pools", 40'000'000}}) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    auto packed = RunProgram(test::Vdxpack(), {dir.Write("p.src", "'colour' word = 'color';\n"), "-o",
                                               dir / "p.vdp"});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    const std::string text = Text(c.size);
    dir.Write("t.txt", text);
    ::unlink((dir / "p.src").c_str());
    // Read-only; root writes anyway, so the run is made as nobody. An
    // unchanged modification time shows that nothing came or went.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    ProgramOptions options;
    options.directory = dir.path();
    if (::geteuid() == 0) options.user = 65534;
    struct stat before {};
    ASSERT_EQ(::stat(dir.path().c_str(), &before), 0);
    auto run = RunProgram(test::Vdxrts(), {"/nologo", "/f:p.vdp", "/p:b:-er", "t.txt"}, options);
    struct stat after {};
    ASSERT_EQ(::stat(dir.path().c_str(), &after), 0);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("access error"), std::string::npos) << run.out;
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    std::string listing = RunProgram("/bin/ls", {"-a", dir.path()}).out;
    EXPECT_EQ(listing, ".\n..\np.vdp\nt.txt\n");
    EXPECT_TRUE(ScratchDirectory::Read(dir / "t.txt") == text);
  }
}

}  // namespace
}  // namespace vdx
