// A run whose swap file cannot be written (a file size limit, as on a full
// disk): the program ends for that text, the failure is reported once with
// the edited file and the swap file, the file stays as it was, no swap file
// is left behind, and the run goes on with the next file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/scratch_directory.h"
#include "support/timed_run.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::ProgramResult;
using test::RunProgram;
using test::ScratchDirectory;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Lines with a hit now and then: every block it touches changes, and the
// changed text is more than the text pools hold, so it must be swapped.
std::string BigText() {
  std::string text;
  for (int i = 0; text.size() < 12'000'000; ++i) {
    text += i % 40 == 0 ? "an old line\n" : "a filler line of text to pad the block out\n";
  }
  return text;
}

TEST(TextSwapFailureTest, RunEndsForTheTextKeepsItAndGoesOnWithTheNext) {
  ScratchDirectory dir;
  auto packed = RunProgram(test::Vdxpack(), {dir.Write("p.src", "'old' = 'new';\n"), "-o", dir / "p.vdp"});
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  const std::string big = BigText();
  dir.Write("a.txt", big);
  dir.Write("b.txt", "an old line\n");

  // The limit is inherited by vdxrts: the swap file cannot grow past it.
  // The result travels back through a pipe from the child that set it.
  int result_pipe[2];
  ASSERT_EQ(::pipe(result_pipe), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(result_pipe[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {65536, 65536};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ProgramOptions options;
    options.directory = dir.path();
    ProgramResult r = test::RunTimed(test::Vdxrts(), {"/nologo", "/f:p.vdp", "/p:b", "a.txt", "b.txt"},
                                     options, 60);
    std::string message = std::to_string(r.status) + "\n" + r.out;
    (void)!::write(result_pipe[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(result_pipe[1]);
  std::string message;
  char chunk[4096];
  for (ssize_t got; (got = ::read(result_pipe[0], chunk, sizeof chunk)) > 0;) message.append(chunk, got);
  ::close(result_pipe[0]);
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);

  size_t line_end = message.find('\n');
  ASSERT_NE(line_end, std::string::npos) << message;
  const int status = std::stoi(message.substr(0, line_end));
  const std::string out = message.substr(line_end + 1);
  EXPECT_EQ(status, 4) << out;  // not 124: the run did not hang
  EXPECT_EQ(Count(out, "access error on file: a.txt\n"), 1u) << out;
  EXPECT_EQ(Count(out, "the swap file ~vx"), 1u) << out;
  EXPECT_NE(out.find("could not be written; the file is left as it was\n"), std::string::npos) << out;
  EXPECT_TRUE(ScratchDirectory::Read(dir / "a.txt") == big);
  EXPECT_FALSE(ScratchDirectory::Exists(dir / "a.txt.bak") || ScratchDirectory::Exists(dir / "a.bak"));
  EXPECT_EQ(ScratchDirectory::Read(dir / "b.txt"), "an new line\n");
  std::string listing = RunProgram("/bin/ls", {"-a", dir.path()}).out;
  EXPECT_EQ(listing.find("~vx"), std::string::npos) << listing;
}

}  // namespace
}  // namespace vdx
