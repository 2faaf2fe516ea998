// The match and replace dialogs. After the statement's show/noshow
// override, a match is shown when the options say show or confirm, the
// prompt is asked when they say confirm, and the match is logged (without
// context) when they say log. Answers that must last (all, done, cancel,
// quit) go into the this-file and all-files options and the run flags.
// Called by ExecuteSearch; uses show_match, view_dialog,
// perform_options_dialog, the window table and the console.
#include "exec/match_dialog.h"

#include "console/console.h"
#include "console/messages.h"
#include "console/prompt_input.h"
#include "console/run_state.h"
#include "exec/perform_options_dialog.h"
#include "exec/run_loop.h"
#include "exec/show_match.h"
#include "exec/view_dialog.h"
#include "language/compiled_program.h"
#include "text/window.h"

namespace vdx {
namespace {

constexpr PerformOptions kMatchDialogBits = kShowMatch | kConfirmMatch;
constexpr PerformOptions kReplaceDialogBits = kShowReplace | kConfirmReplace;
// What "all" leaves of the this-file options: no more show, confirm or log.
constexpr PerformOptions kAllMatchesKeep = 0xFEEE;
constexpr PerformOptions kAllReplacesKeep = 0xFDDD;
// What "no" leaves of a replace answer: show and log, no execute.
constexpr PerformOptions kNotReplacedKeep = kShowReplace | kLogReplace;

// show forces display and confirmation, noshow suppresses both.
PerformOptions ApplyKeywordOverride(PerformOptions w, PerformOptions bits) {
  if (g_run_loop.last_match_flags & kSearchShow) return w | bits;
  if (g_run_loop.last_match_flags & kSearchNoShow) {
    return static_cast<PerformOptions>(w & ~bits);
  }
  return w;
}

// c: back to the input file's window, nothing more for this file but its
// statistic and write reports.
void CancelFile() {
  (void)SelectWindow(g_windows.main_window);
  g_run.this_file_options &= kCancelKeepBits;
  StoreWindowOptions(kOptionsThisFile);
  g_run.file_cancelled = 1;
  g_run.stop = 1;
}

// q: cancel, and nothing more for the later files either.
void QuitRun() {
  g_run.run_aborted = 1;
  g_run.all_files_options &= kCancelKeepBits;
  StoreWindowOptions(kOptionsAllFiles);
  CancelFile();
}

// The log receives the report line and the text without context.
struct LogOnly {
  ViewSettings saved = g_view;
  LogOnly() {
    g_view = ViewSettings{};
    g_view.context_before = 0;
    g_view.context_after = 0;
    SetLogSwitch(1);
    SetScreenSwitch(0);
    ClearLine();
  }
  ~LogOnly() {
    SetLogSwitch(0);
    SetScreenSwitch(1);
    g_view = saved;
  }
};

}  // namespace

PerformOptions MatchDialog(uint16_t length) {
  PerformOptions w =
      ApplyKeywordOverride(g_run.this_file_options, kMatchDialogBits);
  if (w & kMatchDialogBits) {
    SetOutputMode(kModePrompt);
    ClearLine();
    ShowMatch(length);
    if (!(w & kConfirmMatch)) {
      g_run_loop.key_poll_countdown = 0;  // a key now interrupts at once
    } else {
      DiscardWaitingKeys();
      bool answered = false;
      while (!answered) {
        ClearLine();
        (void)PrintMessage(PromptMessages[4]);
        switch (ReadPromptKey("qcdyvpa")) {
          case 3:  // y
            ClearLine();
            answered = true;
            break;
          case 6:  // a
            ClearLine();
            w &= static_cast<PerformOptions>(~kMatchDialogBits);
            g_run.this_file_options &= kAllMatchesKeep;
            StoreWindowOptions(kOptionsThisFile);
            answered = true;
            break;
          case 2:  // d
            g_run.stop = 1;
            ClearLine();
            answered = true;
            break;
          case 1:  // c
            CancelFile();
            w = g_run.this_file_options;
            ClearLine();
            answered = true;
            break;
          case 0:  // q
            QuitRun();
            w = g_run.this_file_options;
            ClearLine();
            answered = true;
            break;
          case 4:  // v
            while (ViewDialog() == kViewShowAgain) {
              ClearLine();
              ShowMatch(length);
            }
            break;
          default: {  // p
            const uint16_t r = PerformOptionsDialog(g_run.this_file_options,
                                                    g_run.all_files_options);
            if (r > 0) StoreWindowOptions(r);
            w = g_run.this_file_options;
            if (w & kConfirmMatch) {
              answered = g_run.stop != 0;
            } else {
              if (w == 0) {
                g_run.stop = 1;
                g_run.file_cancelled = 1;
              }
              answered = true;
            }
            break;
          }
        }
      }
    }
    (void)PrintMessage("\n");
    SetOutputMode(kModeNormal);
  }
  if (w & kLogMatch) {
    LogOnly log;
    ShowMatch(length);
    (void)PrintMessage("\n");
  }
  return w;
}

PerformOptions ReplaceDialog(uint16_t length, const char* replacement,
                             uint16_t replacement_length) {
  PerformOptions w =
      ApplyKeywordOverride(g_run.this_file_options, kReplaceDialogBits);
  if (w & kReplaceDialogBits) {
    const char* announcement =
        (w & kExecuteReplace)
            ? PromptMessages[(w & kConfirmReplace) ? 5 : 7]
            : PromptMessages[6];
    auto show = [&] {
      ShowMatch(length);
      (void)PrintMessage(announcement);
      ShowMatch(length, replacement, replacement_length);
    };
    SetOutputMode(kModePrompt);
    ClearLine();
    show();
    if (!(w & kConfirmReplace)) {
      g_run_loop.key_poll_countdown = 0;
    } else {
      DiscardWaitingKeys();
      // v and p repeat the prompt; every other key answers it.
      for (;;) {
        const char* result = nullptr;
        auto result_as_yes = [&] {
          result = PromptMessages[(w & kExecuteReplace) ? 33 : 34];
        };
        auto not_replaced = [&] {
          w &= kNotReplacedKeep;
          result_as_yes();
        };
        ClearLine();
        (void)PrintMessage(PromptMessages[8]);
        const uint16_t key = ReadPromptKey("qcdnyvpa");
        if (key == 5) {  // v
          while (ViewDialog() == kViewShowAgain) {
            ClearLine();
            show();
          }
          continue;
        }
        if (key == 6) {  // p
          const uint16_t r = PerformOptionsDialog(g_run.this_file_options,
                                                  g_run.all_files_options);
          if (r > 0) StoreWindowOptions(r);
          w = g_run.this_file_options;
          if (w & kConfirmReplace) {
            if (!g_run.stop) continue;
          } else {
            result_as_yes();
            if (w == 0) {
              g_run.stop = 1;
              g_run.file_cancelled = 1;
            }
          }
        } else {
          switch (key) {
            case 4:  // y
              result_as_yes();
              break;
            case 3:  // n
              not_replaced();
              break;
            case 7:  // a
              ClearLine();
              w &= static_cast<PerformOptions>(~kReplaceDialogBits);
              g_run.this_file_options &= kAllReplacesKeep;
              StoreWindowOptions(kOptionsThisFile);
              result_as_yes();
              break;
            case 2:  // d
              g_run.stop = 1;
              not_replaced();
              break;
            case 1:  // c
              CancelFile();
              w = g_run.this_file_options;
              not_replaced();
              break;
            default:  // q
              QuitRun();
              w = g_run.this_file_options;
              not_replaced();
              break;
          }
        }
        ClearLine();
        if (result) (void)PrintMessage(result);
        break;
      }
    }
    (void)PrintMessage("\n");
    SetOutputMode(kModeNormal);
  }
  if (w & kLogReplace) {
    LogOnly log;
    ShowMatch(length);
    if (w & kExecuteReplace) {
      (void)PrintMessage(PromptMessages[7]);
      ShowMatch(length, replacement, replacement_length);
    } else {
      (void)PrintMessage(PromptMessages[34]);
    }
    (void)PrintMessage("\n");
  }
  return w;
}

}  // namespace vdx
