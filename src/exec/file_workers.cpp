// File workers: the parent's queue of files in order, the workers' loop,
// the report each worker sends for a file and its replay. Called by the
// run sequence; uses the per-file driver, console records, the patch
// output, the value layer (#exit_code) and the host's worker processes.
//
// Invariants:
//  1. Reports are replayed in the order the files were handed out, each
//     once; a file's report is replayed only after every earlier file's.
//  2. A worker holds at most two batches (the one it edits and the next)
//     and reports their files one by one in order; files handed out but
//     not replayed are at most kAheadPerWorker (or two batches) times the
//     workers, so the reports held are bounded in number, and one larger
//     than held_bytes is spooled.
//  4. A batch is one file while files take long (every worker stays at work),
//     up to kMaxBatch while they take a few microseconds (the parent's
//     messages would cost more than the work); a worker that dies is
//     reported for the file it was editing, and the rest of what it held
//     goes to another worker.
//  3. Workers never draw, log or read keys: their console records.
#include "exec/file_workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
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
constexpr size_t kMaxBatch = 64;
// Reports of files that changed nothing gathered to go out in one call, at
// most (and never past the end of a batch).
constexpr size_t kGatheredReports = 32;
constexpr size_t kGatheredBytes = 32 * 1024;
// The work a batch is made to hold, in microseconds of the workers' time.
constexpr double kBatchWorkMicroseconds = 2000;
constexpr PerformOptions kConfirmBits =
    kConfirmMatch | kConfirmReplace | kConfirmStatistic | kConfirmWrite;
constexpr std::string_view kExitCodeName = "#exit_code";

// What one file changed, as a worker reports it. Its console record and
// patch bytes are views: of the worker's own, or of the report received.
struct FileReport {
  uint32_t work_microseconds = 0;  // the worker's time on the file
  uint32_t matched_files = 0, modified_files = 0;
  uint8_t file_cancelled = 0, run_aborted = 0, stop = 0;
  uint8_t file_failure = 0, patch_failed = 0, exit_code_set = 0;
  int32_t exit_code = 0;
  std::string_view console;
  std::string_view patch;
  std::vector<std::pair<std::string, size_t>> entries;  // new patch entries
  std::vector<std::pair<uint64_t, uint64_t>> written;   // files it wrote or made
};

struct Pending {
  std::string display;
  FilePlace place;
  FileIdentity directory;  // of the file handed out (its name there is place.name)
  std::string edited_key;  // its entry among the names being edited; empty for none
  std::function<void()> step;  // instead of a file: run in file order
  int worker = -1;     // the worker editing it; -1 before it goes out and once its report is in
  bool done = false;
  std::string report;  // the encoded report, or empty when spooled
  int spool = -1;
  int died_status = 0;  // the worker ended before reporting (128 + signal)
};

struct Workers {
  int count = 0;
  void (*after_file)() = nullptr;
  std::vector<WorkerProcess> processes;
  std::vector<bool> tried;  // a worker was started in the slot once
  std::vector<std::deque<Pending*>> assigned;  // each worker's batch, in order
  std::vector<FrameReader> readers;
  // Shared with the workers: the files the worker in each slot has begun.
  // Beside it, the reports the parent has had from that worker.
  uint32_t* begun = nullptr;
  std::vector<uint32_t> reported;
  std::vector<Pending*> unsent;  // in file order
  size_t batch = 1;
  bool writes_tree = true;  // false: a dry run or a patch, no file waits on a flush
  double work_microseconds = 0;  // a moving mean of the reports'
  // The identity of the directory of the last file handed out.
  std::shared_ptr<DirectoryHandle> directory;
  FileIdentity directory_identity;
  std::deque<Pending> queue;  // handed out, not yet replayed, in file order
  // The files of the queue by directory and case-folded name (with how
  // many of the queue have each), so a name is looked for in one lookup;
  // kept from the first time a name is looked for (a run over wildcards
  // never asks).
  bool names_kept = false;
  std::unordered_map<std::string, uint32_t> being_edited;
};
Workers g_workers;

bool TakeText(std::string_view& in, std::string_view* out) {
  uint32_t size = 0;
  if (!TakeNumber(in, &size) || in.size() < size) return false;
  *out = in.substr(0, size);
  in.remove_prefix(size);
  return true;
}

bool TakeText(std::string_view& in, std::string* out) {
  std::string_view text;
  if (!TakeText(in, &text)) return false;
  out->assign(text);
  return true;
}

std::string Encode(const FileReport& r) {
  std::string out;
  for (uint32_t v : {r.work_microseconds, r.matched_files, r.modified_files, uint32_t{r.file_cancelled},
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
  uint32_t v[10];
  for (uint32_t& x : v)
    if (!TakeNumber(in, &x)) return false;
  r->work_microseconds = v[0];
  r->matched_files = v[1];
  r->modified_files = v[2];
  r->file_cancelled = static_cast<uint8_t>(v[3]);
  r->run_aborted = static_cast<uint8_t>(v[4]);
  r->stop = static_cast<uint8_t>(v[5]);
  r->file_failure = static_cast<uint8_t>(v[6]);
  r->patch_failed = static_cast<uint8_t>(v[7]);
  r->exit_code_set = static_cast<uint8_t>(v[8]);
  r->exit_code = static_cast<int32_t>(v[9]);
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

// The key of a name in a directory among the names being edited: the
// directory's identity and the name with ASCII case folded, as the walk
// matches names.
std::string EditedKey(const FileIdentity& directory, std::string_view name) {
  std::string key(name);
  LowerCaseString(key);
  key.push_back('\0');
  for (uint64_t v : {directory.device, directory.inode})
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
  return key;
}

// A file of the queue among the names being edited.
void KeepEditedName(Pending& p) {
  if (p.step || !p.directory.known) return;
  p.edited_key = EditedKey(p.directory, p.place.name);
  ++g_workers.being_edited[p.edited_key];
}

// A file leaves the queue: its name is no longer being edited.
void ForgetEditedName(const Pending& p) {
  if (p.edited_key.empty()) return;
  const auto at = g_workers.being_edited.find(p.edited_key);
  if (at != g_workers.being_edited.end() && --at->second == 0) g_workers.being_edited.erase(at);
}

// --- The worker ------------------------------------------------------

// Edits one file as the sequential run would, recording instead of drawing.
// *quiet tells that the file changed nothing but its report: it wrote and
// made no file and nothing failed, so editing it again is harmless.
std::string EditFile(const std::string& display, const FilePlace& place, bool* quiet) {
  FileReport r;
  std::string console, patch;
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
  StartConsoleRecord(&console);
  g_patch_output.recorded = &patch;
  const auto start = std::chrono::steady_clock::now();
  (void)ProcessFile(std::string_view(display), RunProgram, place.IsHeld() ? &place : nullptr);
  const auto spent = std::chrono::steady_clock::now() - start;
  r.work_microseconds = static_cast<uint32_t>(std::min<int64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(spent).count(), 0xFFFFFFFF));
  g_patch_output.recorded = nullptr;
  StopConsoleRecord();
  r.console = console;
  r.patch = patch;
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
  *quiet = r.written.empty() && !r.file_failure && !r.patch_failed && !r.run_aborted && !r.stop;
  return Encode(r);
}

// A batch as the parent hands it out: for each file its display path, its
// place and the number of its directory among the descriptors that ride
// along (0 for none; files of one directory share one descriptor).
std::string EncodeBatch(const std::vector<Pending*>& files, std::vector<int>* descriptors) {
  std::string out;
  AppendNumber(out, static_cast<uint32_t>(files.size()));
  const DirectoryHandle* last = nullptr;
  for (const Pending* p : files) {
    for (const std::string* text : {&p->display, &p->place.directory_path, &p->place.name}) {
      AppendNumber(out, static_cast<uint32_t>(text->size()));
      out += *text;
    }
    if (p->place.IsHeld() && p->place.directory.get() != last) {
      last = p->place.directory.get();
      descriptors->push_back(last->fd);
    }
    AppendNumber(out, p->place.IsHeld() ? static_cast<uint32_t>(descriptors->size()) : 0);
  }
  return out;
}

bool DecodeBatch(std::string_view in, const std::vector<int>& descriptors,
                 std::vector<std::pair<std::string, FilePlace>>* files) {
  // Every descriptor received is owned at once, so none leaks on a bad frame.
  std::vector<std::shared_ptr<DirectoryHandle>> held;
  for (int fd : descriptors) held.push_back(std::make_shared<DirectoryHandle>(fd));
  uint32_t count = 0;
  if (!TakeNumber(in, &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string display;
    FilePlace place;
    uint32_t directory = 0;
    if (!TakeText(in, &display) || !TakeText(in, &place.directory_path) ||
        !TakeText(in, &place.name) || !TakeNumber(in, &directory) || directory > held.size())
      return false;
    if (directory != 0) place.directory = held[directory - 1];
    files->emplace_back(std::move(display), std::move(place));
  }
  return true;
}

// The worker's loop. Before each file it counts it begun in its shared
// word; the reports of quiet files wait to go out together, and any other
// report goes out at once with those before it. Should the worker die, the
// parent learns from the count which file it was editing, and that the
// files before it whose reports were lost changed nothing.
[[noreturn]] void RunWorker(int fd, size_t slot) {
  std::string frame;
  std::vector<int> descriptors;
  std::string gathered;
  size_t held = 0;
  uint32_t begun = 0;
  while (ReadFrameWithDescriptors(fd, &frame, &descriptors)) {
    std::vector<std::pair<std::string, FilePlace>> files;
    if (!DecodeBatch(frame, descriptors, &files)) break;
    for (size_t i = 0; i < files.size(); ++i) {
      if (g_workers.begun != nullptr)
        std::atomic_ref<uint32_t>(g_workers.begun[slot]).store(++begun, std::memory_order_release);
      bool quiet = false;
      AppendFrame(gathered, EditFile(files[i].first, files[i].second, &quiet));
      ++held;
      if (quiet && g_workers.begun != nullptr && i + 1 < files.size() &&
          held < kGatheredReports && gathered.size() < kGatheredBytes)
        continue;
      if (!WriteFrames(fd, gathered)) ExitWorker(0);
      gathered.clear();
      held = 0;
    }
  }
  ExitWorker(0);
}

// --- The parent ------------------------------------------------------

bool StartWorker(size_t slot) {
  WorkerProcess process;
  // Nothing held for the screen or the log may be written twice.
  FlushConsole();
  if (g_workers.begun != nullptr) g_workers.begun[slot] = 0;
  g_workers.reported[slot] = 0;
  int r = ForkWorker(&process);
  if (r < 0) return false;
  if (r == 0) {
    // The other workers' sockets must close when the parent closes them.
    for (WorkerProcess& other : g_workers.processes)
      if (other.fd >= 0) CloseSpool(other.fd);
    for (Pending& p : g_workers.queue) CloseSpool(p.spool);
    RunWorker(process.fd, slot);
  }
  ++g_file_worker_stats.workers_started;
  g_workers.processes[slot] = process;
  g_workers.readers[slot] = FrameReader{};
  return true;
}

void Replay(const Pending& p) {
  if (p.step) {
    p.step();
    return;
  }
  std::string spooled;
  if (p.spool >= 0) {
    if (!ReadSpool(p.spool, &spooled)) spooled.clear();
    CloseSpool(p.spool);
  }
  const std::string& bytes = p.spool >= 0 ? spooled : p.report;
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
    if (!r.patch.empty()) (void)WritePatchBytes(std::string(r.patch));
    if (r.patch_failed) g_patch_output.failed = true;
    for (auto& entry : r.entries) g_patch_output.entries.insert(std::move(entry));
    // What the worker wrote is this run's: a later path to it is not
    // edited again.
    for (const auto& [device, inode] : r.written) {
      FileIdentity identity;
      identity.known = true;
      identity.device = device;
      identity.inode = inode;
      RecordMadeFile(identity, p.display);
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

// Replays the reports at the head of the queue that are in, each where
// it is (nothing a replay does touches the queue).
void ReplayDue() {
  while (!g_workers.queue.empty() && g_workers.queue.front().done) {
    Replay(g_workers.queue.front());
    ForgetEditedName(g_workers.queue.front());
    g_workers.queue.pop_front();
  }
}

// Files one report of the worker in slot (or its end: its file is reported
// as ended and the rest of its batch goes out again, ahead of later files).
void TakeReportOf(size_t slot) {
  std::deque<Pending*>& batch = g_workers.assigned[slot];
  std::string report;
  if (!ReadNextFrame(g_workers.processes[slot].fd, g_workers.readers[slot], &report)) {
    const int status = EndWorker(g_workers.processes[slot], true);
    if (!batch.empty()) {
      // The files it began whose reports never came: all but the last were
      // quiet and go out again; the last is the one it was editing (the
      // first of its batch when it began none).
      const uint32_t begun =
          g_workers.begun != nullptr ? std::atomic_ref<uint32_t>(g_workers.begun[slot]).load(std::memory_order_acquire) : 0;
      const uint32_t lost = begun - g_workers.reported[slot];
      const size_t quiet =
          begun > g_workers.reported[slot] ? std::min<size_t>(lost - 1, batch.size() - 1) : 0;
      Pending* held = batch[quiet];
      batch.erase(batch.begin() + static_cast<std::ptrdiff_t>(quiet));
      held->worker = -1;
      held->done = true;
      held->died_status = status != 0 ? status : -1;
      for (Pending* p : batch) p->worker = -1;
      g_workers.unsent.insert(g_workers.unsent.begin(), batch.begin(), batch.end());
      batch.clear();
    }
    (void)StartWorker(slot);
    return;
  }
  if (batch.empty()) return;  // not this protocol; the worker is ended with the run
  ++g_workers.reported[slot];
  Pending* p = batch.front();
  batch.pop_front();
  p->worker = -1;
  p->done = true;
  uint32_t work = 0;
  std::string_view head = report;
  if (TakeNumber(head, &work)) {
    g_workers.work_microseconds = 0.8 * g_workers.work_microseconds + 0.2 * work;
    const double fit = kBatchWorkMicroseconds / std::max(1.0, g_workers.work_microseconds);
    g_workers.batch = std::clamp<size_t>(static_cast<size_t>(fit), 1, kMaxBatch);
  }
  // A report that must wait behind a slower file is held; a big one on disk.
  if (report.size() > g_file_worker_settings.held_bytes && p != &g_workers.queue.front()) {
    p->spool = CreateSpoolFile();
    if (p->spool >= 0 && WriteSpool(p->spool, report)) {
      ++g_file_worker_stats.spooled;
      return;
    }
    CloseSpool(p->spool);
    p->spool = -1;
  }
  p->report = std::move(report);
}

// Waits for one report (or the end of one worker) and files it; false when
// no worker holds a file. While files are quick (batches of several), the
// report waited for is the one the replay needs next, that of the oldest
// file not replayed, from the worker editing it, taken with whatever else
// that worker sent meanwhile: the other workers have their next batch
// already and go on, and their reports are taken in one read when their
// turn comes. While files are slow, whichever worker reports first is
// heard, so that it gets its next file at once.
bool TakeOneReport() {
  if (g_workers.batch > 1 && !g_workers.queue.empty()) {
    const Pending& front = g_workers.queue.front();
    if (front.done) return true;
    if (front.worker >= 0) {
      const size_t slot = static_cast<size_t>(front.worker);
      do {
        TakeReportOf(slot);
      } while (FrameBuffered(g_workers.readers[slot]) && !g_workers.assigned[slot].empty());
      return true;
    }
  }
  std::vector<int> fds;
  std::vector<size_t> slots;
  for (size_t i = 0; i < g_workers.processes.size(); ++i) {
    if (g_workers.assigned[i].empty()) continue;
    if (FrameBuffered(g_workers.readers[i])) {
      TakeReportOf(i);
      return true;
    }
    fds.push_back(g_workers.processes[i].fd);
    slots.push_back(i);
  }
  if (fds.empty()) return false;
  const int ready = WaitReadable(fds);
  if (ready < 0) return false;
  TakeReportOf(slots[static_cast<size_t>(ready)]);
  return true;
}

bool AnyWorker() {
  return std::any_of(g_workers.processes.begin(), g_workers.processes.end(),
                     [](const WorkerProcess& w) { return w.pid > 0; });
}

// The worker in the slot that holds the fewest files, if that is less than
// two batches; -1 when none does.
int LeastHeldWorker() {
  int best = -1;
  for (size_t i = 0; i < g_workers.processes.size(); ++i) {
    if (g_workers.processes[i].pid <= 0 || g_workers.assigned[i].size() >= 2 * g_workers.batch)
      continue;
    if (best < 0 || g_workers.assigned[i].size() < g_workers.assigned[static_cast<size_t>(best)].size())
      best = static_cast<int>(i);
  }
  return best;
}

// Takes the reports that have come from workers holding files, without
// waiting for any.
void TakeWaitingReports() {
  for (size_t i = 0; i < g_workers.processes.size(); ++i) {
    if (g_workers.assigned[i].empty() || g_workers.processes[i].pid <= 0) continue;
    const bool open = ReadWaitingBytes(g_workers.processes[i].fd, g_workers.readers[i]);
    while (!g_workers.assigned[i].empty() && (FrameBuffered(g_workers.readers[i]) || !open)) {
      TakeReportOf(i);
      if (!open) break;
    }
  }
}

// An idle worker, else a new one in a slot never used (a run of few files
// forks few), else the one holding the fewest files if that is less than
// two batches: it gets its next batch (while files are slow, its next
// file) while it edits this one, so it never waits for the parent between
// them. While files are very quick and none is written (so no file holds
// up the batch behind it with a flush), the workers already running are
// preferred to a new one, once the reports that have come are taken: as
// many are forked as keep up with the parent, not more. -1 when there is
// none.
int FreeWorker() {
  const size_t n = g_workers.processes.size();
  const auto idle = [n]() {
    for (size_t i = 0; i < n; ++i)
      if (g_workers.assigned[i].empty() && g_workers.processes[i].pid > 0) return static_cast<int>(i);
    return -1;
  };
  int slot = idle();
  if (slot >= 0) return slot;
  if (!g_workers.writes_tree && AnyWorker()) {
    TakeWaitingReports();
    if ((slot = idle()) >= 0) return slot;
    if (g_workers.batch >= kMaxBatch / 2 && (slot = LeastHeldWorker()) >= 0) return slot;
  }
  for (size_t i = 0; i < n; ++i) {
    if (g_workers.tried[i] || g_workers.processes[i].pid > 0) continue;
    g_workers.tried[i] = true;
    if (StartWorker(i)) return static_cast<int>(i);
  }
  return LeastHeldWorker();
}

// Sends the files not yet out in batches to free workers; a batch that is
// not full waits for more files unless flush is set. With no worker left
// at all, the first file not out is edited here once every earlier one is
// replayed.
void Dispatch(bool flush) {
  while (!g_workers.unsent.empty()) {
    if (!flush && g_workers.unsent.size() < g_workers.batch) return;
    const int slot = FreeWorker();
    if (slot < 0) {
      if (AnyWorker()) return;
      ReplayDue();
      Pending* first = g_workers.unsent.front();
      if (&g_workers.queue.front() != first) return;  // replayed first
      g_workers.unsent.erase(g_workers.unsent.begin());
      Pending p = std::move(g_workers.queue.front());
      ForgetEditedName(p);
      g_workers.queue.pop_front();
      --g_run.found;  // the driver counts it
      (void)ProcessFile(std::string_view(p.display), RunProgram,
                        p.place.IsHeld() ? &p.place : nullptr);
      if (g_workers.after_file) g_workers.after_file();
      continue;
    }
    // As many files as the batch holds, with at most kMaxFrameDescriptors
    // directories among them.
    size_t take = 0, directories = 0;
    const DirectoryHandle* last = nullptr;
    for (const size_t most = std::min(g_workers.batch, g_workers.unsent.size()); take < most;
         ++take) {
      const FilePlace& place = g_workers.unsent[take]->place;
      if (!place.IsHeld() || place.directory.get() == last) continue;
      if (directories == kMaxFrameDescriptors) break;
      last = place.directory.get();
      ++directories;
    }
    std::vector<Pending*> files(g_workers.unsent.begin(), g_workers.unsent.begin() + take);
    std::vector<int> descriptors;
    const std::string frame = EncodeBatch(files, &descriptors);
    const size_t s = static_cast<size_t>(slot);
    if (!WriteFrameWithDescriptors(g_workers.processes[s].fd, frame, descriptors)) {
      (void)EndWorker(g_workers.processes[s], true);
      (void)StartWorker(s);  // the files stay to go out again
      continue;
    }
    g_workers.unsent.erase(g_workers.unsent.begin(), g_workers.unsent.begin() + take);
    for (Pending* p : files) {
      p->worker = slot;
      g_workers.assigned[s].push_back(p);
    }
  }
}

// The run replaces text in the files of the tree (not a dry run, not a patch).
bool RunWritesTree() {
  const PerformOptions options = g_run.all_files_options | g_run.this_file_options;
  return !PatchOutputActive() && (options & kExecuteReplace) && (options & kExecuteWrite);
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
  g_file_worker_stats.workers = count;
  g_workers.count = count;
  g_workers.after_file = after_file;
  g_workers.writes_tree = RunWritesTree();
}

bool FileWorkersPrepared() { return g_workers.count > 1; }

void SubmitFile(std::string display, FilePlace place) {
  const size_t n = static_cast<size_t>(g_workers.count);
  if (g_workers.processes.empty()) {
    g_workers.processes.resize(n);
    g_workers.tried.assign(n, false);
    g_workers.assigned.resize(n);
    g_workers.readers.resize(n);
    g_workers.reported.assign(n, 0);
    g_workers.begun = MapSharedWords(n);
  }
  ReplayDue();
  // No more than kAheadPerWorker files a worker, or two batches a worker
  // while files are quick, between the oldest not replayed and the newest.
  while (g_workers.queue.size() >= std::max(kAheadPerWorker, 2 * g_workers.batch) * n) {
    Dispatch(true);
    if (!TakeOneReport()) Dispatch(true);
    ReplayDue();
  }
  Pending& p = g_workers.queue.emplace_back();
  if (place.IsHeld()) {
    if (g_workers.directory != place.directory) {
      g_workers.directory = place.directory;
      g_workers.directory_identity = FileIdentity{};
      (void)GetOpenFileIdentity(place.directory->fd, &g_workers.directory_identity);
    }
    p.directory = g_workers.directory_identity;
  }
  p.display = std::move(display);
  p.place = std::move(place);
  if (g_workers.names_kept) KeepEditedName(p);
  // Counted here, in file order, as the driver counts each file.
  ++g_run.found;
  ++g_file_worker_stats.files;
  g_workers.unsent.push_back(&p);
  Dispatch(false);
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
  if (!g_workers.names_kept) {
    g_workers.names_kept = true;
    for (Pending& p : g_workers.queue) KeepEditedName(p);
  }
  return directory.known && g_workers.being_edited.count(EditedKey(directory, name)) != 0;
}

bool FilesBeingEdited() {
  return std::any_of(g_workers.queue.begin(), g_workers.queue.end(),
                     [](const Pending& p) { return !p.step; });
}

void FinishFiles() {
  for (;;) {
    ReplayDue();
    if (g_workers.queue.empty()) return;
    Dispatch(true);
    if (!TakeOneReport()) Dispatch(true);
  }
}

void StopFileWorkers() {
  FinishFiles();
  // All are told first, so they end side by side.
  for (WorkerProcess& w : g_workers.processes) CloseWorkerSocket(w);
  for (WorkerProcess& w : g_workers.processes) (void)EndWorker(w, false);
  UnmapSharedWords(g_workers.begun, g_workers.processes.size());
  g_workers = Workers{};
}

}  // namespace vdx
