// The write dialog: "write changes to file x ?" with yes, no, save as,
// perform options and quit, as the write bits of the this-file options say;
// takes the name of a file the program opened with mode 'n'; reports
// "writing changes to file x" or "... changes not written" on the screen
// and in the log. Called by BeginWrite through the text hooks; looks names
// up through host/file_system, asks through the console.
#include "exec/write_dialog.h"

#include <utility>

#include "console/console.h"
#include "console/messages.h"
#include "console/prompt_input.h"
#include "console/run_state.h"
#include "exec/match_dialog.h"
#include "exec/perform_options_dialog.h"
#include "exec/run_loop.h"
#include "host/file_system.h"
#include "text/patch_output.h"

namespace vdx {
namespace {

constexpr uint16_t kSaveAsMaxLength = 199;
// What "no" and "quit" leave of the answer: show and log, no execute.
constexpr PerformOptions kNotWrittenKeep = kShowWrite | kLogWrite;

enum class NameState { kFree, kDirectory, kFile };

// A name with wildcards, or one that cannot be looked up, counts as free.
NameState LookUpName(const std::string& name) {
  if (name.find_first_of("*?") != std::string::npos) return NameState::kFree;
  FileStatus status;
  if (GetFileStatus(name, &status) != kOk || !status.exists) {
    return NameState::kFree;
  }
  return status.is_directory ? NameState::kDirectory : NameState::kFile;
}

// Mode 'n': the text is written as a new file under its own name.
void TakeName(std::string& name, std::string& save_as_name) {
  save_as_name = std::move(name);
  name.clear();
}

// Returns true when the overwrite question was answered yes; *escaped
// tells Escape from no.
bool AskOverwrite(const std::string& name, bool* escaped) {
  (void)PrintMessage(PromptMessages[57], FileName{name});
  const uint16_t key = ReadPromptKey("yn\x1b");
  *escaped = key == 2;
  return key == 0;
}

enum class SaveAs { kAccepted, kBack };

// save-as -> line { line } : asks until a name is accepted or the user goes
// back to the main prompt (empty answer, Escape, or Escape at overwrite).
SaveAs AskSaveAsName(const std::string& name, std::string* answer) {
  std::string text = name;
  // A name longer than the line is neither cut nor frozen: the line then
  // takes a path up to the host's limit.
  const uint16_t max_length = static_cast<uint16_t>(
      name.size() > kSaveAsMaxLength ? kMaxPathLength : kSaveAsMaxLength);
  for (;;) {
    ClearLine();
    (void)PrintMessage(PromptMessages[16]);
    (void)LineInput(text, max_length, false);  // Escape empties the text
    if (text.empty()) return SaveAs::kBack;
    if (text == name) break;
    const NameState state = LookUpName(text);
    if (state == NameState::kFree) break;
    if (state == NameState::kDirectory) {
      (void)PrintMessage(PromptMessages[23]);
      continue;
    }
    bool escaped = false;
    if (AskOverwrite(text, &escaped)) break;
    if (escaped) return SaveAs::kBack;
  }
  *answer = std::move(text);
  return SaveAs::kAccepted;
}

}  // namespace

PerformOptions WriteDialog(std::string& name, char open_mode,
                           std::string& save_as_name) {
  PerformOptions w = g_run.this_file_options;
  if (w & (kShowWrite | kConfirmWrite)) {
    SetOutputMode(kModePrompt);
    if (!(w & kConfirmWrite)) {
      g_run_loop.key_poll_countdown = 0;
    } else {
      const PerformOptions kept = w;
      DiscardWaitingKeys();
      bool answered = false;
      while (!answered) {
        ClearLine();
        (void)PrintMessage(PromptMessages[13], FileName{ShownFileName(name)});
        (void)PrintMessage(PromptMessages[15]);
        switch (ReadPromptKey("qnysp")) {
          case 2: {  // y
            if (open_mode != 'n') {
              answered = true;
              break;
            }
            const NameState state = LookUpName(name);
            if (state == NameState::kDirectory) {
              (void)PrintMessage(PromptMessages[23]);
              break;
            }
            bool escaped = false;
            if (state == NameState::kFree || AskOverwrite(name, &escaped)) {
              TakeName(name, save_as_name);
              answered = true;
            }
            break;
          }
          case 3: {  // s
            std::string answer;
            if (AskSaveAsName(name, &answer) == SaveAs::kAccepted) {
              // The unchanged name of an existing file is written as y
              // writes it, so its backup is kept.
              if (answer != name || open_mode == 'n') {
                save_as_name = std::move(answer);
              }
              ClearLine();
              w = kept;
              answered = true;
            }
            break;
          }
          case 1:  // n
            w &= kNotWrittenKeep;
            answered = true;
            break;
          case 0:  // q
            g_run.stop = 1;
            g_run.file_cancelled = 1;
            g_run.run_aborted = 1;
            g_run.this_file_options &= kCancelKeepBits;
            g_run.all_files_options &= kCancelKeepBits;
            StoreWindowOptions(kOptionsThisFile | kOptionsAllFiles);
            w &= kNotWrittenKeep;
            answered = true;
            break;
          default: {  // p
            const uint16_t r = PerformOptionsDialog(g_run.this_file_options,
                                                    g_run.all_files_options);
            if (r > 0) StoreWindowOptions(r);
            w = g_run.this_file_options;
            answered = !(w & kConfirmWrite) || g_run.stop;
            break;
          }
        }
      }
      ClearLine();
    }
    SetOutputMode(kModeNormal);
  }
  if ((w & kExecuteWrite) && open_mode == 'n' && save_as_name.empty()) {
    TakeName(name, save_as_name);
  }
  if (w & (kShowWrite | kLogWrite)) {
    if (w & kLogWrite) SetLogSwitch(1);
    if (!(w & kShowWrite)) SetScreenSwitch(0);
    ClearLine();
    const std::string& target = save_as_name.empty() ? name : save_as_name;
    if ((w & kExecuteWrite) && PatchOutputActive()) {
      (void)PrintMessage(kWritingPatchText, FileName{ShownFileName(target)}, FileName{PatchDisplayName()});
    } else if (w & kExecuteWrite) {
      (void)PrintMessage(PromptMessages[14], FileName{ShownFileName(target)});
    } else {
      (void)PrintMessage(PromptMessages[37]);
    }
    (void)PrintMessage("\n");
    SetLogSwitch(0);
    SetScreenSwitch(1);
  }
  return w;
}

}  // namespace vdx
