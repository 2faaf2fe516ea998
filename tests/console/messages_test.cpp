// Tests of the message tables, the formatter and the print operations.
#include "console/messages.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/memory_console.h"

namespace vdx {
namespace {

// Checks the message layer in three stages: the fixed texts by their index, the strings the
// formatter builds from them, and what the print functions put on the console. The first stages
// work on plain strings and need no console. The printing tests construct a MemoryConsole before
// anything is printed, then read back cells, attributes or the transcript.
TEST(MessagesTest, TablesHoldTheirTexts) {
  EXPECT_STREQ(ErrorMessages[2], "file not found: %s\n");
  EXPECT_STREQ(ErrorMessages[27], "");
  EXPECT_STREQ(ErrorMessages[30], "invalid window\n ");
  EXPECT_STREQ(ErrorMessages[38], "no search statement");
  EXPECT_STREQ(ErrorMessages[44], "");
  EXPECT_STREQ(PromptMessages[46],
               "%s perform options for  [t]his file .. / [a]ll files .. / [ESC] ");
  EXPECT_STREQ(PromptMessages[84],
               "view [<nnn] / [>nnn] / he[x] / [a]scii / [d]ata / [ESC] ");
  EXPECT_STREQ(PromptMessages[85], "");
  EXPECT_STREQ(ErrorText(kErrInvalidWindow), "invalid window\n ");
  // A code without a text gives an empty string, not null, so the result can be printed without a
  // test.
  EXPECT_STREQ(ErrorText(-45), "");
  EXPECT_STREQ(ErrorText(0), "");
  EXPECT_EQ(LogoLines[4], nullptr);
}

TEST(MessagesTest, FormatConversions) {
  struct Case {
    std::string got, expected;
  };
  const char raw[] = {'a', 'b', 'c', 'd'};  // no NUL: measured by precision
  // The argument's type decides how it is shown, not the conversion letter: %d prints "text" and
  // %s prints 12. A uint16_t of 40000 stays positive, a missing argument becomes empty text, and a
  // lone percent sign at the end is kept.
  const Case cases[] = {
      {FormatMessage(PromptMessages[1], int32_t{-5}), "line: -5, "},
      {FormatMessage(PromptMessages[2], int32_t{-1}, int32_t{-1}),
       "offset: 0xffffffff = -1"},
      {FormatMessage(PromptMessages[2], int32_t{255}, int32_t{255}),
       "offset: 0xff = 255"},
      {FormatMessage(PromptMessages[29], uint16_t{40000}, "c:*.txt"),
       "found 40000 file(s) for c:*.txt\n\n"},
      {FormatMessage("%.*s|", int16_t{3}, raw), "abc|"},
      {FormatMessage("%.*s|", 2, std::string_view("xyz")), "xy|"},
      {FormatMessage("%04d-%02d-%02d:%03d:%01d", 1996, 3, 15, 75, 5),
       "1996-03-15:075:5"},
      {FormatMessage("[%5s][%-4d][%x][%X][%c][%%]", "ab", 7, 0xbeef, 0xbeef, 'Q'),
       "[   ab][7   ][beef][BEEF][Q][%]"},
      {FormatMessage("%s and %s", std::string("one")), "one and "},
      {FormatMessage("%d%s", "text", 12), "text12"},
      {FormatMessage("100%"), "100%"},
      {FormatMessage("%s", static_cast<const char*>(nullptr)), "(null)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(MessagesTest, LongTextIsCutAt1999) {
  std::string big(5000, 'b');
  EXPECT_EQ(FormatMessage("%s", big).size(), kMaxMessageLength);
  EXPECT_EQ(FormatMessage(big).size(), kMaxMessageLength);
  // The limit also holds when the length comes from a width or a precision instead of from the
  // argument.
  EXPECT_EQ(FormatMessage("%3000d", 1).size(), kMaxMessageLength);
  EXPECT_EQ(FormatMessage("%.3000d", 1).size(), kMaxMessageLength);
  // The closing line break survives the cut.
  std::string cut = FormatMessage(ErrorMessages[37], big);
  EXPECT_EQ(cut.size(), kMaxMessageLength);
  EXPECT_EQ(cut.substr(cut.size() - 2), "b\n");
  cut = FormatMessage(ErrorMessages[29] + big);
  EXPECT_EQ(cut.size(), kMaxMessageLength);
  // A line break followed by a blank, the ending of ErrorMessages[30], is kept as a whole: the cut
  // falls in the text before it.
  cut = FormatMessage("%s\n ", big);
  EXPECT_EQ(cut.substr(cut.size() - 3), "b\n ");
}

TEST(MessagesTest, BracketHighlighting) {
  MemoryConsole c;
  SetHighlight(1);
  SetOutputMode(kModePrompt);
  PrintMessage(PromptMessages[80]);
  EXPECT_EQ(c.Row(0), "continue? (yes / quit)");
  const std::string row = c.Row(0);
  for (size_t i = 0; i < row.size(); ++i) {
    // The hot letters are the ones that stood in brackets, y in column 11 and q in column 17.
    // Dropping the brackets moves the text left, so the columns are searched for.
    bool hot = i == row.find('y') || i == row.find('q');
    EXPECT_EQ(c.screen.AttributeAt(static_cast<int>(i), 0), hot ? 0x70 : 0x0F)
        << "column " << i;
  }
  SetOutputMode(kModeNormal);
  SetCursor(0, 1);
  PrintMessage(PromptMessages[80]);
  EXPECT_EQ(c.Row(1), "continue? ([y]es / [q]uit)");
  EXPECT_EQ(c.screen.AttributeAt(12, 1), 0x0F);
}

TEST(MessagesTest, LoneLineBreakAndEmptyEntries) {
  MemoryConsole c;
  PrintMessage("a");
  PrintErrorMessage(-26);
  // Entry 27 is empty and must print nothing; a second line break here would put the "b" on row 2.
  PrintErrorMessage(-27);
  PrintMessage("b");
  EXPECT_EQ(c.Row(0), "a");
  EXPECT_EQ(c.Row(1), "b");
}

TEST(MessagesTest, PrintErrorMessageWithArgument) {
  MemoryConsole c;
  PrintErrorMessage(kErrFileNotFound, "x.vdx");
  EXPECT_EQ(c.Transcript(), "file not found: x.vdx\n");
}

TEST(MessagesTest, PrintCentred) {
  MemoryConsole c;
  // Half of the 14 characters is 7, and 35 - 7 leaves 28 blanks.
  PrintCentred(LogoLines[0], 35);  // 14 characters with the line break
  EXPECT_EQ(c.Row(0), std::string(28, ' ') + "VELDRIX V2.01");
  PrintCentred(std::string(70, 'l') + "\n", 35);  // 71 / 2 = 35: no blanks
  EXPECT_EQ(c.Row(1), std::string(70, 'l'));
  // Half of 101 is 50, more than 35, so no blanks are written and the text wraps after 80 columns.
  PrintCentred(std::string(100, 'm') + "\n", 35);
  EXPECT_EQ(c.Row(2), std::string(80, 'm'));
}

}  // namespace
}  // namespace vdx
