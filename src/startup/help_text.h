// The help and version texts of vdxrts and vdxpack, and the recognition of
// the arguments that ask for them (--help, -h, /?, --version). Used by the
// run sequence and by vdxpack; pure text, no output of its own.
#pragma once

#include <string>
#include <string_view>

namespace vdx {

// The release both programs report.
inline constexpr std::string_view kReleaseVersion = "2.01";

// What an argument of the command line asks for instead of a run.
enum class InfoRequest { kNone, kHelp, kVersion };

// --help, -h and /? ask for help, --version for the version line.
InfoRequest ClassifyInfoArgument(std::string_view arg);

// Lines printed by --help (vdxrts: the syntax, every option, the keys of
// the prompts and the exit statuses).
std::string_view VdxrtsHelpText();
std::string_view VdxpackHelpText();
// The usage lines that the help text starts with (a bare vdxrts).
std::string_view ShortUsageText();

// "PROGRAM (VELDRIX) 2.01\n".
std::string VersionLine(std::string_view program);

}  // namespace vdx
