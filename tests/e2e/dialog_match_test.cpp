// The match and replace dialogs through the built vdxrts, keys on standard
// input: y, a, d, c, q, v (counts, hex, ascii, data) and p in the match
// prompt; the same plus n in the replace prompt. Each checks the
// transcript, the counts reported and the files on disk.
#include <gmock/gmock.h>

#include "support/dialog_run.h"

namespace vdx::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The transcripts below give its content as "one two three two one" and a line feed, so 'two' sits
// at offsets 4 and 14 (0xe) and 'three' at 8; other text would shift every expected offset.
constexpr const char* kText = kDialogText;
// The trailing blank matters: the transcript carries the key echoed straight after it, so the
// tests append "y\n" or "v\n" to this string.
constexpr char kMatchPrompt[] =
    "continue? (yes / all / done / cancel / view .. / perform options .. / quit) ";
constexpr char kStatisticPrompt[] = "continue? (yes / perform options .. / quit) ";
// The file name is part of the text, so this constant fits runs on a.txt alone.
constexpr char kWritePrompt[] =
    "write changes to file a.txt ?\nok? (yes / no / save as / perform options .. / quit) ";

// The packed program has no replacement, so these runs search without changing a file. A test that
// needs another program or text packs or writes again over this setup.
class DialogMatchTest : public DialogRunTest {
 protected:
  void SetUp() override {
    Pack("'two';\n");
    Write("a.txt", kText);
  }
};

TEST_F(DialogMatchTest, YesShowsEachMatchInContext) {
  // Two keys answer the matches at 4 and 14 and the third the statistics prompt. With nothing
  // replaced there is no write question, hence no fourth key.
  const ProgramResult r = Run({"a.txt"}, "yyy");
  EXPECT_EQ(r.status, 0);
  // Comparing the whole transcript also pins the blank lines, the echoed keys and the absence of
  // any further prompt.
  EXPECT_EQ(r.out,
            std::string("\n") +
                "file: a.txt, line: 1, offset: 0x4 = 4\n"
                "one two three two one\n\n" +
                kMatchPrompt + "y\n\n" +
                "file: a.txt, line: 1, offset: 0xe = 14\n"
                "one two three two one\n\n" +
                kMatchPrompt + "y\n\n" +
                "file: a.txt, found 2 match(es)\n" + kStatisticPrompt + "y\n\n" +
                "found 1 file(s) for a.txt\n\n"
                "found matches in 1 file(s)\n");
  EXPECT_EQ(Read("a.txt"), kText);
  EXPECT_FALSE(Exists("a.txt.bak"));
}

TEST_F(DialogMatchTest, AllDoneCancelQuit) {
  Write("b.txt", "two\n");
  const struct {
    const char* keys;
    // For "ayyy": a answers a.txt's first match, y its statistics, y the match in b.txt and y the
    // statistics there, which makes two match prompts. After c the statistics of a.txt take no
    // key, so "cyy" is one shorter.
    size_t prompts;         // match prompts asked in a.txt and b.txt
    const char* a_counts;   // statistics line of a.txt
    bool b_processed;
    bool aborted;
  } cases[] = {
      // a: no more prompts in a.txt, but b.txt asks again
      {"ayyy", 2, "file: a.txt, found 2 match(es)\n", true, false},
      // d: a.txt ends after its first match
      {"dyyy", 2, "file: a.txt, found 1 match(es)\n", true, false},
      // c: a.txt is cancelled (statistics shown, not asked), b.txt goes on
      {"cyy", 2, "... file cancelled\nfile: a.txt, found 1 match(es)\n\n", true, false},
      // q: the run ends
      {"q", 1, "... file cancelled\nfile: a.txt, found 1 match(es)\n\n", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const ProgramResult r = Run({"a.txt", "b.txt"}, c.keys);
    // A run the user ends with q still exits with 0; the abort shows in the transcript alone.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Count(r.out, kMatchPrompt), c.prompts) << r.out;
    EXPECT_THAT(r.out, HasSubstr(c.a_counts));
    // Comparing the search result with the flag checks both ways: the line must be there when
    // expected and missing when not.
    EXPECT_EQ(r.out.find("file: b.txt, found 1 match(es)") != std::string::npos,
              c.b_processed) << r.out;
    EXPECT_EQ(r.out.find("... run aborted by user\n") != std::string::npos, c.aborted);
    EXPECT_EQ(Read("a.txt"), kText);
  }
}

TEST_F(DialogMatchTest, ViewCountsHexAsciiAndData) {
  // v opens the view prompt, <2 and >3 set the bytes before and after the match, each ended by
  // Enter, and d prints: 2 + 3 + 3 bytes give "e two th". x and a just switch the form; d prints
  // again. After ESC the second v still uses the counts 2 and 3. The last d ends the file at one
  // match, and y answers the statistics. The literal is split because "\x1bd" would be read as one
  // longer hex escape.
  const ProgramResult r = Run({"a.txt"}, "v<2\r>3\rdxd\x1bvad\x1b" "dy");
  EXPECT_EQ(r.out,
            std::string("\n") +
                "file: a.txt, line: 1, offset: 0x4 = 4\n"
                "one two three two one\n\n" +
                kMatchPrompt + "v\n"
                "view <nnn / >nnn / hex / ascii / data / ESC <2\n"
                "view <nnn / >nnn / hex / ascii / data / ESC >3\n"
                "view <nnn / >nnn / hex / ascii / data / ESC d\n"
                "file: a.txt, line: 1, offset: 0x4 = 4\n"
                "e two th\n"
                "view <nnn / >nnn / hex / ascii / data / ESC x\n"
                "view <nnn / >nnn / hex / ascii / data / ESC d\n"
                "file: a.txt, line: 1, offset: 0x4 = 4\n"
                "65 20 74 77 6f 20 74 68                           e two th\n"
                "view <nnn / >nnn / hex / ascii / data / ESC \n" +
                kMatchPrompt + "v\n"
                "view <nnn / >nnn / hex / ascii / data / ESC a\n"
                "view <nnn / >nnn / hex / ascii / data / ESC d\n"
                "file: a.txt, line: 1, offset: 0x4 = 4\n"
                "e two th\n"
                "view <nnn / >nnn / hex / ascii / data / ESC \n" +
                kMatchPrompt + "d\n\n" +
                "file: a.txt, found 1 match(es)\n" + kStatisticPrompt + "y\n\n" +
                "found 1 file(s) for a.txt\n\n"
                "found matches in 1 file(s)\n");
}

// /v:lines shows the match's whole line; a count typed at the view prompt
// puts that side back on bytes; the log still gets the match alone.
TEST_F(DialogMatchTest, LinesOptionShowsWholeLines) {
  // The first line takes 11 bytes and 'two' starts 16 bytes into the second, giving 27 (0x1b). The
  // third line starts at 55, so its 'two' is at 60 (0x3c).
  Write("a.txt", "first line\nsome words then two and more words after it\nlast two\n");
  // <9 changes the side before the match alone: the 9 bytes from offset 51 are " it", the line
  // feed and "last ", so the display starts in the middle of the line before. The side after the
  // match still runs to the end of its line.
  const ProgramResult r = Run({"/v:lines", "/l:run.log", "a.txt"}, "yv<9\rd\x1byy");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            std::string("\n") +
                "file: a.txt, line: 2, offset: 0x1b = 27\n"
                "some words then two and more words after it\n" +
                kMatchPrompt + "y\n\n" +
                "file: a.txt, line: 3, offset: 0x3c = 60\n"
                "last two\n" +
                kMatchPrompt + "v\n"
                "view <nnn / >nnn / hex / ascii / data / ESC <9\n"
                "view <nnn / >nnn / hex / ascii / data / ESC d\n"
                "file: a.txt, line: 3, offset: 0x3c = 60\n"
                " it\nlast two\n"
                "view <nnn / >nnn / hex / ascii / data / ESC \n" +
                kMatchPrompt + "y\n\n" +
                "file: a.txt, found 2 match(es)\n" + kStatisticPrompt + "y\n\n" +
                "found 1 file(s) for a.txt\n\n"
                "found matches in 1 file(s)\n");
  EXPECT_THAT(Read("run.log"), HasSubstr("file: a.txt, line: 2, offset: 0x1b = 27\ntwo\n\n"));
  // /v:bytes, later on the line, gives the counts back.
  const ProgramResult bytes = Run({"/v:lines", "/v:bytes", "a.txt"}, "y");
  // The counts in force are 20 bytes on each side: the display starts at offset 27 - 20 = 7, the
  // "ine" of the first line, and stops after "afte".
  EXPECT_THAT(bytes.out, HasSubstr("offset: 0x1b = 27\nine\nsome words then two and more words afte\n"));
}

TEST_F(DialogMatchTest, PerformOptionsStopsConfirmingMatches) {
  // p, reset dialog (show and confirm) of match for this file, okay.
  const ProgramResult r = Run({"a.txt"}, "p-tdm\x1b\x1boy");
  EXPECT_EQ(Count(r.out, kMatchPrompt), 1u);
  EXPECT_EQ(Count(r.out, "file: a.txt, line"), 1u);
  EXPECT_THAT(r.out, HasSubstr("reset dialog mode for match/replace/write/statistic/all / ESC m\n"));
  EXPECT_THAT(r.out, HasSubstr("file: a.txt, found 2 match(es)\n"));
}

TEST_F(DialogMatchTest, ShowWithoutConfirmAndNoshowKeyword) {
  Pack("'two' noshow; 'three' show;\n");
  // Confirmation off: three is still shown and asked (show), two never is.
  const ProgramResult r = Run({"/p:-cm", "a.txt"}, "yy");
  EXPECT_EQ(Count(r.out, kMatchPrompt), 1u) << r.out;
  EXPECT_THAT(r.out, HasSubstr("offset: 0x8 = 8\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("offset: 0x4 = 4")));
  // Matches that are not shown still count: 'two' at 4 and 14 plus 'three' at 8.
  EXPECT_THAT(r.out, HasSubstr("found 3 match(es)"));
}

// The replacement is as long as the text it replaces, so the second match is reported at 0xe
// whether or not the first was replaced.
class DialogReplaceTest : public DialogRunTest {
 protected:
  void SetUp() override {
    Pack("'two' = 'TWO';\n");
    Write("a.txt", kText);
  }
};

TEST_F(DialogReplaceTest, YesReplacesBothAndWritesWithBackup) {
  // Two replacements, the statistics and the write question take one key each. The second display
  // already holds the first TWO, so context comes from the edited text.
  const ProgramResult r = Run({"a.txt"}, "yyyy");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            std::string("\n") +
                "file: a.txt, line: 1, offset: 0x4 = 4\n"
                "one two three two one\n\n"
                "replace by:\n"
                "one TWO three two one\n\n" +
                kReplacePrompt + "y\n... replaced\n\n" +
                "file: a.txt, line: 1, offset: 0xe = 14\n"
                "one TWO three two one\n\n"
                "replace by:\n"
                "one TWO three TWO one\n\n" +
                kReplacePrompt + "y\n... replaced\n\n" +
                "file: a.txt, found 2 match(es), 2 replaced\n" + kStatisticPrompt + "y\n\n" +
                kWritePrompt + "y\n" +
                "writing changes to file a.txt\n\n"
                "found 1 file(s) for a.txt\n\n"
                "found matches in 1 file(s)\n"
                "modified 1 file(s)\n");
  EXPECT_EQ(Read("a.txt"), "one TWO three TWO one\n");
  // The backup holds the bytes from before the run.
  EXPECT_EQ(Read("a.txt.bak"), kText);
}

TEST_F(DialogReplaceTest, EveryKeyOfThePrompt) {
  Write("b.txt", "two\n");
  // Each key string is split where b.txt begins; its "yyy" answers the replacement, the statistics
  // and the write question. For a.txt, "dy" needs no write key because nothing was replaced, and c
  // or q leaves no question at all for that file.
  const struct {
    const char* keys;
    const char* a_counts;
    const char* a_after;
    bool b_processed;
  } cases[] = {
      {"nyyy" "yyy", "found 2 match(es), 1 replaced, 1 not replaced", "one two three TWO one\n", true},
      {"ayy" "yyy", "found 2 match(es), 2 replaced", "one TWO three TWO one\n", true},
      // d leaves the match and ends the file; nothing changed, nothing written
      {"dy" "yyy", "found 1 match(es), 1 not replaced", kText, true},
      // c after one replacement: the change is not written
      {"yc" "yyy", "found 2 match(es), 1 replaced, 1 not replaced", kText, true},
      {"yq", "found 2 match(es), 1 replaced, 1 not replaced", kText, false},
      // v and p come back to the prompt
      {"vd\x1bpcyyyy" "yyy", "found 2 match(es), 2 replaced", "one TWO three TWO one\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // Both files are put back for each case, since an earlier one may have turned their 'two' into
    // TWO and left nothing to match.
    Write("a.txt", kText);
    Write("b.txt", "two\n");
    const ProgramResult r = Run({"/bn", "a.txt", "b.txt"}, c.keys);
    EXPECT_EQ(r.status, 0);
    // The closing line feed makes the counts exact: without it "1 replaced" would also be found in
    // "1 replaced, 1 not replaced".
    EXPECT_THAT(r.out, HasSubstr("file: a.txt, " + std::string(c.a_counts) + "\n"));
    EXPECT_EQ(Read("a.txt"), c.a_after);
    EXPECT_EQ(Read("b.txt"), c.b_processed ? "TWO\n" : "two\n") << r.out;
  }
}

TEST_F(DialogReplaceTest, NoShowsNotReplaced) {
  // Both keys go to the replace prompts. Input is then used up, so the checks cover the text
  // printed and the file, not the exit status.
  const ProgramResult r = Run({"a.txt"}, "nn");
  EXPECT_THAT(r.out, HasSubstr(std::string(kReplacePrompt) + "n\n... not replaced\n\n"));
  EXPECT_THAT(r.out, HasSubstr("found 2 match(es), 2 not replaced\n"));
  // The write question is asked only when a replacement was made.
  EXPECT_THAT(r.out, Not(HasSubstr("write changes")));
  EXPECT_EQ(Read("a.txt"), kText);
}

TEST_F(DialogReplaceTest, ExecuteOffWouldBeReplaced) {
  // With execution of replacements off the prompt still appears, but y changes nothing: the match
  // counts as not replaced and no write follows. The keys serve two prompts and the statistics.
  const ProgramResult r = Run({"/p:-er", "a.txt"}, "yyy");
  EXPECT_THAT(r.out, HasSubstr("would be replaced by:\none TWO three two one\n"));
  EXPECT_THAT(r.out, HasSubstr(std::string(kReplacePrompt) + "y\n... not replaced\n"));
  EXPECT_THAT(r.out, HasSubstr("found 2 match(es), 2 not replaced\n"));
  EXPECT_EQ(Read("a.txt"), kText);
}

TEST_F(DialogReplaceTest, WithoutConfirmReplacedBy) {
  // Without confirmation no key goes to a match; the two answer the statistics and the write
  // question.
  const ProgramResult r = Run({"/p:-cr", "a.txt"}, "yy");
  // "would be replaced by:" contains this text as well, so it is the file check below that proves
  // the replacements were carried out.
  EXPECT_EQ(Count(r.out, "replaced by:\n"), 2u);
  EXPECT_THAT(r.out, Not(HasSubstr(kReplacePrompt)));
  EXPECT_EQ(Read("a.txt"), "one TWO three TWO one\n");
}

}  // namespace
}  // namespace vdx::test
