// Process services of the host: signal handling with clean-up, the
// registry of files to delete on an abnormal exit, the memory new-handler,
// the host shell, local time and the environment. Used by startup (signals,
// new-handler), text (clean-up paths), exec built-ins (#system, time,
// environment). Uses POSIX signals, fork/exec and the C time functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vdx {

// Interrupt, quit, hang-up, termination and a broken pipe: the handler
// restores the terminal, removes the registered clean-up files and exits
// with 128 + signal.
void InstallSignalHandlers();
// Worker processes that a signal ending this process ends too (up to 64);
// false when the table is full. A new worker forgets its parent's table.
bool RegisterWorkerProcess(int pid);
void UnregisterWorkerProcess(int pid);
void ForgetWorkerProcesses();
// Prints "memory request error\n" and exits 3 when new fails. Also
// installed, together with OpenClosedStandardDescriptors, by the host before
// any other static initialiser runs.
void InstallMemoryHandler();
// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the run opens answers prompts or takes the transcript; exits 2
// when it cannot.
void OpenClosedStandardDescriptors();
// Called by that handler before it exits (the console writes the log
// lines it holds); must not allocate.
void SetMemoryExhaustedHook(void (*hook)());
// Standard output carries an edited text (a filter run): the memory
// report then goes to standard error alone.
void SetStandardOutputCarriesText(bool on);

// Files removed when the process ends by a signal (swap files, unfinished
// temporary files); up to 4096 at a time. Returns false when the path is
// too long or the table is full; the file is then not removed on a signal.
bool RegisterCleanupPath(std::string_view path);
void UnregisterCleanupPath(std::string_view path);
// Holds back the signals that end the run while it lives (they are handled
// when it ends), so that a file made and then registered for clean-up is
// never left unregistered by a signal in between. Nests.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};
// Removes every registered file now (normal exit paths that skip cleanup).
void RemoveCleanupPaths();
void ResetCleanupPaths();  // tests

// Runs command with /bin/sh -c, the terminal in its normal mode meanwhile.
// Returns the command's exit status (128 + signal when it was killed), or
// -1 when the shell cannot be started.
int RunShellCommand(std::string_view command);

struct LocalTime {
  int year = 0;         // e.g. 1996
  int month = 0;        // 1 to 12
  int day = 0;          // 1 to 31
  int day_of_year = 0;  // 1 to 366
  int weekday = 0;      // 1 Monday to 7 Sunday
  int hour = 0, minute = 0, second = 0;
};
LocalTime GetLocalTime();

// The process environment; false when the variable is not set.
bool GetEnvironment(std::string_view name, std::string* value);

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Terminal descriptors for the start-up choice of back ends.
bool IsTerminal(int fd);
// Both descriptors are open on one file, pipe or terminal (2>&1).
bool SameOpenFile(int fd_a, int fd_b);
bool IsOpenDescriptor(int fd);
// TERM is set and not "dumb".
bool TerminalTypeUsable();

}  // namespace vdx
