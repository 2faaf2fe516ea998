// One interactive session of vdxrts on a real pseudo-terminal: the match
// in reverse video between its context, the replace prompt with hot keys
// instead of brackets, a replacement confirmed key by key without Enter,
// and the file written. The test plays the terminal.
#include <gmock/gmock.h>

#include <regex>
#include <string>
#include <vector>

#include "support/dialog_run.h"
#include "support/terminal_session.h"

namespace vdx::test {
namespace {

struct Answer {
  const char* when;  // text that must have appeared (counted from the last answer)
  const char* key;
};

// Types each answer, one key without Enter, once its text has appeared.
void AnswerPrompts(TerminalSession& session, const std::vector<Answer>& answers) {
  size_t answered_at = 0;
  for (const auto& answer : answers) {
    const size_t at = session.WaitFor(answer.when, answered_at);
    ASSERT_NE(at, std::string::npos) << "no " << answer.when << " in:\n" << session.out;
    session.Type(answer.key);
    answered_at = session.out.size();
  }
}

TEST_F(DialogRunTest, InteractiveSessionOnATerminal) {
  Pack("'two' = 'TWO';\n");
  Write("a.txt", "one two three\n");
  TerminalSession session(dir_.path(), {"/nologo", "/f:p.vdx", "a.txt"});
  ASSERT_TRUE(session.started());
  AnswerPrompts(session, {
                      {"uit) ", "y"},  // replace prompt
                      {"uit) ", "y"},  // statistics prompt
                      {"uit) ", "y"},  // write prompt
                  });
  EXPECT_EQ(session.Finish(), 0) << session.out;
  const std::string& out = session.out;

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
  EXPECT_EQ(Read("a.txt.bak"), "one two three\n");
}

// Matches shown without confirmation scroll by; a key typed meanwhile
// interrupts the run at once with the cmd prompt, and q there ends it.
TEST_F(DialogRunTest, KeyInterruptsMatchesScrollingBy) {
  Pack("'two';\n");
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "two\n";
  Write("a.txt", text);
  TerminalSession session(dir_.path(), {"/nologo", "/f:p.vdx", "/p:-cm", "a.txt"});
  ASSERT_TRUE(session.started());
  ASSERT_NE(session.WaitFor("offset: 0x4 = 4"), std::string::npos) << session.out;
  session.Type("x");
  const size_t interrupt_at = session.WaitFor("INTERRUPT", 0, 60);
  ASSERT_NE(interrupt_at, std::string::npos);
  ASSERT_NE(session.WaitFor("uit ", interrupt_at), std::string::npos);
  session.Type("q");
  ASSERT_GE(session.Finish(), 0) << session.out.substr(session.out.size() > 4000 ? session.out.size() - 4000 : 0);
  const std::string& out = session.out;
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

// The row of the emulated screen that holds text, or -1.
int FindRow(const TerminalEmulator& term, const std::string& text) {
  for (int r = 0; r < 25; ++r)
    if (term.Row(r).find(text) != std::string::npos) return r;
  return -1;
}

// UTF-8 text in the context is drawn as its characters, without gaps after
// them, and the match after it sits in the columns right after them.
TEST_F(DialogRunTest, Utf8ContextOnATerminal) {
  Pack("'end';\n");
  // Enough plain text before it for the file to count as text.
  Write("a.txt", std::string(3, '\n') + std::string(200, '-') + "\nZ\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac end.\nnext\n");
  TerminalSession session(dir_.path(), {"/nologo", "/f:p.vdx", "a.txt"});
  ASSERT_TRUE(session.started());
  ASSERT_NE(session.WaitFor("uit) "), std::string::npos) << session.out;
  session.Pump(100);
  const TerminalEmulator& term = session.term;
  const int row = FindRow(term, "Z\u00fcrich");
  ASSERT_GE(row, 0) << term.Dump();
  EXPECT_EQ(term.Row(row), "Z\u00fcrich \u6771\u4eac end.") << term.Dump();
  EXPECT_EQ(term.Row(row + 1), "next") << term.Dump();
  // "end" in reverse video in the three columns after "Zürich 東京 ".
  for (int c = 0; c < 16; ++c)
    EXPECT_EQ(term.Reverse(c, row), c >= 12 && c < 15) << c << "\n" << term.Dump();
  EXPECT_EQ(term.auto_wraps, 0);
  session.Type("q");
  EXPECT_EQ(session.Finish(), 0) << session.out;
}

// /v:lines on a terminal: a line longer than the window is broken by the
// program itself, UTF-8 and all, with the match in reverse video where
// the line has it; the lines around it stay out.
TEST_F(DialogRunTest, WholeLineContextOnATerminal) {
  Pack("'end';\n");
  const std::string xs(100, 'x');
  Write("a.txt", "first\nZ\xc3\xbcrich " + xs + " end.\nnext\n");
  TerminalSession session(dir_.path(), {"/nologo", "/f:p.vdx", "/v:lines", "a.txt"});
  ASSERT_TRUE(session.started());
  ASSERT_NE(session.WaitFor("uit) "), std::string::npos) << session.out;
  session.Pump(100);
  const TerminalEmulator& term = session.term;
  const int row = FindRow(term, "Z\u00fcrich");
  ASSERT_GE(row, 1) << term.Dump();
  EXPECT_EQ(term.Row(row - 1), "file: a.txt, line: 2, offset: 0x73 = 115") << term.Dump();
  EXPECT_EQ(term.Row(row) + term.Row(row + 1), "Z\u00fcrich " + xs + " end.") << term.Dump();
  EXPECT_TRUE(term.Reverse(static_cast<int>(term.Row(row + 1).size()) - 4, row + 1)) << term.Dump();
  EXPECT_FALSE(term.Reverse(0, row + 1));
  EXPECT_EQ(FindRow(term, "first"), -1) << term.Dump();
  EXPECT_EQ(FindRow(term, "next"), -1) << term.Dump();
  EXPECT_EQ(term.auto_wraps, 0) << term.Dump();
  session.Type("q");
  EXPECT_EQ(session.Finish(), 0) << session.out;
}

// After the window shrinks from 100 to 60 columns, the next match, its
// prompt and a hex view are laid out for 60: the prompt breaks at column
// 60 by itself and the terminal never has to wrap a line.
TEST_F(DialogRunTest, ResizeTakenByTheNextPrompt) {
  Pack("'two';\n");
  Write("a.txt", kDialogText);
  TerminalSession session(dir_.path(), {"/nologo", "/f:p.vdx", "a.txt"}, 100, 25);
  ASSERT_TRUE(session.started());
  const std::string prompt =
      "continue? (yes / all / done / cancel / view .. / perform options .. / quit)";
  const size_t first = session.WaitFor("uit) ");
  ASSERT_NE(first, std::string::npos) << session.out;
  session.Pump(100);
  EXPECT_GE(FindRow(session.term, prompt), 0) << session.term.Dump();

  session.Resize(60, 25);
  session.Type("y");
  ASSERT_NE(session.WaitFor("uit) ", first + 1), std::string::npos) << session.out;
  session.Pump(100);
  const TerminalEmulator& term = session.term;
  int row = -1;
  for (int r = 0; r < 25; ++r)
    if (term.Row(r).rfind("continue? (", 0) == 0) row = r;  // the last one
  ASSERT_GE(row, 0) << term.Dump();
  EXPECT_EQ(term.Row(row), prompt.substr(0, 60)) << term.Dump();
  EXPECT_EQ(term.Row(row + 1), prompt.substr(60)) << term.Dump();
  EXPECT_EQ(term.Row(row - 3), "file: a.txt, line: 1, offset: 0xe = 14") << term.Dump();
  EXPECT_EQ(term.Row(row - 2), "one two three two one") << term.Dump();
  EXPECT_EQ(term.auto_wraps, 0) << term.Dump();

  // The hex dump of the view prompt is laid out for 60 columns too: 8
  // bytes a line instead of 16.
  for (const char* key : {"v", "x", "d"}) {
    const size_t typed_at = session.out.size();
    session.Type(key);
    ASSERT_NE(session.WaitFor("ESC", typed_at), std::string::npos) << session.out;
  }
  session.Pump(100);
  const int hex = FindRow(term, "6f 6e 65 20 74 77 6f 20");
  ASSERT_GE(hex, 0) << term.Dump();
  EXPECT_EQ(term.Row(hex), "6f 6e 65 20 74 77 6f 20   one two") << term.Dump();
  EXPECT_EQ(term.Row(hex + 1), "74 68 72 65 65 20 74 77   three tw") << term.Dump();
  EXPECT_EQ(term.auto_wraps, 0) << term.Dump();
  // Nothing drawn after the resize, a cleared line included, is wider than
  // the window: no run of more blanks than it has columns.
  EXPECT_EQ(session.out.find(std::string(61, ' '), first), std::string::npos);
  session.Type("\x1b");
  session.Type("q");
  EXPECT_EQ(session.Finish(), 0) << session.out;
}

// A scan that shows nothing for a while gets a status line with the file
// and how far the scan has got, updated as it goes; it is gone when the
// run ends, and neither the transcript on a pipe nor the log has it.
// A program that keeps a scan of SlowText busy for a second or more: a
// loop of tests at every position, which no shortcut may skip.
constexpr char kSlowScan[] = "begin: (#i = 0);\nloop: (#i = #i + 1); (#i < 40) :true loop;\n'zzzq';\n";

std::string SlowText() {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij\n";
  return text;
}

TEST_F(DialogRunTest, ProgressLineOnALongScan) {
  Pack(kSlowScan);
  Write("big.txt", SlowText());
  TerminalSession session(dir_.path(), {"/nologo", "/f:p.vdx", "/l:run.log", "big.txt"});
  ASSERT_TRUE(session.started());
  const size_t first = session.WaitFor("scanning big.txt ... ", 0, 60);
  ASSERT_NE(first, std::string::npos) << session.out;
  ASSERT_NE(session.WaitFor("scanning big.txt ... ", first + 1, 60), std::string::npos);
  EXPECT_EQ(session.Finish(120), 0) << session.out;
  const std::string screen = session.term.Dump();
  EXPECT_EQ(screen.find("scanning"), std::string::npos) << screen;
  EXPECT_NE(screen.find("found 1 file(s) for big.txt"), std::string::npos) << screen;
  EXPECT_EQ(Read("run.log").find("scanning"), std::string::npos);

  const ProgramResult piped = Run({"/l:run.log", "big.txt"}, "");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out.find("scanning"), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find("\x1b"), std::string::npos);
  EXPECT_EQ(Read("run.log").find("scanning"), std::string::npos);
}

// The progress line fits a window that shrank during the scan, before
// any other output has taken the new size: the name is shortened at its
// start, and the line never reaches the last column.
TEST_F(DialogRunTest, ProgressLineFitsAShrunkWindow) {
  Pack(kSlowScan);
  const std::string name = "a-rather-long-name-for-the-progress.txt";
  Write(name, SlowText());
  TerminalSession session(dir_.path(), {"/nologo", "/f:p.vdx", name});
  ASSERT_TRUE(session.started());
  ASSERT_NE(session.WaitFor("scanning " + name + " ... ", 0, 60), std::string::npos) << session.out;
  session.Resize(40, 25);
  const size_t shortened = session.WaitFor("scanning ...", session.out.size(), 60);
  ASSERT_NE(shortened, std::string::npos) << session.out;
  const size_t end = session.WaitFor("%\x1b[K", shortened, 60);
  ASSERT_NE(end, std::string::npos) << session.out;
  const std::string line = session.out.substr(shortened, end + 1 - shortened);
  EXPECT_LE(line.size(), 39u) << line;
  EXPECT_NE(line.find("progress.txt ... "), std::string::npos) << line;
  EXPECT_EQ(session.Finish(120), 0);
}

}  // namespace
}  // namespace vdx::test
