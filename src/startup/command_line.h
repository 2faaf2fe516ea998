// The command line of vdxrts and its parameter files: two passes over the
// arguments, the options, the file-set entry list and Find file. Called once
// by the run sequence; the entry list is consumed by the file set expansion.
// Uses the console (messages, log file), the host (files, PATH) and the
// program loader and perform-option parse of this layer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/status.h"

namespace vdx {

// Kinds of file-set entries, in command-line order.
inline constexpr char kEntryInput = 'i';          // input specification
inline constexpr char kEntryExclude = 'x';        // exclude pattern
inline constexpr char kEntryResetExcludes = 'X';  // drop every exclude so far
inline constexpr char kEntryDepth = 's';          // subdirectory depth

// Flags byte of an i entry: the path split flags, plus these two bits.
inline constexpr uint8_t kEntryUserDrive = 0x01;  // the user's text held the drive
inline constexpr uint8_t kEntryHasDrive = 0x02;   // always set on i entries

struct FileSetEntry {
  char kind = 0;      // one of kEntry...; 0 marks a slot removed by the walk
  uint8_t flags = 0;  // i, x: path flags (see above); s: the depth 0..99
  // i: drive letter and ':' when the user gave none, then the argument;
  // x: the pattern; s, X: empty.
  std::string text;
  // i: the argument as the user typed it, which messages show (the drive
  // added above is the system's own).
  std::string typed;
  bool consumed = false;  // i entries already expanded
};

// Largest parameter file and program file, in bytes.
inline constexpr uint32_t kMaxParameterFileSize = 8192;
inline constexpr uint32_t kMaxProgramFileSize = 8192;
// The largest source text a program file holds.
inline constexpr uint32_t kMaxSourceLength = kMaxProgramFileSize - 20;

// The input specification, the program file and the option value that
// stand for standard input or output.
inline constexpr std::string_view kStandardStreamName = "-";

// The variable whose arguments stand first on every command line.
inline constexpr const char* kOptionsVariable = "VDXRTS_OPTIONS";

// A parameter file as it was read, once per run (it may be a pipe).
struct ParameterFile {
  Status status = 0;     // of the read: 0, kErrAccess or kErrFileSize
  std::string contents;
};

// State of the parse that outlives it (the rest lives in g_run).
struct CommandLine {
  uint16_t error_count = 0;
  uint16_t program_definitions = 0;  // raised by /f: and /fn
  uint16_t input_count = 0;          // number of i entries
  std::vector<FileSetEntry> entries;  // in command-line order
  // The program text came from a source (/f: naming one, /e:, /f:-): it is
  // compiled as vdxpack compiles it and its errors are listed under this
  // name. Empty for a program file.
  std::string source_name;
  bool program_input = false;  // /f:-: the program came from standard input
  // By the path found: every pass and look-ahead reads the same text.
  std::map<std::string, ParameterFile> parameter_files;
};

extern CommandLine g_command_line;

void ResetCommandLine();

// Runs both passes over argv[1..argc-1] (and the parameter files they name),
// showing the logo between them. Returns 0 when no error was counted, else
// closes the log file and returns -1. Messages are already printed.
[[nodiscard]] int ParseCommandLine(int argc, char** argv);

// The path under which a parameter or program file named `name` is opened:
// as given, else beside the program (g_run.program_path), else the first
// entry of that name in the working directory or along PATH.
std::optional<std::string> FindFile(std::string_view name);

// What the arguments (VDXRTS_OPTIONS and parameter files included) ask
// of the standard streams, looked up before the console starts.
struct StandardStreams {
  bool patch_output = false;   // the last /u: is /u:-
  bool filter = false;         // an input specification "-"
  bool program_input = false;  // /f:-
  bool nul_names = false;      // /0: the names alone on standard output
};
StandardStreams ScanStandardStreams(int argc, char** argv);

// True when the last /u: option of the arguments (parameter files
// included) is /u:-: the patch then takes standard output, and the screen
// is started on standard error.
bool PatchGoesToStandardOutput(int argc, char** argv);

// Splits the text of a parameter file into arguments.
// args -> { blanks arg } blanks ; blanks -> { byte <= 32 }
// arg -> { plain | quote } ; quote -> q { other | q q } [q], q is '"' or '`'
std::vector<std::string> SplitParameterText(std::string_view text);


}  // namespace vdx
