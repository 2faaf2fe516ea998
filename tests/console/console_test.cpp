// Tests of the console model on the in-memory screen: control characters,
// wrap and scroll, attributes, hex dump, cursor limits, the log file bytes
// and the stream transcript rules.
#include "console/console.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "console/messages.h"
#include "console/run_state.h"
#include "host/fault_injection.h"
#include "support/memory_console.h"

namespace vdx {
namespace {

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TempLog {
  std::string path;
  TempLog() {
    char name[] = "/tmp/vdx_console_logXXXXXX";
    int fd = mkstemp(name);
    close(fd);
    path = name;
  }
  ~TempLog() { unlink(path.c_str()); }
};

TEST(ConsoleTest, TabLineFeedAndCarriageReturn) {
  MemoryConsole c;
  WriteString("a\tb");
  EXPECT_EQ(c.screen.CellAt(0, 0), 'a');
  EXPECT_EQ(c.screen.CellAt(8, 0), 'b');
  EXPECT_EQ(g_console.column, 9);
  WriteString("\r");
  EXPECT_EQ(g_console.column, 9);
  WriteString("\nx");
  EXPECT_EQ(c.screen.CellAt(0, 1), 'x');
  // A tab at a tab stop still moves a full stop.
  SetCursor(8, 2);
  WriteString("\ty");
  EXPECT_EQ(c.screen.CellAt(16, 2), 'y');
}

TEST(ConsoleTest, RawModeWritesLineFeedAsCell) {
  MemoryConsole c;
  SetOutputMode(0);
  WriteString("a\nb");
  EXPECT_EQ(c.screen.CellAt(1, 0), '\n');
  EXPECT_EQ(c.screen.CellAt(2, 0), 'b');
  EXPECT_EQ(g_console.row, 0);
}

TEST(ConsoleTest, WrapsAtLastColumnAndScrollsAtLastRow) {
  MemoryConsole c("", 80, 25, 24);
  SetReverse(1);  // the scrolled-in line still uses the normal attribute
  WriteString(std::string(80, 'x'));
  EXPECT_EQ(c.screen.scroll_count(), 1);
  EXPECT_EQ(g_console.row, 24);
  EXPECT_EQ(g_console.column, 0);
  EXPECT_EQ(c.Row(23), std::string(80, 'x'));
  EXPECT_EQ(c.Row(24), "");
  EXPECT_EQ(c.screen.AttributeAt(0, 24), 0x07);
  WriteString("y");
  EXPECT_EQ(c.screen.CellAt(0, 24), 'y');
}

TEST(ConsoleTest, BackspaceAtColumnZeroGoesToEndOfPreviousRow) {
  MemoryConsole c;
  SetCursor(0, 3);
  WriteString("z\b\b");
  EXPECT_EQ(g_console.row, 2);
  EXPECT_EQ(g_console.column, 79);
  EXPECT_EQ(c.screen.CellAt(0, 3), ' ');
  EXPECT_EQ(c.screen.cursor_column(), 79);
  EXPECT_EQ(c.screen.cursor_row(), 2);
}

TEST(ConsoleTest, AttributeComposition) {
  struct Case {
    uint8_t start, reverse, highlight, blink, expected;
  };
  const Case cases[] = {
      {0x07, 1, 1, 0, 0x70}, {0x07, 1, 0, 0, 0x78}, {0x07, 0, 1, 0, 0x0F},
      {0x07, 0, 0, 0, 0x07}, {0x07, 0, 1, 1, 0x8F}, {0x1F, 0, 0, 0, 0x17},
      {0x1F, 1, 1, 0, 0x79}, {0x9E, 0, 1, 0, 0x1E},
  };
  for (const Case& t : cases) {
    MemoryScreen screen;
    screen.start_attribute_ = t.start;
    MemoryKeyboard keys;
    ResetConsole();
    InstallConsoleBackends(&screen, &keys);
    SetHighlight(t.highlight);
    SetBlink(t.blink);
    SetReverse(t.reverse);
    EXPECT_EQ(g_console.current_attribute, t.expected)
        << std::hex << int{t.start} << " r" << int{t.reverse} << " h"
        << int{t.highlight} << " b" << int{t.blink};
    WriteString("q");
    EXPECT_EQ(screen.AttributeAt(screen.start_column, screen.start_row), t.expected);
    ResetConsole();
  }
}

TEST(ConsoleTest, SettersReturnPreviousValue) {
  MemoryConsole c;
  EXPECT_EQ(SetOutputMode(6), 2);
  EXPECT_EQ(SetOutputMode(2), 6);
  EXPECT_EQ(SetScreenSwitch(0), 1);
  EXPECT_EQ(SetScreenSwitch(1), 0);
  EXPECT_EQ(SetLogSwitch(1), 0);
  EXPECT_EQ(SetHighlight(1), 0);
  EXPECT_EQ(SetReverse(1), 0);
  EXPECT_EQ(SetReverse(0), 1);
}

TEST(ConsoleTest, CursorIsLimitedAndMovesAcrossRows) {
  MemoryConsole c;
  SetCursor(200, 300);
  EXPECT_EQ(g_console.column, 79);
  EXPECT_EQ(g_console.row, 24);
  SetCursor(78, 0);
  MoveCursor(3);
  EXPECT_EQ(g_console.column, 1);
  EXPECT_EQ(g_console.row, 1);
  MoveCursor(-2);
  EXPECT_EQ(g_console.column, 79);
  EXPECT_EQ(g_console.row, 0);
  EXPECT_EQ(c.screen.cursor_column(), 79);
}

TEST(ConsoleTest, HexDumpOfTwentyBytes) {
  MemoryConsole c;
  std::string bytes;
  for (int i = 0; i < 20; ++i) bytes.push_back(static_cast<char>('A' + i));
  SetOutputMode(kModeHex);
  WriteBytes(bytes.data(), bytes.size());
  EXPECT_EQ(g_console.output_mode, kModeHex);
  EXPECT_EQ(c.Row(0),
            "41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   "
            "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(c.Row(1), "51 52 53 54" + std::string(50 - 11, ' ') + "QRST");
  // A second dump continues the partly filled line.
  WriteBytes("U", 1);
  EXPECT_EQ(c.Row(1).substr(0, 14), "51 52 53 54 55");
  EXPECT_EQ(c.screen.CellAt(54, 1), 'U');
}

// Below 67 columns a dump line holds fewer bytes (a power of two) so that
// the raw column still fits without wrapping; a second dump still
// continues the line.
TEST(ConsoleTest, HexDumpOnNarrowScreens) {
  struct Case {
    int columns;
    int per_line;
  };
  const Case cases[] = {{67, 16}, {66, 8}, {60, 8}, {35, 8}, {34, 4}, {12, 2}, {7, 1}};
  std::string bytes;
  for (int i = 0; i < 20; ++i) bytes.push_back(static_cast<char>('A' + i));
  for (const Case& k : cases) {
    MemoryConsole c("", k.columns);
    SetOutputMode(kModeHex);
    WriteBytes(bytes.data(), bytes.size());
    const int raw = 3 * k.per_line + 2;
    std::string hex;
    for (int i = 0; i < k.per_line; ++i) {
      char digits[12];
      std::snprintf(digits, sizeof digits, "%02x", 0x41 + i);
      hex += (i ? " " : "") + std::string(digits);
    }
    EXPECT_EQ(c.Row(0), hex + "   " + bytes.substr(0, static_cast<size_t>(k.per_line)))
        << k.columns;
    const int rows = (20 + k.per_line - 1) / k.per_line;
    EXPECT_EQ(g_console.row, rows - 1) << k.columns;
    EXPECT_EQ(c.screen.scroll_count(), 0) << k.columns;
    WriteBytes("U", 1);  // fills the last line or starts the next one
    const int last = 20 % k.per_line == 0 ? rows : rows - 1;
    EXPECT_EQ(c.screen.CellAt(raw + 20 % k.per_line, last), 'U') << k.columns;
  }
}

// A resized window is taken at the next cleared line: output wraps at the
// new width there, while the log keeps its lines and its width.
TEST(ConsoleTest, ResizeTakenAtNextClearLine) {
  TempLog log;
  MemoryConsole c("", 100);
  ASSERT_EQ(OpenLogFile(log.path), kOk);
  SetLogSwitch(1);
  WriteString("keep ");
  c.screen.Resize(60, 25);
  SetLogSwitch(0);
  ClearLine();
  EXPECT_EQ(g_console.last_column, 59);
  WriteString(std::string(70, 'p'));
  EXPECT_EQ(c.Row(0), std::string(60, 'p'));
  EXPECT_EQ(c.Row(1), std::string(10, 'p'));
  SetLogSwitch(1);
  WriteString(std::string(100, 'q'));
  CloseLogFile();
  std::string logged = ReadFileBytes(log.path);
  std::erase(logged, '\r');
  EXPECT_EQ(logged, "keep " + std::string(95, 'q') + "\n" + std::string(5, 'q') + "\n");
}

TEST(ConsoleTest, HexModeShowsEachByteAsTwoDigits) {
  MemoryConsole c;
  SetOutputMode(kModeHex);
  PutCharacter(0x0A);
  PutCharacter(0xFF);
  EXPECT_EQ(c.Row(0), "0aff");
}

TEST(ConsoleTest, ScreenSwitchOffWritesNothing) {
  MemoryConsole c;
  SetScreenSwitch(0);
  WriteString("hidden\n");
  ClearLine();
  EXPECT_EQ(c.Row(0), "");
  EXPECT_EQ(g_console.column, 0);
}

TEST(ConsoleTest, LogFileBytes) {
  TempLog log;
  MemoryConsole c;
  ASSERT_EQ(OpenLogFile(log.path), kOk);
  SetScreenSwitch(0);
  SetLogSwitch(1);
  WriteString("abc   \n");         // trailing blanks dropped
  WriteString("\n");               // a blank line is LF alone
  WriteString(std::string(85, 'w'));  // wraps at the screen width
  WriteString("\na\tb\r\n");       // tab to column 8, CR ignored
  SetOutputMode(0);
  WriteString("x\ny\rz");          // raw LF and CR stand as 0x19 and 0x1B
  SetOutputMode(kModeNormal);
  WriteString("\n");
  WriteString("dropped");
  ClearLine();                     // discards the unfinished log line
  SetLogSwitch(0);
  WriteString("not logged\n");
  SetLogSwitch(1);
  WriteString("tail");
  CloseLogFile();                  // writes the unfinished line
  EXPECT_EQ(c.Row(0), "");  // the screen saw nothing
  EXPECT_EQ(ReadFileBytes(log.path),
            "abc\n\n" + std::string(80, 'w') + "\nwwwww\n"
            "a       b\nx\x19y\x1bz\ntail\n");
}

TEST(ConsoleTest, LogAndScreenTogether) {
  TempLog log;
  MemoryConsole c;
  ASSERT_EQ(OpenLogFile(log.path), kOk);
  SetLogSwitch(1);
  SetOutputMode(kModePrompt);
  WriteString("ok? [y]es\n");
  CloseLogFile();
  EXPECT_EQ(c.Row(0), "ok? yes");
  EXPECT_EQ(ReadFileBytes(log.path), "ok? yes\n");
}

TEST(ConsoleTest, LogLinesReachTheFileBeforeClose) {
  TempLog log;
  MemoryConsole c;
  ASSERT_EQ(OpenLogFile(log.path), kOk);
  SetLogSwitch(1);
  PrintMessage("file: %s\n", "a.txt");
  WriteString("unfinished");
  EXPECT_EQ(ReadFileBytes(log.path), "file: a.txt\n");
  CloseLogFile();
}

// A line that names a file is kept whole, whatever its length; the line
// after it wraps at the screen width again.
TEST(ConsoleTest, LogLineNamingAFileIsKeptWhole) {
  TempLog log;
  MemoryConsole c;
  ASSERT_EQ(OpenLogFile(log.path), kOk);
  SetScreenSwitch(0);
  SetLogSwitch(1);
  const std::string path = std::string(150, 'd') + "/x\ny.txt";
  PrintMessage("\nwriting changes to file %s \n", FileName{path});
  WriteString(std::string(85, 'w'));
  CloseLogFile();
  EXPECT_EQ(ReadFileBytes(log.path), "\nwriting changes to file \"" + std::string(150, 'd') +
                                         "/x\\ny.txt\"\n" + std::string(80, 'w') + "\nwwwww\n");
}

// A run of plain characters goes to the screen at once: the cells, the
// attributes, the cursor, the transcript and the log come out as they do
// with every character put one cell at a time, whatever the modes, the
// switches, the attributes, the wraps at the last column and the rows.
TEST(ConsoleTest, PlainRunsGiveWhatOneCellAtATimeGives) {
  struct Result {
    std::string transcript, log, cells;
    int column = 0, row = 0;
  };
  static const uint8_t kModes[] = {kModeNormal, 0, kModePrompt, kModeBrackets, kModeHex};
  static const char kAlphabet[] = "abcXYZ  ..[]\n\r\t\b\x01\xc3\xa9";
  std::mt19937 rng(20);
  for (int round = 0; round < 300; ++round) {
    const uint32_t seed = rng();
    Result results[2];
    for (int way = 0; way < 2; ++way) {
      TempLog log;
      MemoryConsole c({}, 12 + static_cast<int>(seed % 70), 4, static_cast<int>(seed % 4));
      g_console_shortcuts.plain_runs = way == 0;
      ASSERT_EQ(OpenLogFile(log.path), kOk);
      SetLogSwitch(1);
      std::mt19937 ops(seed);
      for (int i = 0; i < 30; ++i) {
        switch (ops() % 9) {
          case 0: SetOutputMode(kModes[ops() % std::size(kModes)]); break;
          case 1: ClearLine(); break;
          case 2: SetCursor(static_cast<int>(ops() % 90), static_cast<int>(ops() % 5)); break;
          case 3: SetLogSwitch(ops() % 4 != 0); break;
          case 4: SetScreenSwitch(ops() % 4 != 0); break;
          case 5: SetHighlight(static_cast<uint8_t>(ops() % 2)); break;
          case 6: KeepLogLineWhole(); break;
          default: {
            std::string text(ops() % 120, ' ');
            for (char& ch : text) ch = kAlphabet[ops() % (sizeof kAlphabet - 1)];
            WriteString(text);
          }
        }
      }
      CloseLogFile();
      Result& r = results[way];
      r.transcript = c.Transcript();
      r.log = ReadFileBytes(log.path);
      for (int row = 0; row < 4; ++row)
        for (int column = 0; column < c.screen.Columns(); ++column) {
          r.cells.push_back(static_cast<char>(c.screen.CellAt(column, row)));
          r.cells.push_back(static_cast<char>(c.screen.AttributeAt(column, row)));
        }
      r.column = g_console.column;
      r.row = g_console.row;
    }
    g_console_shortcuts.plain_runs = true;
    EXPECT_EQ(results[0].transcript, results[1].transcript) << "round " << round;
    EXPECT_EQ(results[0].log, results[1].log) << "round " << round;
    EXPECT_EQ(results[0].cells, results[1].cells) << "round " << round;
    EXPECT_EQ(results[0].column, results[1].column) << "round " << round;
    EXPECT_EQ(results[0].row, results[1].row) << "round " << round;
    if (HasFailure()) break;
  }
}

// A log write that fails is said once on standard error with its reason;
// the run goes on and is marked as having lost a file write.
TEST(ConsoleTest, FailedLogWriteIsReportedOnce) {
  TempLog log;
  TempLog err;
  MemoryConsole c;
  ResetRunState();
  ASSERT_EQ(OpenLogFile(log.path), kOk);
  SetLogSwitch(1);
  const int saved = ::dup(2);
  const int to = ::open(err.path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(to, 0);
  ::dup2(to, 2);
  ::close(to);
  g_host_faults.active = true;
  g_host_faults.fail_at[static_cast<size_t>(HostCall::kWrite)] = 1;
  g_host_faults.keep_failing = true;
  WriteString("one\ntwo\n");
  WriteString("three\n");
  CloseLogFile();
  ResetHostFaults();
  ::dup2(saved, 2);
  ::close(saved);
  EXPECT_TRUE(g_run.file_failure);
  EXPECT_EQ(ReadFileBytes(err.path), "vdxrts: cannot write log file " + log.path +
                                         ": No space left on device; the log is incomplete\n");
  ResetRunState();
}

TEST(ConsoleTest, LogFileCannotBeCreated) {
  MemoryConsole c;
  EXPECT_EQ(OpenLogFile("/nonexistent-dir/x.log"), kErrAccess);
  EXPECT_FALSE(LogFileOpen());
}

TEST(ConsoleTest, LogLineAsWideAsWideScreen) {
  TempLog log;
  MemoryConsole c("", 255, 10);
  ASSERT_EQ(OpenLogFile(log.path), kOk);
  SetLogSwitch(1);
  WriteString(std::string(300, 'k'));
  CloseLogFile();
  EXPECT_EQ(ReadFileBytes(log.path),
            std::string(255, 'k') + "\n" + std::string(45, 'k') + "\n");
}

TEST(ConsoleTest, HexHelpers) {
  const char digits[] = "0123456789abcdefABCDEF";
  const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                        12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
  for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i)
    EXPECT_EQ(HexDigitValue(digits[i]), values[i]) << digits[i];
  char out[2];
  EXPECT_EQ(ByteToHex(0xA5, out), 2);
  EXPECT_EQ(std::string(out, 2), "a5");
  std::string s = "MiXeD-Ä";
  LowerCaseString(s);
  EXPECT_EQ(s, "mixed-Ä");
}

// The stream transcript: what a pipe receives.
TEST(ConsoleTranscriptTest, LinesAndTrailingBlanks) {
  MemoryConsole c("", 80, 25, 24);
  WriteString("hello   \n\nsecond\n");
  EXPECT_EQ(c.Transcript(), "hello\n\nsecond\n");
}

TEST(ConsoleTranscriptTest, LongLineIsNotBroken) {
  MemoryConsole c("", 80, 25, 24);
  std::string path(200, 'p');
  WriteString(path + "\n");
  EXPECT_EQ(c.Transcript(), path + "\n");
  // A line exactly the screen width is one line too.
  WriteString(std::string(80, 'e') + "\nnext\n");
  EXPECT_EQ(c.Transcript(), path + "\n" + std::string(80, 'e') + "\nnext\n");
}

TEST(ConsoleTranscriptTest, LineLongerThanTheScreenKeepsItsStart) {
  for (int start_row : {0, 24}) {
    MemoryConsole c("", 80, 25, start_row);
    std::string text;
    for (int i = 0; i < 2100; ++i) text.push_back(static_cast<char>('a' + i % 26));
    WriteBytes(text.data(), text.size());
    PutCharacter('\n');
    EXPECT_EQ(c.Transcript(), text + "\n") << start_row;
  }
}

// Plain text and line feeds come out as they went in, whatever the start
// row and however the line lengths meet the screen's width and height.
TEST(ConsoleTranscriptTest, PlainTextComesOutUnchanged) {
  const int lengths[] = {0, 1, 79, 80, 81, 160, 2001, 0, 0, 3, 2000};
  for (int start_row : {0, 12, 24}) {
    for (size_t first = 0; first < std::size(lengths); ++first) {
      MemoryConsole c("", 80, 25, start_row);
      std::string text;
      for (size_t i = 0; i < std::size(lengths); ++i) {
        int n = lengths[(first + i) % std::size(lengths)];
        for (int k = 0; k < n; ++k) text.push_back(static_cast<char>('a' + (k + i) % 26));
        text.push_back('\n');
      }
      WriteString(text);
      EXPECT_EQ(c.Transcript(), text) << "start row " << start_row << ", first " << first;
    }
    // Lines cleared before their line feed leave no trace between them.
    MemoryConsole c("", 80, 25, start_row);
    std::string text;
    for (int n : lengths) {
      WriteString("progress");
      ClearLine();
      std::string line(static_cast<size_t>(n), 'x');
      WriteString(line + "\n");
      text += line + "\n";
    }
    EXPECT_EQ(c.Transcript(), text) << "start row " << start_row;
  }
}

TEST(ConsoleTranscriptTest, ClearedLineIsDropped) {
  MemoryConsole c("", 80, 25, 24);
  WriteString("\n");  // the first output: a line feed on the last row
  WriteString("path.txt");
  ClearLine();
  WriteString("progress 1");
  ClearLine();
  WriteString("progress 2");
  ClearLine();
  WriteString("done\n");
  EXPECT_EQ(c.Transcript(), "\ndone\n");
}

TEST(ConsoleTranscriptTest, PromptShownBeforeKeyReadAndEndedByClear) {
  MemoryConsole c("y", 80, 25, 24);
  SetOutputMode(kModePrompt);
  WriteString("continue? ([y]es / [q]uit) ");
  EXPECT_EQ(ReadKey(), 'y');
  EXPECT_EQ(c.screen.Transcript(), "continue? (yes / quit) ");
  PutCharacter('y');
  ClearLine();
  WriteString("after\n");
  EXPECT_EQ(c.Transcript(), "continue? (yes / quit) y\nafter\n");
}

TEST(ConsoleTranscriptTest, ControlBytesAndInvalidUtf8BecomeGlyphs) {
  MemoryConsole c("", 80, 25, 24);
  SetOutputMode(0);
  WriteString("\x1b[2J\x07|caf\xc3\xa9|\xff|\xc2\x9b|\xe2\x80\xae|");
  SetOutputMode(kModeNormal);
  WriteString("\n");
  EXPECT_EQ(c.Transcript(),
            "\u2190[2J\u2022|caf\u00e9|\u00a0|\u252c\u00a2|"
            "\u0393\u00c7\u00ab|\n");
}

TEST(ConsoleTest, DiscardWaitingKeysDropsTypeAhead) {
  MemoryConsole c("abc");
  c.keyboard.SetKeysWaiting(true);
  DiscardWaitingKeys();
  EXPECT_EQ(c.keyboard.KeysLeft(), 0u);
  EXPECT_EQ(ReadKey(), kEndOfInput);
  MemoryConsole pipe("yq");  // a pipe never reports keys waiting
  DiscardWaitingKeys();
  EXPECT_EQ(pipe.keyboard.KeysLeft(), 2u);
}

TEST(ConsoleTest, ReadKeyReportsEndOfInput) {
  MemoryConsole c("a");
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), kEndOfInput);
  EXPECT_EQ(ReadKey(), kEndOfInput);
  EXPECT_EQ(KeyWaiting(), 0);
}

}  // namespace
}  // namespace vdx

namespace vdx {
namespace {

TEST(ConsoleTest, SystemCommandShowsPendingOutputFirst) {
  MemoryConsole c("", 80, 25, 24);
  WriteString("running: ");
  EXPECT_EQ(RunSystemCommand("exit 4"), 4);
  EXPECT_EQ(c.screen.Transcript(), "running: ");
}

}  // namespace
}  // namespace vdx
