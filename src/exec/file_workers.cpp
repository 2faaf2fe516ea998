// File workers: the parent's queue of files in order, the workers' loop,
// the report each worker sends for a file and its replay. Called by the
// run sequence; uses the per-file driver, console records, the patch
// output, the value layer (#exit_code) and the host's worker processes.
//
// Invariants:
//  1. Reports are replayed in the order the files were handed out, each
//     once; a file's report is replayed only after every earlier file's.
//  2. A worker holds at most one file; files handed out but not replayed
//     are at most kAheadPerWorker times the workers, so the reports held
//     are bounded in number, and one larger than held_bytes is spooled.
//  3. Workers never draw, log or read keys: their console records.
#include "exec/file_workers.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/console_record.h"
#include "console/messages.h"
#include "console/run_state.h"
#include "exec/file_driver.h"
#include "exec/program_analysis.h"
#include "host/directory_handle.h"
#include "host/process.h"
#include "host/worker_process.h"
#include "language/value.h"
#include "text/patch_output.h"

namespace vdx {

FileWorkerStats g_file_worker_stats;
FileWorkerSettings g_file_worker_settings;

namespace {

constexpr int kMaxDefaultWorkers = 16;
constexpr size_t kAheadPerWorker = 4;
constexpr PerformOptions kConfirmBits =
    kConfirmMatch | kConfirmReplace | kConfirmStatistic | kConfirmWrite;
constexpr std::string_view kExitCodeName = "#exit_code";

// What one file changed, as a worker reports it.
struct FileReport {
  uint32_t matched_files = 0, modified_files = 0;
  uint8_t file_cancelled = 0, run_aborted = 0, stop = 0;
  uint8_t file_failure = 0, patch_failed = 0, exit_code_set = 0;
  int32_t exit_code = 0;
  std::string console;
  std::string patch;
  std::vector<std::pair<std::string, size_t>> entries;  // new patch entries
  std::vector<std::pair<uint64_t, uint64_t>> written;   // files it wrote or made
};

struct Pending {
  std::string display;
  FileIdentity directory;  // of the file handed out, and its name there
  std::string name;
  std::function<void()> step;  // instead of a file: run in file order
  int worker = -1;     // the worker editing it; -1 once its report is in
  bool done = false;
  std::string report;  // the encoded report, or empty when spooled
  int spool = -1;
  int died_status = 0;  // the worker ended before reporting (128 + signal)
};

struct Workers {
  int count = 0;
  void (*after_file)() = nullptr;
  std::vector<WorkerProcess> processes;
  std::vector<bool> busy;
  std::vector<bool> tried;  // a worker was started in the slot once
  // The identity of the directory of the last file handed out.
  std::shared_ptr<DirectoryHandle> directory;
  FileIdentity directory_identity;
  std::deque<Pending> queue;  // handed out, not yet replayed, in file order
};
Workers g_workers;

bool TakeText(std::string_view& in, std::string* out) {
  uint32_t size = 0;
  if (!TakeNumber(in, &size) || in.size() < size) return false;
  out->assign(in.substr(0, size));
  in.remove_prefix(size);
  return true;
}

std::string Encode(const FileReport& r) {
  std::string out;
  for (uint32_t v : {r.matched_files, r.modified_files, uint32_t{r.file_cancelled},
                     uint32_t{r.run_aborted}, uint32_t{r.stop}, uint32_t{r.file_failure},
                     uint32_t{r.patch_failed}, uint32_t{r.exit_code_set},
                     static_cast<uint32_t>(r.exit_code)})
    AppendNumber(out, v);
  AppendNumber(out, static_cast<uint32_t>(r.console.size()));
  out += r.console;
  AppendNumber(out, static_cast<uint32_t>(r.patch.size()));
  out += r.patch;
  AppendNumber(out, static_cast<uint32_t>(r.entries.size()));
  for (const auto& [path, hash] : r.entries) {
    AppendNumber(out, static_cast<uint32_t>(path.size()));
    out += path;
    const uint64_t h = hash;
    AppendNumber(out, static_cast<uint32_t>(h));
    AppendNumber(out, static_cast<uint32_t>(h >> 32));
  }
  AppendNumber(out, static_cast<uint32_t>(r.written.size()));
  for (const auto& [device, inode] : r.written)
    for (uint64_t v : {device, inode}) {
      AppendNumber(out, static_cast<uint32_t>(v));
      AppendNumber(out, static_cast<uint32_t>(v >> 32));
    }
  return out;
}

bool Decode(std::string_view in, FileReport* r) {
  uint32_t v[9];
  for (uint32_t& x : v)
    if (!TakeNumber(in, &x)) return false;
  r->matched_files = v[0];
  r->modified_files = v[1];
  r->file_cancelled = static_cast<uint8_t>(v[2]);
  r->run_aborted = static_cast<uint8_t>(v[3]);
  r->stop = static_cast<uint8_t>(v[4]);
  r->file_failure = static_cast<uint8_t>(v[5]);
  r->patch_failed = static_cast<uint8_t>(v[6]);
  r->exit_code_set = static_cast<uint8_t>(v[7]);
  r->exit_code = static_cast<int32_t>(v[8]);
  uint32_t count = 0;
  if (!TakeText(in, &r->console) || !TakeText(in, &r->patch) || !TakeNumber(in, &count))
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string path;
    uint32_t low = 0, high = 0;
    if (!TakeText(in, &path) || !TakeNumber(in, &low) || !TakeNumber(in, &high)) return false;
    r->entries.emplace_back(std::move(path),
                            static_cast<size_t>((uint64_t{high} << 32) | low));
  }
  if (!TakeNumber(in, &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v[4];
    for (uint32_t& x : v)
      if (!TakeNumber(in, &x)) return false;
    r->written.emplace_back((uint64_t{v[1]} << 32) | v[0], (uint64_t{v[3]} << 32) | v[2]);
  }
  return true;
}

// --- The worker ------------------------------------------------------

// Edits one file as the sequential run would, recording instead of drawing.
std::string EditFile(const std::string& display, const FilePlace& place) {
  FileReport r;
  const uint32_t matched_before = g_run.matched_files;
  const uint32_t modified_before = g_run.modified_files;
  const uint8_t cancelled_before = g_run.file_cancelled;
  const uint8_t stop_before = g_run.stop;
  Value* exit_code = FindNumberVariable(kExitCodeName);
  const uint32_t assignments = exit_code != nullptr ? exit_code->assignments : 0;
  const bool patch_failed = g_patch_output.failed;
  // The parent keeps every entry; the worker reports this file's.
  g_patch_output.entries.clear();
  g_run.file_failure = false;
  g_run.reached.log_written = true;
  g_run.reached.written_log.clear();
  StartConsoleRecord(&r.console);
  g_patch_output.recorded = &r.patch;
  (void)ProcessFile(std::string_view(display), RunProgram, place.IsHeld() ? &place : nullptr);
  g_patch_output.recorded = nullptr;
  StopConsoleRecord();
  r.matched_files = g_run.matched_files - matched_before;
  r.modified_files = g_run.modified_files - modified_before;
  r.file_cancelled = g_run.file_cancelled;
  r.run_aborted = g_run.run_aborted;
  r.stop = g_run.stop;
  r.file_failure = g_run.file_failure ? 1 : 0;
  r.patch_failed = g_patch_output.failed && !patch_failed ? 1 : 0;
  r.entries.assign(g_patch_output.entries.begin(), g_patch_output.entries.end());
  r.written = std::move(g_run.reached.written_log);
  g_run.reached.written_log.clear();
  if (exit_code != nullptr && exit_code->assignments != assignments) {
    r.exit_code_set = 1;
    r.exit_code = exit_code->number;
  }
  // The next file starts as the sequential run starts each file.
  g_run.file_cancelled = cancelled_before;
  g_run.stop = stop_before;
  return Encode(r);
}

// A file as the parent hands it out: its display path, and its place with
// the directory's descriptor riding along.
std::string EncodeFile(const std::string& display, const FilePlace& place) {
  std::string out;
  for (const std::string* text : {&display, &place.directory_path, &place.name}) {
    AppendNumber(out, static_cast<uint32_t>(text->size()));
    out += *text;
  }
  return out;
}

bool DecodeFile(std::string_view in, int descriptor, std::string* display, FilePlace* place) {
  *place = FilePlace{};
  if (!TakeText(in, display) || !TakeText(in, &place->directory_path) ||
      !TakeText(in, &place->name))
    return false;
  if (descriptor >= 0) place->directory = std::make_shared<DirectoryHandle>(descriptor);
  return true;
}

[[noreturn]] void RunWorker(int fd) {
  std::string frame, display;
  int descriptor = -1;
  while (ReadFrameWithDescriptor(fd, &frame, &descriptor)) {
    FilePlace place;
    if (!DecodeFile(frame, descriptor, &display, &place)) break;
    if (!WriteFrame(fd, EditFile(display, place))) break;
  }
  ExitWorker(0);
}

// --- The parent ------------------------------------------------------

bool StartWorker(size_t slot) {
  WorkerProcess process;
  // Nothing held for the screen or the log may be written twice.
  FlushConsole();
  int r = ForkWorker(&process);
  if (r < 0) return false;
  if (r == 0) {
    // The other workers' sockets must close when the parent closes them.
    for (WorkerProcess& other : g_workers.processes)
      if (other.fd >= 0) CloseSpool(other.fd);
    for (Pending& p : g_workers.queue) CloseSpool(p.spool);
    RunWorker(process.fd);
  }
  ++g_file_worker_stats.workers_started;
  g_workers.processes[slot] = process;
  g_workers.busy[slot] = false;
  return true;
}

void Replay(const Pending& p) {
  if (p.step) {
    p.step();
    return;
  }
  std::string bytes = p.report;
  if (p.spool >= 0) {
    if (!ReadSpool(p.spool, &bytes)) bytes.clear();
    CloseSpool(p.spool);
  }
  FileReport r;
  if (p.died_status != 0 || !Decode(bytes, &r)) {
    // Shown as the sequential run shows a file it could not write.
    ClearLine();
    (void)PrintMessage("%s", p.display);
    ClearLine();
    const uint8_t old_log = SetLogSwitch(1);
    (void)PrintErrorMessage(kErrAccess, FileName{p.display});
    (void)PrintMessage("  the process editing it ended (status %d); the file is as it was or "
                       "completely written\n",
                       p.died_status);
    (void)SetLogSwitch(old_log);
    g_run.file_failure = true;
  } else {
    (void)ReplayConsoleRecord(r.console);
    if (!r.patch.empty()) (void)WritePatchBytes(r.patch);
    if (r.patch_failed) g_patch_output.failed = true;
    for (auto& entry : r.entries) g_patch_output.entries.insert(std::move(entry));
    // What the worker wrote is this run's: a later path to it is not
    // edited again.
    for (const auto& [device, inode] : r.written) {
      FileIdentity identity;
      identity.known = true;
      identity.device = device;
      identity.inode = inode;
      RecordReachedFile(identity, p.display, true);
    }
    g_run.matched_files += r.matched_files;
    g_run.modified_files += r.modified_files;
    g_run.file_cancelled = r.file_cancelled;
    g_run.stop = r.stop;
    if (r.run_aborted) g_run.run_aborted = 1;
    if (r.file_failure) g_run.file_failure = true;
    if (r.exit_code_set) {
      if (Value* exit_code = FindNumberVariable(kExitCodeName))
        (void)SetNumber(*exit_code, r.exit_code);
    }
  }
  if (g_workers.after_file) g_workers.after_file();
}

// Replays the reports at the head of the queue that are in.
void ReplayDue() {
  while (!g_workers.queue.empty() && g_workers.queue.front().done) {
    Pending p = std::move(g_workers.queue.front());
    g_workers.queue.pop_front();
    Replay(p);
  }
}

// Waits for one report (or the end of one worker) and files it.
void TakeOneReport() {
  std::vector<int> fds;
  std::vector<size_t> slots;
  for (size_t i = 0; i < g_workers.processes.size(); ++i)
    if (g_workers.busy[i]) {
      fds.push_back(g_workers.processes[i].fd);
      slots.push_back(i);
    }
  if (fds.empty()) return;
  const int ready = WaitReadable(fds);
  if (ready < 0) return;
  const size_t slot = slots[static_cast<size_t>(ready)];
  auto it = std::find_if(g_workers.queue.begin(), g_workers.queue.end(),
                         [&](const Pending& p) { return p.worker == static_cast<int>(slot); });
  std::string report;
  const bool got = ReadFrame(g_workers.processes[slot].fd, &report);
  g_workers.busy[slot] = false;
  if (!got) {
    const int status = EndWorker(g_workers.processes[slot], true);
    if (it != g_workers.queue.end()) it->died_status = status != 0 ? status : -1;
    (void)StartWorker(slot);
  }
  if (it == g_workers.queue.end()) return;
  it->worker = -1;
  it->done = true;
  // A report that must wait behind a slower file is held; a big one on disk.
  if (got && report.size() > g_file_worker_settings.held_bytes &&
      it != g_workers.queue.begin()) {
    it->spool = CreateSpoolFile();
    if (it->spool >= 0 && WriteSpool(it->spool, report)) {
      ++g_file_worker_stats.spooled;
      return;
    }
    CloseSpool(it->spool);
    it->spool = -1;
  }
  it->report = std::move(report);
}

}  // namespace

int ChooseFileWorkers() {
  int count = g_run.workers != 0 ? g_run.workers
                                 : std::min(UsableCoreCount(), kMaxDefaultWorkers);
  if (count <= 1 || !g_run.program_loaded || g_run.listing_mode) return 1;
  if (((g_run.this_file_options | g_run.all_files_options) & kConfirmBits) != 0) return 1;
  if (IsTerminal(kStandardInput)) return 1;
  const ProgramAnalysis analysis = AnalyzeProgram(g_program);
  if (analysis.reads_keys || !analysis.FileIndependent()) return 1;
  return count;
}

void PrepareFileWorkers(int count, void (*after_file)()) {
  g_file_worker_stats = FileWorkerStats{};
  g_workers.count = count;
  g_workers.after_file = after_file;
}

bool FileWorkersPrepared() { return g_workers.count > 1; }

void SubmitFile(const std::string& display, const FilePlace& place) {
  if (g_workers.processes.empty()) {
    g_workers.processes.resize(static_cast<size_t>(g_workers.count));
    g_workers.busy.assign(static_cast<size_t>(g_workers.count), false);
    g_workers.tried.assign(static_cast<size_t>(g_workers.count), false);
  }
  for (;;) {
    ReplayDue();
    const size_t limit = kAheadPerWorker * g_workers.processes.size();
    if (g_workers.queue.size() < limit) {
      // An idle worker, else a new one: a run of few files forks few.
      size_t i = 0;
      while (i < g_workers.processes.size() &&
             (g_workers.busy[i] || g_workers.processes[i].pid <= 0))
        ++i;
      for (size_t j = 0; i == g_workers.processes.size() && j < g_workers.processes.size(); ++j) {
        if (g_workers.tried[j] || g_workers.processes[j].pid > 0) continue;
        g_workers.tried[j] = true;
        if (StartWorker(j)) i = j;
      }
      if (i < g_workers.processes.size()) {
        Pending p;
        p.display = display;
        p.worker = static_cast<int>(i);
        if (place.IsHeld()) {
          if (g_workers.directory != place.directory) {
            g_workers.directory = place.directory;
            g_workers.directory_identity = FileIdentity{};
            (void)GetOpenFileIdentity(place.directory->fd, &g_workers.directory_identity);
          }
          p.directory = g_workers.directory_identity;
          p.name = place.name;
        }
        // Counted here, in file order, as the driver counts each file.
        ++g_run.found;
        g_workers.busy[i] = true;
        if (!WriteFrameWithDescriptor(g_workers.processes[i].fd, EncodeFile(display, place),
                                      place.IsHeld() ? place.directory->fd : -1)) {
          // Its report (none) shows as a worker that ended.
          p.done = true;
          p.worker = -1;
          p.died_status = EndWorker(g_workers.processes[i], true);
          if (p.died_status == 0) p.died_status = -1;
          g_workers.busy[i] = false;
          (void)StartWorker(i);
        }
        g_workers.queue.push_back(std::move(p));
        ++g_file_worker_stats.files;
        return;
      }
      // No worker at all could be started: the file is edited here.
      if (std::none_of(g_workers.processes.begin(), g_workers.processes.end(),
                       [](const WorkerProcess& w) { return w.pid > 0; }) &&
          std::all_of(g_workers.tried.begin(), g_workers.tried.end(), [](bool t) { return t; })) {
        FinishFiles();
        (void)ProcessFile(std::string_view(display), RunProgram, &place);
        if (g_workers.after_file) g_workers.after_file();
        return;
      }
    }
    TakeOneReport();
  }
}

void SubmitStep(std::function<void()> step) {
  if (g_workers.queue.empty()) {
    step();
    return;
  }
  Pending p;
  p.done = true;
  p.step = std::move(step);
  ++g_file_worker_stats.later_steps;
  g_workers.queue.push_back(std::move(p));
}

bool FileBeingEdited(const FileIdentity& directory, std::string_view name) {
  // Names are matched with ASCII case folded, as the walk matches them.
  std::string wanted(name);
  LowerCaseString(wanted);
  for (const Pending& p : g_workers.queue) {
    if (p.step || !p.directory.known || p.directory.device != directory.device ||
        p.directory.inode != directory.inode)
      continue;
    std::string held = p.name;
    LowerCaseString(held);
    if (held == wanted) return true;
  }
  return false;
}

void FinishFiles() {
  for (;;) {
    ReplayDue();
    if (g_workers.queue.empty()) return;
    TakeOneReport();
  }
}

void StopFileWorkers() {
  FinishFiles();
  for (WorkerProcess& w : g_workers.processes) (void)EndWorker(w, false);
  g_workers = Workers{};
}

}  // namespace vdx
