// The run sequence of vdxrts: console start-up, command line, compilation,
// the loop over each input specification and file, the closing statistics
// and the exit status. Called by vdxrts_main (RunVdxrts) and by tests
// (RunSequence, with their own console back ends). Uses every layer below.
#include "startup/run_sequence.h"

#include <string>
#include <utility>

#include "console/console.h"
#include "console/exit_status.h"
#include "console/messages.h"
#include "console/prompt_input.h"
#include "console/run_state.h"
#include "exec/dialog_hooks.h"
#include "exec/exec_hooks.h"
#include "exec/file_driver.h"
#include "exec/file_workers.h"
#include "host/directory_handle.h"
#include "host/git_repository.h"
#include "host/input_stream.h"
#include "host/process.h"
#include "language/value.h"
#include "startup/command_line.h"
#include "startup/file_set.h"
#include "startup/help_text.h"
#include "startup/program_loader.h"
#include "text/file_place.h"
#include "text/patch_output.h"
#include "text/slot_pool.h"
#include "text/temp_name.h"
#include "text/window.h"

namespace vdx {
namespace {

constexpr int kStatusOk = kExitOk;
constexpr int kStatusNoFiles = kExitNoFiles;
constexpr int kStatusErrors = kExitErrors;
// Perform options a filter run never has: nothing is asked (the keys
// cannot come from standard input, which holds the text).
constexpr PerformOptions kConfirmBits = kConfirmMatch | kConfirmReplace | kConfirmStatistic | kConfirmWrite;
constexpr const char* kStandardInputName = "standard input";
constexpr const char* kStandardOutputName = "standard output";
constexpr int kCloseAllWindowsNoneCurrent = -2;
constexpr std::string_view kExitCodeName = "#exit_code";

uint8_t Bit(PerformOptions options, PerformOptions bit) { return (options & bit) != 0 ? 1 : 0; }

// Statistics go to the screen and log as the all-files options say.
void SwitchesForStatistics() {
  (void)SetScreenSwitch(Bit(g_run.all_files_options, kShowStatistic));
  (void)SetLogSwitch(Bit(g_run.all_files_options, kLogStatistic));
}

void SwitchesForListing() {
  (void)SetScreenSwitch(Bit(g_run.all_files_options, kShowMatch));
  (void)SetLogSwitch(Bit(g_run.all_files_options, kLogMatch));
}

void SwitchesNormal() {
  (void)SetLogSwitch(0);
  (void)SetScreenSwitch(1);
}

void CarryRunAborted() {
  g_run.file_cancelled = g_run.run_aborted;
  g_run.stop = g_run.run_aborted;
  if (g_run.run_aborted) g_run.stop_search = 1;
}

// What follows each file, in file order.
void AfterFile() {
  if (g_run.file_cancelled) (void)PrintMessage(PromptMessages[35]);
  CarryRunAborted();
}

// Files of the current specification left out as reached before: a
// specification that found only those was not empty.
uint32_t g_reached_again = 0;

// Whether the file just found is edited (or listed), and where: a link
// that another user planted is skipped, and a file that this run reached
// already by another path is reported once and left out, so it is edited,
// counted and listed once.
bool ReachFoundFile(const std::string& display, FilePlace* place) {
  *place = FoundFilePlace(display);
  if (!place->IsHeld()) return true;
  const FilePlace found = *place;
  const ListedFile& listed = FoundFileListing();
  FileStatus status;
  LinkRefusal refusal;
  Status st = kOk;
  if (listed.is_link) {
    st = FollowLinks(place, g_run.follow_every_link, &status, &refusal);
  } else {
    // What the listing found; opening the file checks it again.
    status.exists = true;
    status.device = listed.device;
    status.inode = listed.inode;
  }
  if (st == kOk && (place->directory != found.directory || place->name != found.name) &&
      FileWorkersPrepared()) {
    // A link may lead to a file that a worker is writing now: once every
    // earlier file is done, what they wrote is known here.
    FinishFiles();
    *place = found;
    st = FollowLinks(place, g_run.follow_every_link, &status, &refusal);
  }
  if (!refusal.link.empty()) {
    FinishFiles();  // said after every earlier file's report
    ReportLinkRefusal(refusal);
    if (g_run.listing_mode) SwitchesForListing();
    return false;
  }
  // A file that cannot be reached now is reported when it is opened.
  if (st != kOk || !status.exists) return true;
  FileIdentity identity;
  identity.known = true;
  identity.device = status.device;
  identity.inode = status.inode;
  ReachedFile first;
  bool reached = !RecordFirstReach(identity, display, &first);
  if (reached && !listed.is_link) {
    // The listing may be older than a file this run has made since, which
    // took the number of a file removed meanwhile: what the name holds now
    // decides.
    FileStatus now;
    if (GetFileStatusAt(*place->directory, place->name, &now) == kOk && now.exists &&
        (now.device != identity.device || now.inode != identity.inode)) {
      identity.device = now.device;
      identity.inode = now.inode;
      reached = !RecordFirstReach(identity, display, &first);
    }
  }
  if (reached) {
    // A listing names a path each time a specification finds it; an edit
    // of a file already edited would take the backup of the original.
    if (g_run.listing_mode && first.path == display) return !first.written;
    ++g_reached_again;
    FinishFiles();
    ClearLine();
    (void)PrintMessage(kSameFileText, FileName{display}, FileName{first.path});
    return false;
  }
  return true;
}

// The count of files found for one specification (none found is also
// said on standard error).
void ReportFound(uint32_t found, const std::string& specification) {
  ClearLine();
  SwitchesForStatistics();
  if (found != 0) {
    g_run.total_found += found;
    (void)PrintMessage(PromptMessages[29], found, FileName{specification});
  } else {
    (void)PrintErrorText(PromptMessages[30], FileName{specification});
  }
  SwitchesNormal();
}

// One name of the listing, in the quoted form when a line could not hold
// it; with /0 raw and ended by NUL on standard output, which the screen
// then leaves alone, and quoted in the log.
void ListName(const std::string& name) {
  if (!g_run.nul_names) {
    (void)PrintMessage("%s\n", FileName{name});
    return;
  }
  if (g_run.all_files_options & kShowMatch) {
    std::string raw = name;
    raw.push_back('\0');
    if (WriteDescriptor(kStandardOutput, raw.data(), raw.size()) != kOk) g_run.file_failure = true;
  }
  const uint8_t screen = SetScreenSwitch(0);
  (void)PrintMessage("%s\n", FileName{name});
  (void)SetScreenSwitch(screen);
}

// The input "-": standard input is copied to a spool file in the temporary
// directory (so memory stays bounded as for any file), edited there as one
// text with no backup, and the result copied to standard output.
void RunFilter() {
  g_run.found = 0;
  g_run.backup_flag = 0;
  FileHandle spool;
  std::string name;
  if (CreateTempFile(PatchTextModelPath(), 0600, &spool, &name) != kOk) {
    (void)PrintErrorMessage(kErrAccess, FileName{TempNameCandidate(PatchTextModelPath())});
    PrintFailureReason();
    g_run.file_failure = true;
    return;
  }
  (void)RegisterCleanupPath(name);
  Status st = CopyDescriptor(kStandardInput, spool.fd);
  if (st == kOk) st = CloseFile(spool);
  if (st != kOk) {
    (void)PrintErrorMessage(kErrAccess, kStandardInputName);
    g_run.file_failure = true;
  } else {
    g_run.filter_spool = name;
    (void)ProcessFile(std::string_view(name));
    ReportFound(g_run.found, std::string(kStandardStreamName));
    // The spool holds the text as it ends: edited, or as it came.
    FileHandle result;
    if (OpenFileForReading(name, &result) != kOk || CopyDescriptor(result.fd, kStandardOutput) != kOk) {
      (void)PrintErrorMessage(kErrAccess, kStandardOutputName);
      g_run.file_failure = true;
    }
  }
  if (RemoveFile(name) == kOk) UnregisterCleanupPath(name);
}

bool EndsWithFolded(std::string_view text, std::string_view tail) {
  if (tail.size() > text.size()) return false;
  std::string a(text.substr(text.size() - tail.size())), b(tail);
  LowerCaseString(a);
  LowerCaseString(b);
  return a == b;
}

// Whether the next specification could, expanded now, find something that
// a file still being written leaves or changes: a backup, a temporary or
// swap name, a file renamed into place. Only a literal name that is there
// as typed, outside any subdirectory walk, cannot, unless it names such a
// file; it is then expanded while the earlier files are written, so a list
// of names (from xargs or git ls-files) is edited side by side too.
bool NextSpecificationMeetsWrites() {
  // With no file out, there is nothing to wait for.
  if (!FilesBeingEdited()) return false;
  // Entries before next_entry are passed: a list of names stays linear.
  uint8_t depth = g_file_set.depth_limit;
  const std::vector<FileSetEntry>& entries = g_command_line.entries;
  for (size_t at = g_file_set.next_entry; at < entries.size(); ++at) {
    const FileSetEntry& e = entries[at];
    if (e.kind == kEntryDepth) depth = e.flags;
    if (e.kind != kEntryInput || e.consumed) continue;
    std::string drive, directory, name;
    if (depth != 0 || g_run.git_ignore || SplitPath(e.text, &drive, &directory, &name) < 0 ||
        e.text.find_first_of("*?") != std::string::npos)
      return true;
    std::string lower = name;
    LowerCaseString(lower);
    if (lower.rfind("~vx", 0) == 0) return true;
    if (g_run.backup_flag && EndsWithFolded(name, g_run.backup_extension)) return true;
    // A name not there as typed is looked for in a listing of its
    // directory, which must then hold what the earlier files wrote. The
    // name is looked up once, in its directory held open: the expansion
    // takes what this lookup found when it need not wait.
    DirectoryEntry found;
    FileIdentity place;
    if (LookUpLiteralNameAhead(e, drive + directory, name, &found, &place) != kOk ||
        !found.status.exists || FileBeingEdited(place, name)) {
      ForgetLiteralLookAhead();
      return true;
    }
    return false;
  }
  return false;
}

// Step 10 for one specification: hands each file to the driver (or lists it).
void RunSpecification() {
  const bool listing = g_run.listing_mode;
  const std::string specification = g_file_set.entry != nullptr && !g_file_set.entry->typed.empty()
                                        ? g_file_set.entry->typed
                                        : g_file_set.specification;
  g_run.found = 0;
  g_reached_again = 0;
  if (listing) SwitchesForListing();
  while (true) {
    NextFileResult result = NextFile();
    if (result == NextFileResult::kNotYet) continue;
    if (result == NextFileResult::kExhausted) {
      const uint32_t found = g_run.found;
      if (found != 0 || g_reached_again == 0) {
        SubmitStep([found, specification] { ReportFound(found, specification); });
      }
      // The next specification waits when it may find what these files write.
      if (NextSpecificationMeetsWrites()) {
        ++g_file_worker_stats.specifications_waited;
        FinishFiles();
      }
      return;
    }
    std::string display = DisplayPath();
    FilePlace place;
    if (!ReachFoundFile(display, &place)) continue;
    if (listing) {
      ListName(display);
      ++g_run.found;
      if (g_run.found % 2 == 0 && KeyWaiting() != 0) {
        DiscardWaitingKeys();
        RunListingInterruptDialog(specification.c_str());
      }
      CarryRunAborted();
    } else if (FileWorkersPrepared()) {
      SubmitFile(std::move(display), std::move(place));  // AfterFile runs when its report is replayed
    } else {
      (void)ProcessFile(std::string_view(display), RunProgram, &place);
      AfterFile();
    }
  }
}

// One name without wildcards, not searched for below its directory, finds
// one file (or, where case folded decides, the few it matches): a run of it
// goes one file at a time, since a worker would only add its fork and the
// trip of its report.
bool RunFindsOneName() {
  if (g_command_line.input_count != 1 || g_run.git_ignore) return false;
  uint8_t depth = g_file_set.depth_limit;
  for (const FileSetEntry& e : g_command_line.entries) {
    if (e.kind == kEntryDepth) depth = e.flags;
    if (e.kind != kEntryInput) continue;
    return depth == 0 && e.text.find_first_of("*?") == std::string::npos;
  }
  return false;
}

// Steps 11 to 15.
int FinishRun() {
  StopFileWorkers();
  (void)CloseWindow(kCloseAllWindowsNoneCurrent);
  ClearLine();
  SwitchesForStatistics();
  if (g_run.total_found != 0) {
    if (g_run.matched_files != 0) (void)PrintMessage(PromptMessages[42], g_run.matched_files);
    if (g_run.modified_files != 0) (void)PrintMessage(PromptMessages[43], g_run.modified_files);
  } else {
    g_run.exit_status = kStatusNoFiles;
  }
  SwitchesNormal();
  if (g_run.run_aborted) (void)PrintMessage(PromptMessages[36]);
  if (g_run.program_loaded) {
    if (Value* exit_code = FindNumberVariable(kExitCodeName)) {
      int32_t number = 0;
      if (GetNumber(*exit_code, &number) == kOk) {
        g_run.exit_status = static_cast<uint16_t>(static_cast<uint32_t>(number) & 0x7FFF);
      }
    }
  }
  CloseGitRepositories();
  if (ClosePatchOutput() != kOk) {
    (void)PrintErrorText(kPatchWriteText, FileName{PatchDisplayName()});
    g_run.file_failure = true;
  }
  CloseLogFile();
  // A file that could not be read or written is told by its own status,
  // whatever #exit_code says; only the statuses above it in the table
  // come first. The walk that went on without the ignore rules the user
  // asked for is an error of the command line.
  if (g_run.file_failure) g_run.exit_status = kExitFileFailure;
  if (g_run.repository_warning) g_run.exit_status = kStatusErrors;
  return g_run.exit_status;
}

}  // namespace

void RunListingInterruptDialog(const char* specification) {
  SwitchesNormal();
  (void)PrintMessage(PromptMessages[29], g_run.found, FileName{specification});
  DiscardWaitingKeys();
  (void)SetOutputMode(kModePrompt);
  (void)PrintMessage(PromptMessages[80]);
  uint16_t key = ReadPromptKey("qy");
  (void)SetOutputMode(kModeNormal);
  if (key == 0) {
    g_run.this_file_options = 0;
    g_run.all_files_options = 0;
    g_run.run_aborted = 1;
    g_run.stop = 1;
    g_run.file_cancelled = 1;
  }
  ClearLine();
  (void)PrintMessage("\n");
  SwitchesForListing();
}

int RunSequence(int argc, char** argv) {
  g_run.program_path = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  (void)SetHighlight(1);
  (void)SetReverse(0);
  (void)SetOutputMode(kModeNormal);
  // --help or --version anywhere on the command line answers instead of a run.
  for (int i = 1; i < argc; ++i) {
    InfoRequest request = ClassifyInfoArgument(argv[i] != nullptr ? argv[i] : "");
    if (request == InfoRequest::kNone) continue;
    (void)PrintText(request == InfoRequest::kHelp ? std::string(VdxrtsHelpText()) : VersionLine("vdxrts"));
    return kStatusOk;
  }
  InstallTextHooks();
  InstallExecHooks();
  InstallDialogHooks();
  (void)PrintMessage("\n");

  if (ParseCommandLine(argc, argv) != 0) {
    AbandonPatchOutput();
    // Nothing asked for at all: the short usage that --help starts with.
    if (argc <= 1) (void)PrintText(ShortUsageText());
    return kStatusErrors;
  }
  // The keys cannot come from standard input when it holds the program
  // (the run is batch) or the text (nothing is asked).
  if (g_command_line.program_input) {
    g_run.this_file_options = static_cast<PerformOptions>(g_run.this_file_options & ~kBatchModeBits);
    g_run.all_files_options = static_cast<PerformOptions>(g_run.all_files_options & ~kBatchModeBits);
  }
  if (g_run.filter) {
    g_run.this_file_options = static_cast<PerformOptions>(g_run.this_file_options & ~kConfirmBits);
    g_run.all_files_options = static_cast<PerformOptions>(g_run.all_files_options & ~kConfirmBits);
  }
  if (!LogFileOpen()) {
    g_run.this_file_options = static_cast<PerformOptions>(g_run.this_file_options & ~kLogBits);
    g_run.all_files_options = static_cast<PerformOptions>(g_run.all_files_options & ~kLogBits);
  }
  if (g_run.this_file_options == 0) {
    (void)PrintErrorMessage(kErrNoEvents);
    (void)PrintText(ShortUsageText());
    AbandonPatchOutput();
    CloseLogFile();
    return kStatusErrors;
  }
  if (UnquoteAndCompile() != 0) {
    AbandonPatchOutput();
    CloseLogFile();
    return kStatusErrors;
  }
  if (StartPatchOutput() != kOk) {
    (void)PrintErrorText(kPatchWriteText, FileName{PatchDisplayName()});
    AbandonPatchOutput();
    CloseLogFile();
    return kStatusErrors;
  }

  g_run.stop_search = 0;
  g_run.total_found = 0;
  g_run.matched_files = 0;
  g_run.modified_files = 0;
  if (g_command_line.input_count != 0 && !g_run.filter && !RunFindsOneName()) {
    const int workers = ChooseFileWorkers();
    if (workers > 1) PrepareFileWorkers(workers, AfterFile);
  }
  if (g_run.filter) {
    RunFilter();
  } else if (g_command_line.input_count == 0) {
    if (g_run.program_loaded) (void)ProcessFile(std::nullopt);
  } else {
    while (NextSpecification() == 0) RunSpecification();
  }
  return FinishRun();
}

int RunVdxrts(int argc, char** argv) {
  InstallMemoryHandler();
  InstallSignalHandlers();
  SetPoolSizes(kHostPoolSizes);
  g_run.program_path = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  // A patch on standard output (/u:-), the filter's text or the names of
  // /fn /0 send the screen to standard error; standard input holding the
  // program or the text gives no keys.
  const StandardStreams streams = ScanStandardStreams(argc, argv);
  const bool output_taken = streams.patch_output || streams.filter || streams.nul_names;
  StartConsole(output_taken ? kStandardError : kStandardOutput,
               !streams.filter && !streams.program_input);
  SetStandardOutputCarriesText(streams.filter);
  // Errors go to standard error too when the transcript goes elsewhere
  // (unless both are the same file, where they would show twice).
  g_console.mirror_errors = !output_taken && !IsTerminal(kStandardOutput) &&
                            IsOpenDescriptor(kStandardError) &&
                            !SameOpenFile(kStandardOutput, kStandardError);
  g_console.mirror_hidden = IsOpenDescriptor(kStandardError);
  g_console.mirror_program = "vdxrts";
  int status = RunSequence(argc, argv);
  // Temporary files that could not be removed when they were given up.
  RemoveCleanupPaths();
  ShutDownConsole();
  return status;
}

}  // namespace vdx
