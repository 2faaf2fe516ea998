// The exit statuses of vdxrts, the one table of them: the run sequence
// returns them, the swap file and the host's handlers exit with them, and
// the help text prints the table below (README and the man page say the
// same). When several apply, the higher line of the table wins.
#pragma once

#include <string_view>

namespace vdx {

inline constexpr int kExitSignalBase = 128;   // 128 + n: ended by signal n
inline constexpr int kExitMemory = 3;         // memory exhausted
inline constexpr int kExitErrors = 2;         // command line, parameter file or program errors
inline constexpr int kExitNoSwapFile = 1;     // a swap file could not be created: the run ends
inline constexpr int kExitFileFailure = 4;    // a file could not be read or written
inline constexpr int kExitNoFiles = 1;        // no file was found
inline constexpr int kExitOk = 0;             // files were found and all went well

// The table as --help prints it.
inline constexpr std::string_view kExitStatusTable =
    "Exit status (the first that applies):\n"
    "  128+n  ended by signal n\n"
    "  3      memory exhausted\n"
    "  2      errors on the command line, in a parameter file or in the program\n"
    "  1      a swap file could not be created (the run ends there)\n"
    "  4      a file could not be read or written (access error, a file changed\n"
    "         by another program, a failed read, swap, backup, log or patch\n"
    "         write); #exit_code does not hide it\n"
    "  n      the program's #exit_code\n"
    "  1      no file was found\n"
    "  0      files were found and all went well\n";

}  // namespace vdx
