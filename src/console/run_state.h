// Run-wide state: the counters, flags, perform options and command-line
// settings that the run sequence owns and every layer above the console reads
// or sets. One instance, g_run; ResetRunState gives tests a fresh run.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include <string_view>

#include "console/perform_options.h"

namespace vdx {

// Attribute bits of files (file set filter, /a: option).
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;
// Pseudo-bit of a file whose first block the text rule finds binary; asked
// only when the filter names it (/a:-b, /a:+b).
inline constexpr uint8_t kAttrBinary = 0x40;
inline constexpr uint8_t kAttrNormal = 0x80;

// A file the run has reached or made, by device and inode: the first path
// that reached it, and whether this run wrote it (the replacement of a
// file it edited, a backup, a temporary file).
struct ReachedFile {
  std::string path;
  bool written = false;
};
// Kept small, since a run records every file it reaches: each identity
// maps to an entry number; the entries' first paths share one text, each
// ended by a NUL, and their written bits one vector.
struct ReachedFileKeyHash {
  size_t operator()(const std::pair<uint64_t, uint64_t>& key) const {
    return static_cast<size_t>(key.second * 0x9E3779B97F4A7C15ull ^ key.first);
  }
};
struct ReachedFiles {
  std::unordered_map<std::pair<uint64_t, uint64_t>, uint32_t, ReachedFileKeyHash> files;
  std::string paths;
  std::vector<uint32_t> path_starts;  // by entry number
  std::vector<bool> written;          // by entry number
  // A worker process of a parallel run also lists what it writes, for the
  // parent to record in its own set.
  bool log_written = false;
  std::vector<std::pair<uint64_t, uint64_t>> written_log;
};

struct RunState {
  std::string program_path;  // argument 0

  // File counters (32 bits: a run may see more than 65,535 files).
  uint32_t total_found = 0;
  uint32_t found = 0;
  uint32_t matched_files = 0;
  uint32_t modified_files = 0;

  // Flags set by the dialogs and read by the run loop, driver and sequence.
  uint8_t file_cancelled = 0;
  uint8_t run_aborted = 0;
  uint8_t stop = 0;
  uint8_t stop_search = 0;

  uint16_t exit_status = 0;

  PerformOptions this_file_options = kAllPerformOptions;
  PerformOptions all_files_options = kAllPerformOptions;

  // Command-line settings.
  bool listing_mode = false;            // /fn and no program loaded
  bool nul_names = false;               // /0: /fn ends each name with NUL
  uint8_t logo_flag = 1;                // cleared by /nologo
  uint8_t backup_flag = 1;              // cleared by /bn
  std::string backup_extension = ".bak";  // "." plus at most 3 characters
  uint8_t required_attributes = 0;
  uint8_t excluded_attributes = kAttrHidden | kAttrSystem;
  bool git_ignore = false;        // /g: the walk skips what git ignores
  bool repository_warning = false;  // /g met a repository it could not read
  // A file could not be read or written, or a log or patch write failed:
  // the run ends with the file-failure status whatever #exit_code says.
  bool file_failure = false;
  // /j:N: files edited side by side; 0 takes the cores the process may
  // use, up to 16; 1 edits one file at a time.
  uint16_t workers = 0;
  char current_drive = 'c';
  std::string program_text;  // payload of the program file, unquoted before compiling
  bool program_loaded = false;
  // The command line named at least one input specification (the run loop
  // says "no input files" only when it did not).
  bool input_named = false;
  bool follow_every_link = false;  // /k: links are followed whoever owns them
  // Each file once: a later path to a recorded file is not edited again.
  ReachedFiles reached;
  // The input "-": standard input is edited as one text and written to
  // standard output; the text is held in a spool file of this name, which
  // messages show as "-".
  bool filter = false;
  std::string filter_spool;
};

extern RunState g_run;

void ResetRunState();

// The name a message shows for a file: "-" for the filter's spool file.
inline std::string_view ShownFileName(std::string_view name) {
  return !g_run.filter_spool.empty() && name == g_run.filter_spool ? std::string_view("-") : name;
}

}  // namespace vdx
