// The patch of /u:FILE: every text the run would write is added to it as a
// unified diff, and the file on disk stays as it is. Opened by the command
// line, filled by the last step of the write path, named by the write
// dialog's log line, closed by the run sequence. Uses host files and the
// host's unified diff.
#pragma once

#include <string>
#include <unordered_map>
#include <string_view>

#include "console/status.h"
#include "host/file_system.h"
#include "host/run_output_file.h"
#include "text/file_place.h"

namespace vdx {

// "-" names standard output.
inline constexpr std::string_view kPatchStandardOutput = "-";

struct PatchOutput {
  bool active = false;
  std::string name;     // as given; "-" for standard output
  RunOutputFile output;  // the patch file and its directory (not for standard output)
  FileIdentity identity;  // what the patch is written to, when known
  // The paths the patch has entries for, with a hash of the text each
  // entry gives: a file reached twice (two specifications, a link) gets
  // one entry.
  std::unordered_map<std::string, size_t> entries;
  bool failed = false;  // an entry could not be made or written
  // Set in a worker of a parallel run: entries are kept here, and the
  // parent writes them in file order.
  std::string* recorded = nullptr;
};

extern PatchOutput g_patch_output;

void ResetPatchOutput();

// Opens (or creates) the patch file, or takes standard output for "-".
// What the file holds is kept until StartPatchOutput, so that a command
// line that is refused later leaves it as it was. kErrAccess when it
// cannot be opened or is a link, FIFO or device, with the second line of
// the report in *reason (when given); kErrInvalidName for a directory.
[[nodiscard]] Status OpenPatchOutput(std::string_view name, std::string* reason = nullptr);

// Empties the patch file once the run is going to start: kErrAccess when
// it cannot be.
[[nodiscard]] Status StartPatchOutput();

// Closes the patch file of a run that never started, removing it when
// this run created it.
void AbandonPatchOutput();

bool PatchOutputActive();

// True when status is that of the file the patch is being written to (standard
// output redirected to a file included): the walk leaves it out, since
// its text changes under the run and an entry for it would be nonsense.
bool IsPatchOutputFile(const FileStatus& status);

// A path in the temporary directory ($TMPDIR, else /tmp) next to which
// the write path makes the texts that become patch entries.
std::string PatchTextModelPath();

// How the write dialog names the patch: its file name, or "standard output".
std::string PatchDisplayName();

// Adds the diff from the file target (as named by the run; it may not
// exist yet) to the text in written_file, a complete temporary file. The
// path in the diff is target's, relative to the working directory. binary
// makes the entry "Binary files ... differ". A file that already has an
// entry gets no second one: the same text again is 0, another text (made
// from the file as it was, not as the patch leaves it) is kErrAccess with
// *note saying so. 0, or kErrAccess when the texts cannot be read or the
// patch cannot be written (the output is then marked failed).
[[nodiscard]] Status AddPatchEntry(std::string_view target,
                                   std::string_view written_file, bool binary,
                                   std::string* note);
// The same for a file placed in a held directory: its old text is read
// there, and its name is taken as it is on disk.
[[nodiscard]] Status AddPatchEntry(const FilePlace& target, std::string_view written_file,
                                   bool binary, std::string* note);

// Writes bytes that a worker kept for the patch (the output is marked
// failed when they cannot be written).
[[nodiscard]] Status WritePatchBytes(const std::string& text);

// The path of a file as a patch names it: relative to the working
// directory, '/' separated, without "." and ".." where they can be folded.
std::string PatchPath(std::string_view file);

// Closes the patch file. kErrAccess when it failed at any point.
[[nodiscard]] Status ClosePatchOutput();

}  // namespace vdx
