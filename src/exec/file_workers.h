// Files edited side by side: worker processes forked once the program is
// compiled each take one file at a time, edit and write it, and hand back
// what they asked of the console and the patch with the run counters they
// changed; the parent replays those reports strictly in file order, so the
// run shows and leaves what a run one file at a time does. Called by the
// run sequence; uses the per-file driver, the console records, the patch
// output and the host's worker processes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "text/file_place.h"

namespace vdx {

// The number of workers for this run: 1 (one file at a time, no workers)
// unless the program is file-independent and reads no keys, the perform
// options confirm nothing and standard input is not a terminal; then /j:N,
// or the cores the process may use up to 16.
int ChooseFileWorkers();

// Sets up a parallel run of count workers (started with the first file).
// after_file runs after each file's report is replayed, in file order, as
// it runs after each file of a sequential run.
void PrepareFileWorkers(int count, void (*after_file)());
bool FileWorkersPrepared();
// Hands a file (its display path, and where the walk found it) to a free
// worker, replaying every report that is due while it waits for one. The
// worker gets the held directory itself, not its path.
void SubmitFile(std::string display, FilePlace place);
// Runs step in file order: now when no report is due, else once every
// file handed out before it has been replayed.
void SubmitStep(std::function<void()> step);
// Whether a file handed out and not yet replayed has this name (case
// folded) in the directory with that identity: it may be renamed into
// place now.
bool FileBeingEdited(const FileIdentity& directory, std::string_view name);
// Whether any file handed out has not been replayed yet.
bool FilesBeingEdited();
// Waits for every file handed out and replays the reports left.
void FinishFiles();
// Ends the workers (at the end of the run).
void StopFileWorkers();

struct FileWorkerSettings {
  // A report that must wait behind an earlier file's and is larger than
  // this goes to a spool file in $TMPDIR.
  size_t held_bytes = size_t{1} << 20;
};
extern FileWorkerSettings g_file_worker_settings;

// What the last parallel run did, for tests.
struct FileWorkerStats {
  int workers = 0;  // the workers the run may have (0: one file at a time)
  int workers_started = 0;
  int files = 0;
  int spooled = 0;  // reports held in a spool file
  int later_steps = 0;  // steps that waited behind files still edited
  int specifications_waited = 0;  // later specifications expanded only after the files before
};
extern FileWorkerStats g_file_worker_stats;

}  // namespace vdx
