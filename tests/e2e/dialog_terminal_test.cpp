// One interactive session of vdxrts on a real pseudo-terminal: the match
// in reverse video between its context, the replace prompt with hot keys
// instead of brackets, a replacement confirmed key by key without Enter,
// and the file written. The test plays the terminal.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "support/dialog_run.h"

namespace vdx::test {
namespace {

// Starts vdxrts in directory on a new 80 x 25 pseudo-terminal; the
// terminal's master side goes to *master. Returns the child, or -1.
pid_t StartOnTerminal(const std::string& directory, const std::vector<std::string>& args,
                      int* master) {
  const std::string program = Vdxrts();
  struct winsize size = {};
  size.ws_col = 80;
  size.ws_row = 25;
  const pid_t child = forkpty(master, nullptr, nullptr, &size);
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm", 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return child;
}

struct Answer {
  const char* when;  // text that must have appeared (counted from the last answer)
  const char* key;
};

TEST_F(DialogRunTest, InteractiveSessionOnATerminal) {
  Pack("'two' = 'TWO';\n");
  Write("a.txt", "one two three\n");
  int master = -1;
  const pid_t child = StartOnTerminal(dir_.path(), {"/nologo", "/f:p.vdx", "a.txt"}, &master);
  ASSERT_GE(child, 0);

  const Answer answers[] = {
      {"uit) ", "y"},            // replace prompt
      {"uit) ", "y"},            // statistics prompt
      {"uit) ", "y"},            // write prompt
  };
  size_t next = 0;
  size_t answered_at = 0;  // output length when the last answer was sent
  std::string out;
  int status = -1;
  bool exited = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) out.append(buffer, static_cast<size_t>(n));
    }
    // Answer the cursor-position report: the cursor is on row 1.
    const size_t ask = out.find("\x1b[6n", answered_at);
    if (ask != std::string::npos) {
      out.erase(ask, 4);
      ASSERT_EQ(write(master, "\x1b[1;1R", 6), 6);
    }
    if (next < std::size(answers) && out.find(answers[next].when, answered_at) != std::string::npos) {
      ASSERT_EQ(write(master, answers[next].key, 1), 1);  // one key, no Enter
      answered_at = out.size();
      ++next;
    }
    if (waitpid(child, &status, WNOHANG) == child) {
      exited = true;
      break;
    }
  }
  if (!exited) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    close(master);
    FAIL() << "vdxrts did not finish; output:\n" << out;
  }
  // Drain what is left after the exit.
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  close(master);

  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_EQ(next, std::size(answers)) << out;

  // The match, then its replacement, each in reverse video (SGR 7) right
  // after the context before it and followed by normal attributes.
  const std::regex match("one \x1b\\[[0-9;]*7[0-9;]*mtwo\x1b\\[[0-9;]*m three");
  const std::regex replacement("one \x1b\\[[0-9;]*7[0-9;]*mTWO\x1b\\[[0-9;]*m three");
  EXPECT_TRUE(std::regex_search(out, match)) << out;
  EXPECT_TRUE(std::regex_search(out, replacement)) << out;
  // Hot keys in reverse video instead of brackets.
  EXPECT_THAT(out, ::testing::HasSubstr("okay? ("));
  EXPECT_THAT(out, ::testing::HasSubstr("\x1b[0;7my\x1b[0;1mes / "));
  EXPECT_EQ(out.find("[y]"), std::string::npos);
  EXPECT_THAT(out, ::testing::HasSubstr("... replaced"));
  EXPECT_THAT(out, ::testing::HasSubstr("writing changes to file a.txt"));

  EXPECT_EQ(Read("a.txt"), "one TWO three\n");
  EXPECT_EQ(Read("a.bak"), "one two three\n");
}

// Matches shown without confirmation scroll by; a key typed meanwhile
// interrupts the run at once with the cmd prompt, and q there ends it.
TEST_F(DialogRunTest, KeyInterruptsMatchesScrollingBy) {
  Pack("'two';\n");
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "two\n";
  Write("a.txt", text);
  int master = -1;
  const pid_t child = StartOnTerminal(dir_.path(), {"/nologo", "/f:p.vdx", "/p:-cm", "a.txt"}, &master);
  ASSERT_GE(child, 0);
  std::string out;
  bool key_sent = false, quit_sent = false, exited = false;
  size_t interrupt_at = std::string::npos;
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char buffer[8192];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) out.append(buffer, static_cast<size_t>(n));
    }
    const size_t ask = out.find("\x1b[6n");
    if (ask != std::string::npos) {
      out.erase(ask, 4);
      ASSERT_EQ(write(master, "\x1b[1;1R", 6), 6);
    }
    if (!key_sent && out.find("offset: 0x4 = 4") != std::string::npos) {
      ASSERT_EQ(write(master, "x", 1), 1);
      key_sent = true;
    }
    if (interrupt_at == std::string::npos) interrupt_at = out.find("INTERRUPT");
    if (!quit_sent && interrupt_at != std::string::npos &&
        out.find("uit ", interrupt_at) != std::string::npos) {
      ASSERT_EQ(write(master, "q", 1), 1);
      quit_sent = true;
    }
    if (waitpid(child, &status, WNOHANG) == child) {
      exited = true;
      break;
    }
  }
  if (!exited) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  close(master);
  ASSERT_TRUE(exited) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
  ASSERT_NE(interrupt_at, std::string::npos);
  EXPECT_EQ(out.find("continue? ("), std::string::npos);  // never asked
  EXPECT_NE(out.find("cmd: "), std::string::npos);
  EXPECT_NE(out.find("... run aborted by user"), std::string::npos);
  // Stopped long before the end of the text.
  const std::regex found("found ([0-9]+) match\\(es\\)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, found));
  EXPECT_LT(std::stoi(m[1].str()), 20000);
  EXPECT_EQ(Read("a.txt"), text);
}

}  // namespace
}  // namespace vdx::test
