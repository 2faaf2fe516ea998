// The run loop: passes over the statement list, one per cursor position,
// with begin, end, stop and eof; the key poll and the INTERRUPT cmd prompt
// with its view prompt; and the report of a failed statement. Called by the
// per-file driver through the text hooks; uses statement_execution, the
// dialogs (perform options, position display), the console and the windows.
//
// Two guards keep a program from running for ever at one place:
//  - a pass whose matches were all empty, or that ends with the cursor on
//    the same window and position it started from with the text unchanged,
//    moves the cursor on by one byte like a pass without a match;
//  - an eof section that ends with the cursor still at the end of the text
//    where it was entered, and nothing replaced since, ends the run for the
//    text instead of being entered again.
//
// A text that streams (decided when the run starts on it) has its finished
// blocks pulled at the end of a pass: the text layer writes them to the
// output and drops them; the store itself never calls up for that.
#include "exec/run_loop.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/messages.h"
#include "console/prompt_input.h"
#include "console/run_state.h"
#include "exec/first_byte_skip.h"
#include "exec/match_dialog.h"
#include "exec/pattern_matcher.h"
#include "exec/perform_options_dialog.h"
#include "exec/program_analysis.h"
#include "exec/quiet_hits.h"
#include "exec/scan_progress.h"
#include "exec/show_match.h"
#include "exec/statement_execution.h"
#include "language/compiled_program.h"
#include "language/error_listing.h"
#include "language/message_queue.h"
#include "language/value.h"
#include "text/cursor.h"
#include "text/patch_output.h"
#include "text/text_buffer.h"
#include "text/text_file.h"
#include "text/window.h"

namespace vdx {

RunLoopState g_run_loop;

void ResetRunLoop() { g_run_loop = RunLoopState{}; }

namespace {

constexpr uint16_t kPromptInterrupt = 20;
constexpr uint16_t kPromptView = 82;
constexpr uint16_t kPromptCmd = 83;

// Key set of the cmd prompt and what its indices mean.
constexpr char kCmdKeys[] = "qggppv\x1b";
constexpr uint16_t kCmdQuit = 0;
constexpr uint16_t kCmdGo1 = 1, kCmdGo2 = 2;
constexpr uint16_t kCmdOptions1 = 3, kCmdOptions2 = 4;
constexpr uint16_t kCmdView = 5;
static_assert(sizeof(kCmdKeys) - 1 == 7 && kCmdKeys[kCmdView] == 'v' && kCmdKeys[kCmdOptions2] == 'p');

// Key set of the run loop's view prompt.
constexpr char kViewKeys[] = "<>xaddd\x1b";
constexpr uint16_t kViewBefore = 0, kViewAfter = 1, kViewHex = 2, kViewText = 3;
constexpr uint16_t kViewEsc = 7;
static_assert(sizeof(kViewKeys) - 1 == 8 && kViewKeys[kViewEsc] == '\x1b' && kViewKeys[kViewText] == 'a');

// Reads a context count; false on Escape.
bool ReadCount(uint16_t* count) {
  std::string text;
  if (LineInput(text, 3, true) != 0) return false;
  uint16_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      n = 0;
      break;
    }
    n = static_cast<uint16_t>(n * 10 + (c - '0'));
  }
  *count = n;
  (void)PrintMessage("\n");
  return true;
}

void RunViewPrompt() {
  for (;;) {
    ClearLine();
    (void)PrintMessage(PromptMessages[kPromptView]);
    uint16_t key = ReadPromptKey(kViewKeys);
    Window* w = SearchWindow();
    switch (key) {
      case kViewBefore:
        if (!ReadCount(&g_view.context_before)) return;
        g_view.lines_before = false;
        break;
      case kViewAfter:
        if (!ReadCount(&g_view.context_after)) return;
        g_view.lines_after = false;
        break;
      case kViewHex:
      case kViewText:
        (void)PrintMessage("\n");
        if (w != nullptr) w->display_mode = key == kViewHex ? 'x' : 't';
        break;
      case kViewEsc:
        ClearLine();
        return;
      default:  // d
        ClearLine();
        ShowPosition();
        break;
    }
  }
}

// Returns true when the user quit the run.
bool RunCmdPrompt() {
  (void)SetOutputMode(kModePrompt);
  for (;;) {
    ClearLine();
    (void)PrintMessage(PromptMessages[kPromptCmd]);
    uint16_t key = ReadPromptKey(kCmdKeys);
    if (key == kCmdQuit) {
      ClearLine();
      g_run.stop = 1;
      g_run.file_cancelled = 1;
      g_run.run_aborted = 1;
      g_run.this_file_options &= kCancelKeepBits;
      g_run.all_files_options &= kCancelKeepBits;
      StoreWindowOptions(kOptionsThisFile | kOptionsAllFiles);
      (void)SetOutputMode(kModeNormal);
      return true;
    }
    if (key == kCmdGo1 || key == kCmdGo2) {
      g_run_loop.step_counter = -1;
      break;
    }
    if (key == kCmdOptions1 || key == kCmdOptions2) {
      uint16_t r = PerformOptionsDialog(g_run.this_file_options, g_run.all_files_options);
      if (r > 0) StoreWindowOptions(r);
      if (g_run.stop) break;  // the statement still runs, then the run ends
      continue;
    }
    if (key == kCmdView) RunViewPrompt();
  }
  (void)PrintMessage("\n");
  (void)SetOutputMode(kModeNormal);
  return false;
}

// The poll itself, for the pass at `position`.
bool PollKeysAt(int32_t position) {
  g_run_loop.polled_position = position;
  ReportScanProgress(position);  // a status line on a terminal during a long quiet scan
  bool any = false;
  while (KeyWaiting()) {
    if (ReadKey() < 0) break;  // end of input
    any = true;
  }
  if (any) g_run_loop.step_counter = 1;
  g_run_loop.key_poll_countdown = kKeyPollInterval;
  g_run_loop.polled_position = -1;
  return any;
}

void PollKeyboard() {
  if (g_run_loop.step_counter > 0) return;
  if (--g_run_loop.key_poll_countdown > 0) return;
  const Window* w = SearchWindow();
  (void)PollKeysAt(w != nullptr ? w->position : -1);
}

uint8_t* MatchedInPass() {
  Window* w = SearchWindow();
  return w != nullptr ? &w->matched_in_pass : nullptr;
}

// Where a pass or an eof section started: to tell whether it got anywhere.
struct Place {
  int16_t window = -1;
  int32_t position = 0;
  uint32_t edits = 0;
  bool operator==(const Place&) const = default;
};

Place CurrentPlace() {
  Place p;
  p.window = g_windows.search;
  if (Window* w = SearchWindow()) p.position = w->position;
  p.edits = g_run_loop.edit_count;
  return p;
}

// The text where the cursor was, then the failing statement as the
// compiler's listing names a piece: "line 2 statement 3 near ....", and
// the statement's text up to its end (at most one line of it).
void ReportFailurePlace(const Statement& statement) {
  if (const Window* w = SearchWindow()) {
    if ((w->kind & kWindowVariable) && w->buffer && w->buffer->variable) {
      (void)PrintErrorText(kFailedInVariableText, w->buffer->variable->name,
                           static_cast<int32_t>(static_cast<uint32_t>(CursorLine(*w)) + 1u));
    } else if (w->buffer != nullptr) {
      (void)PrintErrorText(kFailedInFileText, ShownFileName(w->buffer->name),
                           static_cast<int32_t>(static_cast<uint32_t>(CursorLine(*w)) + 1u));
    }
  }
  (void)PrintErrorText(ErrorMessages[0], statement.line, statement.statement);
  const std::string& text = g_program.text;
  if (statement.text_offset >= text.size()) return;
  std::string_view rest = std::string_view(text).substr(statement.text_offset);
  rest = rest.substr(0, std::min(rest.find_first_of(";\n"), size_t{kMaxExcerptLength}));
  if (!rest.empty()) (void)PrintText(std::string(rest) + "\n");
}

// Text kept behind the cursor of a streamed text: the most a match shows
// before it (999 bytes), with room to spare.
constexpr int32_t kStreamKeep = 2048;

// Whether the text in window w streams: a file text on its only window,
// not a patch entry and with no save-as name, large enough to gain from
// it, for a program that never returns behind its cursor. Its changes are
// written as it goes only when its write will be done without asking (it
// is executed and not confirmed); otherwise only its unchanged start is
// dropped.
void DecideStreaming(const CompiledProgram& program, const Window& w) {
  TextBuffer& b = *w.buffer;
  b.streaming = g_run_loop.streaming && b.kind == 'f' && b.open_mode == 'w' &&
                b.source.IsOpen() && b.window_count == 1 && b.save_as_name.empty() &&
                b.source_size >= g_run_loop.stream_minimum && !PatchOutputActive() &&
                AnalyzeProgram(program).Streams();
  const PerformOptions options = g_run.this_file_options;
  b.stream_writes = (options & kExecuteWrite) && !(options & kConfirmWrite);
  g_run_loop.stream_pulled_at = 0;
  g_run_loop.stream_pull_edits = g_run_loop.edit_count;
}

}  // namespace

void PullFinishedBlocks(Window& w) {
  TextBuffer& b = *w.buffer;
  g_run_loop.stream_pulled_at = w.position;
  g_run_loop.stream_pull_edits = g_run_loop.edit_count;
  TextBlock* first = nullptr;
  const int32_t before = FirstBlock(&b, &first) == kOk ? first->start_offset : 0;
  (void)StreamFinishedText(b, w.position - kStreamKeep);
  if (FirstBlock(&b, &first) == kOk && first->start_offset > before)
    g_run_loop.streamed_bytes += static_cast<uint64_t>(first->start_offset - before);
}

bool PollSkippedPass(int32_t position) { return PollKeysAt(position); }

void ReportRunFailure(Status status, const Statement* statement) {
  if (status == kErrNoSearchWindow) {
    uint8_t old_log = SetLogSwitch(1);
    ClearLine();
    if (!g_run.input_named && !g_run_loop.no_input_reported) {
      g_run_loop.no_input_reported = true;
      (void)PrintErrorMessage(kErrNoInputFiles);
    } else {
      (void)PrintErrorMessage(kErrNoSearchWindow);
    }
    (void)SetLogSwitch(old_log);
    return;
  }
  uint8_t old_log = SetLogSwitch(1);
  if (FlushMessages(1) == 0) {
    ClearLine();
    (void)PrintErrorMessage(status, "", "");
  }
  if (statement != nullptr) ReportFailurePlace(*statement);
  (void)SetLogSwitch(old_log);
}

Status RunProgram() {
  CompiledProgram& program = g_program;
  if (program.start_statement == nullptr) program.start_statement = program.first_statement;
  // Statements before a begin label run once per file.
  Statement* pass_start = program.first_statement;
  bool in_eof = false;
  Place eof_entry;
  SkipPlan skip = PlanFirstByteSkip(program, program.start_statement);
  Statement* const lone_replace = skip.usable ? LoneStringReplace(program.start_statement) : nullptr;
  ForgetAcrossStarts();  // another text, other variables
  if (Window* w = SearchWindow(); w != nullptr && w->buffer != nullptr) DecideStreaming(program, *w);

  for (;;) {
    // Positions where every search of the pass must fail are passed over.
    // A pass whose key poll the skip made and found keys at goes on from
    // the statement that polled.
    Statement* resume = nullptr;
    // Hits of a lone string replaced by a constant are then made one
    // after another, each with the skip to the next, while they are quiet.
    if (skip.usable && pass_start == program.start_statement && !in_eof) {
      if (Window* w = SearchWindow()) {
        resume = SkipFailingPasses(skip, *w);
        if (resume == nullptr && lone_replace != nullptr &&
            (g_run.this_file_options & kExecuteReplace)) {
          const QuietHitsEnd end = TakeQuietHits(skip, *lone_replace, *w);
          if (end.status != kOk) {
            ReportRunFailure(end.status, lone_replace);
            g_run.stop = 1;
            return kOk;
          }
          if (end.stop) return kOk;
          resume = end.resume;
        }
      }
    }
    if (uint8_t* flag = MatchedInPass()) *flag = 0;
    g_run_loop.pass_progress = false;
    const Place pass_entry = CurrentPlace();
    Statement* current = resume != nullptr ? resume : pass_start;

    while (current != nullptr) {
      // Its failure was reported; the run goes on with the next file.
      if (SearchTextFailed()) {
        g_run.stop = 1;
        return kOk;
      }
      PollKeyboard();
      if ((current->kind & kStatementStart) && g_run_loop.step_counter > 0) {
        ClearLine();
        (void)PrintMessage(PromptMessages[kPromptInterrupt]);
        --g_run_loop.step_counter;
        const bool quit = RunCmdPrompt();
        ForgetAcrossStarts();
        if (quit) return kOk;
      }

      Status status = kOk;
      switch (current->kind & kStatementKindMask) {
        case kStatementTest:
          status = ExecuteTest(current);
          break;
        case kStatementSearch:
          if (Window* w = SearchWindow(); w == nullptr) {
            status = kErrNoSearchWindow;
          } else {
            uint16_t available = w->ahead < kMaxMatch ? w->ahead : kMaxMatch;
            status = ExecuteSearch(w->offset, available, current);
          }
          break;
        case kStatementJump: {
          if (SearchWindow() == nullptr && (current->kind & kJumpPosition)) {
            status = kErrNoSearchWindow;
            break;
          }
          const Place before = CurrentPlace();
          Statement* next = nullptr;
          int r = ExecuteJump(current, next);
          if (r == kJumpTo) {
            current = next;
            continue;
          }
          if (r == kJumpStop) return kOk;
          if (current->kind & (kJumpPosition | kJumpSwitch)) {
            Window* w = SearchWindow();
            if (w != nullptr && w->hit) {
              w->matched_in_pass = 1;
              if (!(CurrentPlace() == before)) g_run_loop.pass_progress = true;
            }
          }
          break;
        }
        default:  // label definition
          break;
      }
      if (status != kOk) {
        ReportRunFailure(status, current);
        g_run.stop = 1;
        return kOk;
      }
      if (g_run.stop) return kOk;
      current = current->next;
    }

    // End of the statement list (or a jump to end).
    const Place here = CurrentPlace();
    if (in_eof && here == eof_entry) return kOk;
    in_eof = false;
    Window* w = SearchWindow();
    if (w == nullptr) return kOk;  // nothing to advance: the program has run once
    PullWhenDue(*w);
    bool advance = !w->matched_in_pass || !g_run_loop.pass_progress || here == pass_entry;
    if (advance && MoveCursor(*w, 1) != kOk) {
      Label* eof = FindLabel("eof", 3);
      if (eof == nullptr || eof->target == nullptr) return kOk;
      in_eof = true;
      eof_entry = CurrentPlace();
      pass_start = eof->target;
      continue;
    }
    pass_start = program.start_statement;
  }
}

}  // namespace vdx
