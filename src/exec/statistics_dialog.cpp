// The statistics report of a closing file window: "file: x, found n
// match(es), r replaced, k not replaced", shown and confirmed as the
// statistic bits of the this-file options say, then logged. Called by the
// window-closing code through the text hooks; uses the perform-options
// dialog, the window table and the console.
#include "exec/statistics_dialog.h"

#include "console/console.h"
#include "console/messages.h"
#include "console/prompt_input.h"
#include "console/run_state.h"
#include "exec/match_dialog.h"
#include "exec/perform_options_dialog.h"
#include "exec/run_loop.h"
#include "text/text_buffer.h"
#include "text/window.h"

namespace vdx {
namespace {

void PrintStatisticLine(const Window& w) {
  (void)PrintMessage(PromptMessages[0], FileName{w.buffer ? ShownFileName(w.buffer->name) : ""});
  (void)PrintMessage(PromptMessages[9], w.matches);
  if (w.replaced != 0) (void)PrintMessage(PromptMessages[10], w.replaced);
  if (w.not_replaced != 0) {
    (void)PrintMessage(PromptMessages[11], w.not_replaced);
  }
  (void)PrintMessage("\n");
}

}  // namespace

void StatisticsReport() {
  const Window* w = SearchWindow();
  if (!w || w->matches == 0) return;
  if (g_run.this_file_options & (kShowStatistic | kConfirmStatistic)) {
    SetOutputMode(kModePrompt);
    ClearLine();
    if (w->buffer && w->buffer->main_file && g_run.file_cancelled) {
      (void)PrintMessage(PromptMessages[35]);
    }
    PrintStatisticLine(*w);
    if (!(g_run.this_file_options & kConfirmStatistic)) {
      g_run_loop.key_poll_countdown = 0;
    } else {
      DiscardWaitingKeys();
      for (;;) {
        (void)PrintMessage(PromptMessages[12]);
        const uint16_t key = ReadPromptKey("qyp");
        if (key == 1) {  // y
          ClearLine();
          break;
        }
        if (key == 0) {  // q
          g_run.run_aborted = 1;
          g_run.all_files_options &= kCancelKeepBits;
          g_run.this_file_options &= kCancelKeepBits;
          StoreWindowOptions(kOptionsThisFile | kOptionsAllFiles);
          g_run.stop = 1;
          g_run.file_cancelled = 1;
          ClearLine();
          break;
        }
        const uint16_t r = PerformOptionsDialog(g_run.this_file_options,
                                                g_run.all_files_options);
        if (r > 0) StoreWindowOptions(r);
        if (g_run.stop || !(g_run.this_file_options & kConfirmStatistic)) {
          ClearLine();
          break;
        }
      }
    }
    (void)PrintMessage("\n");
    SetOutputMode(kModeNormal);
  }
  if (g_run.this_file_options & kLogStatistic) {
    SetLogSwitch(1);
    SetScreenSwitch(0);
    ClearLine();
    PrintStatisticLine(*w);
    SetLogSwitch(0);
    SetScreenSwitch(1);
  }
}

}  // namespace vdx
