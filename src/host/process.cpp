// Signals, clean-up files, the memory new-handler, the host shell, local
// time and the environment. Called by startup (handlers), text (clean-up
// registry), exec built-ins (#system, $time, environment variables).
// Uses sigaction, fork/exec/waitpid, localtime_r and getenv.
#include "host/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "host/file_system.h"
#include "host/terminal_mode.h"

namespace vdx {

namespace {

// Registered clean-up files. Each slot holds a heap copy of a path, or
// null; the signal handler only loads the pointers (lock-free atomics)
// and unlinks, so a slot is published once its path is complete, and a
// path is freed only after its slot no longer points to it.
constexpr int kCleanupSlots = 4096;
std::atomic<char*> g_cleanup[kCleanupSlots];
static_assert(std::atomic<char*>::is_always_lock_free);

void UnlinkCleanupPaths() {
  for (std::atomic<char*>& slot : g_cleanup) {
    if (char* path = slot.load()) ::unlink(path);
  }
}

constexpr int kHandledSignals[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE, SIGQUIT};

// Worker processes of a parallel run: a signal that ends the run ends
// them too, each cleaning up its own files.
constexpr int kWorkerSlots = 64;
std::atomic<pid_t> g_workers[kWorkerSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free);

void HandleSignal(int signal_number) {
  for (std::atomic<pid_t>& slot : g_workers)
    if (pid_t pid = slot.load(); pid > 0) ::kill(pid, signal_number == SIGPIPE ? SIGTERM : signal_number);
  RestoreTerminalForSignal();
  UnlinkCleanupPaths();
  ::_exit(128 + signal_number);
}

struct sigaction g_stop_action;

// Ctrl-Z: hand the terminal back in its normal mode, stop, and take it
// raw again when continued.
void HandleStop(int) {
  int saved_errno = errno;
  SuspendTerminalForSignal();
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGTSTP, &dfl, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(SIGTSTP);
  ::sigaction(SIGTSTP, &g_stop_action, nullptr);
  ResumeTerminalAfterSignal();
  errno = saved_errno;
}

void (*g_memory_hook)() = nullptr;
bool g_output_carries_text = false;

bool SameOpenFileNoAlloc(int a, int b) {
  struct stat sa, sb;
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// No allocation from here on: exit handlers and destructors might ask for
// memory again, so the terminal and the clean-up files are seen to here.
// The report goes where the transcript goes, and to standard error as
// well, so a script sees it; never into an edited text on standard output.
void HandleMemoryExhausted() {
  static const char kText[] = "memory request error\n";
  static const char kErrorText[] = "vdxrts: memory request error\n";
  ssize_t n = 0;
  if (!g_output_carries_text) n = ::write(STDOUT_FILENO, kText, sizeof kText - 1);
  if (g_output_carries_text || (::isatty(STDOUT_FILENO) == 0 &&
                                !SameOpenFileNoAlloc(STDOUT_FILENO, STDERR_FILENO))) {
    n = ::write(STDERR_FILENO, kErrorText, sizeof kErrorText - 1);
  }
  (void)n;
  if (g_memory_hook) g_memory_hook();
  RestoreTerminalMode();
  UnlinkCleanupPaths();
  ::_exit(3);
}

// Before any other static initialiser of the program: a static that
// allocates must meet the new-handler, and no file opened later may become
// a standard descriptor.
struct EarlyProcessStart {
  EarlyProcessStart() {
    OpenClosedStandardDescriptors();
    InstallMemoryHandler();
  }
};
__attribute__((init_priority(101))) EarlyProcessStart g_early_process_start;

}  // namespace

void OpenClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor, so fd itself; checked all the same.
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened == fd) continue;
    if (opened < 0 || ::dup2(opened, fd) != fd) {
      static const char kText[] = "cannot open /dev/null for a closed standard descriptor\n";
      ssize_t n = ::write(STDERR_FILENO, kText, sizeof kText - 1);
      (void)n;
      ::_exit(2);
    }
    ::close(opened);
  }
}

void InstallSignalHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = HandleSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kHandledSignals) sigaddset(&action.sa_mask, s);
  for (int s : kHandledSignals) ::sigaction(s, &action, nullptr);
  std::memset(&g_stop_action, 0, sizeof g_stop_action);
  g_stop_action.sa_handler = HandleStop;
  g_stop_action.sa_flags = SA_RESTART;
  sigemptyset(&g_stop_action.sa_mask);
  ::sigaction(SIGTSTP, &g_stop_action, nullptr);
}

bool RegisterWorkerProcess(int pid) {
  for (std::atomic<pid_t>& slot : g_workers) {
    pid_t expected = 0;
    if (slot.compare_exchange_strong(expected, pid)) return true;
  }
  return false;
}

void UnregisterWorkerProcess(int pid) {
  for (std::atomic<pid_t>& slot : g_workers) {
    pid_t expected = pid;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

void ForgetWorkerProcesses() {
  for (std::atomic<pid_t>& slot : g_workers) slot.store(0);
}

void InstallMemoryHandler() { std::set_new_handler(HandleMemoryExhausted); }

void SetStandardOutputCarriesText(bool on) { g_output_carries_text = on; }

void SetMemoryExhaustedHook(void (*hook)()) { g_memory_hook = hook; }

bool RegisterCleanupPath(std::string_view path) {
  std::string host;
  if (MapHostPath(path, &host) != 0 || host.size() > kMaxPathLength)
    return false;
  char* copy = new char[host.size() + 1];
  std::memcpy(copy, host.data(), host.size());
  copy[host.size()] = '\0';
  for (std::atomic<char*>& slot : g_cleanup) {
    char* expected = nullptr;
    if (slot.compare_exchange_strong(expected, copy)) return true;
  }
  delete[] copy;
  return false;
}

void UnregisterCleanupPath(std::string_view path) {
  std::string host;
  if (MapHostPath(path, &host) != 0) return;
  for (std::atomic<char*>& slot : g_cleanup) {
    char* p = slot.load();
    if (p != nullptr && host == p) {
      slot.store(nullptr);
      delete[] p;
      return;
    }
  }
}

namespace {
int g_held_depth = 0;
sigset_t g_held_saved;
}  // namespace

HeldSignals::HeldSignals() {
  if (g_held_depth++ != 0) return;
  sigset_t held;
  sigemptyset(&held);
  for (int s : kHandledSignals) sigaddset(&held, s);
  ::sigprocmask(SIG_BLOCK, &held, &g_held_saved);
}

HeldSignals::~HeldSignals() {
  if (--g_held_depth != 0) return;
  ::sigprocmask(SIG_SETMASK, &g_held_saved, nullptr);
}

void RemoveCleanupPaths() {
  for (std::atomic<char*>& slot : g_cleanup) {
    if (char* p = slot.exchange(nullptr)) {
      ::unlink(p);
      delete[] p;
    }
  }
}

void ResetCleanupPaths() {
  for (std::atomic<char*>& slot : g_cleanup) delete[] slot.exchange(nullptr);
}

namespace {

volatile sig_atomic_t g_command_interrupted = 0;

void RecordInterrupt(int) { g_command_interrupted = 1; }

}  // namespace

int RunShellCommand(std::string_view command) {
  std::string text(command);
  std::fflush(nullptr);
  bool was_raw = RawModeActive();
  if (was_raw) SuspendRawMode();
  // Ctrl-C while the command runs stops the command first; the interrupt
  // is kept and ends the run once the command has returned. Quit is
  // ignored meanwhile, as system() does.
  struct sigaction record, ignore, old_int, old_quit;
  std::memset(&record, 0, sizeof record);
  record.sa_handler = RecordInterrupt;
  sigemptyset(&record.sa_mask);
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  g_command_interrupted = 0;
  ::sigaction(SIGINT, &record, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  int result = -1;
  pid_t child = ::fork();
  if (child == 0) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    // Quit too: the run's handler must not remove the run's files from here.
    for (int s : kHandledSignals) ::sigaction(s, &dfl, nullptr);
    ::sigaction(SIGTSTP, &dfl, nullptr);
    ::execl("/bin/sh", "sh", "-c", text.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (child > 0) {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(child, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r == child) {
      if (WIFEXITED(status)) {
        result = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        result = 128 + WTERMSIG(status);
        if (WTERMSIG(status) == SIGINT) g_command_interrupted = 1;
      }
    }
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  if (was_raw) ResumeRawMode();
  // The kept interrupt now takes its ordinary course (the run's handler
  // restores, cleans up and exits 130).
  if (g_command_interrupted) ::raise(SIGINT);
  return result;
}

LocalTime GetLocalTime() {
  std::time_t now = std::time(nullptr);
  struct tm parts;
  LocalTime t;
  if (::localtime_r(&now, &parts) == nullptr) return t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.day_of_year = parts.tm_yday + 1;
  t.weekday = parts.tm_wday == 0 ? 7 : parts.tm_wday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  return t;
}

bool GetEnvironment(std::string_view name, std::string* value) {
  std::string key(name);
  if (key.empty() || key.find('=') != std::string::npos) return false;
  const char* v = std::getenv(key.c_str());
  if (v == nullptr) return false;
  *value = v;
  return true;
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

bool SameOpenFile(int fd_a, int fd_b) {
  struct stat a {}, b {};
  if (::fstat(fd_a, &a) != 0 || ::fstat(fd_b, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsOpenDescriptor(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0;
}

bool TerminalTypeUsable() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

}  // namespace vdx
