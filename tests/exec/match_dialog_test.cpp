// The match and replace dialogs over a real window: the display in
// context, every key of both prompts, the view prompt, the perform-options
// key, the show/noshow override, confirmation off, and logging.
#include "exec/match_dialog.h"

#include <gmock/gmock.h>

#include "language/compiled_program.h"
#include "support/dialog_console.h"

namespace vdx {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Drives MatchDialog and ReplaceDialog on one fixed text with scripted keys, then checks what each
// call leaves behind. The fixture opens the window with the cursor on the first "two"; Match and
// Replace queue keys and run a dialog there. Results come back as the returned option bits, the
// option words and stop flags in g_run, the transcript, the screen attributes and the log. Unread
// keys and g_run changes carry over between calls within a test, so later expectations can depend
// on earlier ones.
constexpr char kText[] = "one two three two one";
// Report() spells this offset out as "0x4 = 4", and the expected context lines are written for
// this text, so these constants and those strings change together.
constexpr int32_t kAt = 4;  // "two"
constexpr uint16_t kLength = 3;
constexpr char kReplacement[] = "TWO!";

class MatchDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    OpenMainWindow(kText, kAt);
  }
  std::string Report() const {
    return "file: " + Path("a.txt") + ", line: 1, offset: 0x4 = 4";
  }
  PerformOptions Match(std::string_view keys) {
    Keys(keys);
    return MatchDialog(kLength);
  }
  // The literal 4 is the length of kReplacement without its terminating NUL and has to follow any
  // change to that string.
  PerformOptions Replace(std::string_view keys) {
    Keys(keys);
    return ReplaceDialog(kLength, kReplacement, 4);
  }
  // The screen row showing text, or -1.
  int RowShowing(std::string_view text) const {
    // Searches from the bottom row up, so the most recent copy is found when the same text is on
    // the screen more than once.
    for (int row = 24; row >= 0; --row) {
      if (screen_.RowText(row) == text) return row;
    }
    return -1;
  }
};

TEST_F(MatchDialogTest, ShowsTheMatchInItsContextAndAsks) {
  EXPECT_EQ(Match("y"), 0xFFFF);
  EXPECT_EQ(Transcript(),
            Report() + "\n"
            "one two three two one\n"
            "continue? (yes / all / done / cancel / view .. / perform options .. "
            "/ quit) y\n\n");
  // The match is in reverse video between normal context; the context
  // before it starts at the beginning of the text.
  const int row = RowShowing("one two three two one");
  // A row of -1 must not reach AttributeAt, so a missing line ends the test here.
  ASSERT_GE(row, 0);
  const uint8_t context = screen_.AttributeAt(0, row);
  const uint8_t match = screen_.AttributeAt(kAt, row);
  // 0x70 masks the background colour of a text attribute: black around the match, something else
  // on it. The match covers columns 4 to 6, so column 7 must be back to the context's attribute.
  EXPECT_EQ(context & 0x70, 0);
  EXPECT_NE(match & 0x70, 0);
  EXPECT_EQ(screen_.AttributeAt(kAt + kLength, row), context);
  EXPECT_EQ(g_run.stop, 0);
}

// The result applies to this match, while this_file applies to later ones. After "a" the result
// 0xFFEE has lost the show and confirm bits 0x0011, and this_file 0xFEEE has lost the log bit
// 0x0100 as well. In this table only quitting, by key or by end of input, changes all_files.
TEST_F(MatchDialogTest, AnswersRecordedInOptionsAndFlags) {
  const struct {
    const char* keys;
    PerformOptions result, this_file, all_files;
    uint8_t stop, cancelled, aborted;
  } cases[] = {
      {"Y", 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0},
      {"a", 0xFFEE, 0xFEEE, 0xFFFF, 0, 0, 0},
      {"d", 0xFFFF, 0xFFFF, 0xFFFF, 1, 0, 0},
      {"c", 0x0C0C, 0x0C0C, 0xFFFF, 1, 1, 0},
      {"q", 0x0C0C, 0x0C0C, 0x0C0C, 1, 1, 1},
      {"", 0x0C0C, 0x0C0C, 0x0C0C, 1, 1, 1},  // end of input quits
      {"xz?y", 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0},  // other keys are ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // A quit leaves stop and run_aborted set and the options reduced, so each case has to start
    // from fresh run state.
    ResetRunState();
    EXPECT_EQ(Match(c.keys), c.result);
    EXPECT_EQ(g_run.this_file_options, c.this_file);
    EXPECT_EQ(g_run.all_files_options, c.all_files);
    if (c.this_file != 0xFFFF) {
      EXPECT_EQ(SearchWindow()->options, c.this_file);
    }
    EXPECT_EQ(g_run.stop, c.stop);
    EXPECT_EQ(g_run.file_cancelled, c.cancelled);
    EXPECT_EQ(g_run.run_aborted, c.aborted);
  }
}

// The two outcomes differ: an accepted "d" would return 0xFFFF without aborting, whereas a
// discarded one leaves no input, which counts as quit.
TEST_F(MatchDialogTest, TypeAheadIsNotTakenAsTheAnswer) {
  keyboard_.SetKeysWaiting(true);
  Keys("d");  // typed before the prompt: discarded, then the input ends
  EXPECT_EQ(MatchDialog(kLength), 0x0C0C);
  EXPECT_EQ(g_run.run_aborted, 1);
}

TEST_F(MatchDialogTest, ViewChangesContextAndDisplayAndShowsAgain) {
  EXPECT_EQ(Match("v<2\r>3\rd\x1by"), 0xFFFF);
  EXPECT_EQ(g_view.context_before, 2);
  EXPECT_EQ(g_view.context_after, 3);
  const std::string t = Transcript();
  EXPECT_THAT(t, HasSubstr("view <nnn / >nnn / hex / ascii / data / ESC <2\n"));
  // Two bytes before and three after the match give "e " + "two" + " th".
  EXPECT_THAT(t, HasSubstr(Report() + "\ne two th\n"));

  // Hex display, then back to text; Escape in a count keeps it.
  EXPECT_EQ(Match("vxd\x1b" "v<\x1b" "vad\x1by"), 0xFFFF);
  EXPECT_EQ(g_view.context_before, 2);
  EXPECT_EQ(SearchWindow()->display_mode, 't');
  // Eight hex bytes are the 2 + 3 + 3 of the counts set earlier, which shows that the display
  // change left them alone.
  EXPECT_THAT(Transcript(), HasSubstr("65 20 74 77 6f 20 74 68                           e two th"));
}

TEST_F(MatchDialogTest, PerformOptionsKey) {
  // Cancelled: the prompt comes again.
  g_run.this_file_options = 0x70FF;
  EXPECT_EQ(Match("pcy"), 0x70FF);
  // No key left over means that "y" was read by a second prompt after the cancelled options.
  EXPECT_EQ(keyboard_.KeysLeft(), 0u);
  // Confirm match reset: the dialog ends without another prompt.
  const PerformOptions w = Match("p-tcm\x1b\x1bo");
  EXPECT_EQ(w, 0x70EF);
  EXPECT_EQ(SearchWindow()->options, 0x70EF);
  EXPECT_EQ(g_run.stop, 0);
  // Everything reset for this file: the file stops as cancelled.
  ResetRunState();
  g_run.this_file_options = 0x70FF;
  EXPECT_EQ(Match("p-taao"), 0);
  EXPECT_EQ(g_run.stop, 1);
  EXPECT_EQ(g_run.file_cancelled, 1);
}

TEST_F(MatchDialogTest, ShowWithoutConfirmDoesNotAsk) {
  g_run.this_file_options = 0xFFFF & ~kConfirmMatch;
  // A nonzero start value makes the reset to 0 visible below.
  g_run_loop.key_poll_countdown = 500;
  Keys("y");
  EXPECT_EQ(MatchDialog(kLength), 0xFFEF);
  EXPECT_EQ(g_run_loop.key_poll_countdown, 0);
  EXPECT_EQ(keyboard_.KeysLeft(), 1u);
  EXPECT_THAT(Transcript(), Not(HasSubstr("continue?")));
}

TEST_F(MatchDialogTest, ShowAndNoshowOverrideTheOptions) {
  g_run_loop.last_match_flags = kSearchNoShow;
  // noshow takes both show and confirm away, 0xFFFF becoming 0xFFEE, so "y" stays queued and
  // answers the prompt in the second half.
  EXPECT_EQ(Match("y"), 0xFFEE);
  EXPECT_EQ(Transcript(), "");
  EXPECT_EQ(keyboard_.KeysLeft(), 1u);

  g_run_loop.last_match_flags = kSearchShow;
  g_run.this_file_options = 0;
  // show adds the show and confirm bits, 0x0001 and 0x0010, even to options that are all zero.
  EXPECT_EQ(Match(""), 0x0011);  // y is still queued
  EXPECT_THAT(Transcript(), HasSubstr("continue?"));
}

TEST_F(MatchDialogTest, LogsTheMatchWithoutContext) {
  StartLog();
  EXPECT_EQ(Match("a"), 0xFFEE);
  // Later matches are no longer logged, but this one is.
  EXPECT_EQ(g_run.this_file_options & kLogMatch, 0);
  // With show and confirm now off for the file, the dialog needs no key.
  EXPECT_EQ(Match(""), 0xFEEE);
  EXPECT_EQ(LogText(), Report() + "\ntwo\n\n");
  // The log holds only "two", yet the context setting used for the display must still be 20
  // afterwards.
  EXPECT_EQ(g_view.context_before, 20);
}

TEST_F(MatchDialogTest, ReplaceShowsTheReplacementBetweenTheSameContext) {
  EXPECT_EQ(Replace("y"), 0xFFFF);
  EXPECT_EQ(Transcript(),
            Report() + "\n"
            "one two three two one\n"
            "replace by:\n"
            "one TWO! three two one\n"
            "okay? (yes / no / all / done / cancel / view .. / perform options .. "
            "/ quit) y\n"
            "... replaced\n\n");
}

// As for matches, the result covers one replacement and this_file the later ones: "n" returns
// 0x0202 but leaves this_file at 0xFFFF. Starting from 0xEFFF, even "y" ends in "... not
// replaced", because executing is switched off.
TEST_F(MatchDialogTest, ReplaceAnswers) {
  const struct {
    const char* keys;
    PerformOptions start, result, this_file, all_files;
    uint8_t stop, cancelled, aborted;
    const char* message;
  } cases[] = {
      {"y", 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, "... replaced\n"},
      {"y", 0xEFFF, 0xEFFF, 0xEFFF, 0xEFFF, 0, 0, 0, "... not replaced\n"},
      {"n", 0xFFFF, 0x0202, 0xFFFF, 0xFFFF, 0, 0, 0, "... not replaced\n"},
      {"a", 0xFFFF, 0xFFDD, 0xFDDD, 0xFFFF, 0, 0, 0, "... replaced\n"},
      {"d", 0xFFFF, 0x0202, 0xFFFF, 0xFFFF, 1, 0, 0, "... not replaced\n"},
      {"c", 0xFFFF, 0x0000, 0x0C0C, 0xFFFF, 1, 1, 0, "... not replaced\n"},
      {"q", 0xFFFF, 0x0000, 0x0C0C, 0x0C0C, 1, 1, 1, "... not replaced\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " " + std::to_string(c.start));
    ResetRunState();
    // Set after ResetRunState, which would otherwise overwrite the start value with its own.
    g_run.this_file_options = c.start;
    g_run.all_files_options = c.start;
    // The transcript grows over the whole loop; cutting at its old size keeps an earlier case's
    // message from satisfying this one.
    const size_t before = Transcript().size();
    EXPECT_EQ(Replace(c.keys), c.result);
    EXPECT_EQ(g_run.this_file_options, c.this_file);
    EXPECT_EQ(g_run.all_files_options, c.all_files);
    EXPECT_EQ(g_run.stop, c.stop);
    EXPECT_EQ(g_run.file_cancelled, c.cancelled);
    EXPECT_EQ(g_run.run_aborted, c.aborted);
    const std::string t = Transcript().substr(before);
    EXPECT_THAT(t, HasSubstr(std::string(" ") + c.keys + "\n" + c.message + "\n"));
    if (!(c.start & kExecuteReplace)) {
      EXPECT_THAT(t, HasSubstr("would be replaced by:\n"));
    }
  }
}

TEST_F(MatchDialogTest, ReplaceViewAndPerformOptions) {
  EXPECT_EQ(Replace("v<1\r>1\rd\x1bpcy"), 0xFFFF);
  const std::string t = Transcript();
  // One byte of context each side leaves a space before the word; the space after it does not
  // appear in the transcript line.
  EXPECT_THAT(t, HasSubstr("\n two\nreplace by:\n TWO!\n"));
  // Confirm replace reset through p: the dialog ends with a result.
  g_run.this_file_options = 0x70FF;
  EXPECT_EQ(Replace("p-tcr\x1b\x1bo"), 0x70DF);
  // The first dialog also ended in "... replaced", so only the text after it is searched.
  EXPECT_THAT(Transcript().substr(t.size()), HasSubstr("... replaced\n"));
}

TEST_F(MatchDialogTest, ReplaceWithoutConfirm) {
  g_run.this_file_options = 0xFFFF & ~kConfirmReplace;
  // With no keys queued, a prompt would have aborted the run; run_aborted staying 0 shows that
  // none was read.
  EXPECT_EQ(Replace(""), 0xFFDF);
  EXPECT_THAT(Transcript(), HasSubstr("replaced by:\none TWO! three two one\n\n"));
  EXPECT_EQ(g_run_loop.key_poll_countdown, 0);
  EXPECT_EQ(g_run.run_aborted, 0);
}

TEST_F(MatchDialogTest, ReplaceLogs) {
  StartLog();
  EXPECT_EQ(Replace("y"), 0xFFFF);
  // The result 0x0202 still has the log bit 0x0200, so the refusal is logged too.
  EXPECT_EQ(Replace("n"), 0x0202);
  EXPECT_EQ(LogText(), Report() + "\ntwo\nreplaced by:\nTWO!\n\n" +
                           Report() + "\ntwo\n... not replaced\n\n");
}

}  // namespace
}  // namespace vdx
