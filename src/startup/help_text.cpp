// The help and version texts of vdxrts and vdxpack and the arguments that
// ask for them. Used by the run sequence (vdxrts) and by vdxpack; the man
// pages say the same at length.
#include "startup/help_text.h"

#include <string>

#include "console/exit_status.h"

namespace vdx {
namespace {

// ShortUsageText returns these lines alone and VdxrtsHelpText puts them first, so one edit changes
// both texts. The closing newline matters, because the next block is appended without a separator.
constexpr std::string_view kVdxrtsUsage =
    "usage: vdxrts { /f:program-file | /e:program | /fn } [options] input-files...\n"
    "       vdxrts { /f:program-file | /e:program } [options] -\n"
    "       vdxrts --help | --version\n";

// The leading newline makes the blank line after the usage, and the trailing one sets off the exit
// status table that follows. Limits quoted here, such as 0 to 99 for /s or 16 for /j, are plain
// text: a change to the option handling has to be repeated by hand.
constexpr std::string_view kVdxrtsOptions =
    "\n"
    "Runs a search program over the files that the input specifications select\n"
    "(wildcards * and ?, also in directories); the input - reads standard input\n"
    "and writes the result to standard output, with the transcript on stderr.\n"
    "\n"
    "  /f:file       the search program: a source, or a program file packed by\n"
    "                vdxpack; /f:- reads it from standard input (a batch run)\n"
    "  /e:program    the program text itself, as one argument\n"
    "  /fn           no program: only list the files selected\n"
    "  /0            with /fn: end each name with a NUL byte, for xargs -0\n"
    "  /s, /s:nn     walk subdirectories, to depth nn (0 to 99)\n"
    "  /x:pattern    exclude matching files and directories; /xn forgets them\n"
    "  /a, /a:list   attribute filter (+ - ! with a h n r s b); /a takes all files\n"
    "  /g            skip what git ignores\n"
    "  /k            follow every link to a file, whoever owns it (by default\n"
    "                only links of yours or of the target's owner)\n"
    "  /u:file       write a unified diff of the changes to file, not the files;\n"
    "                /u:- to standard output (the screen then goes to stderr)\n"
    "  /p:options    perform options: [+|-]{c|s|d|l|e|a|b}[m|r|s|w|o|a], groups\n"
    "                separated by ':'; /p:b batch mode, /p:-c confirm nothing,\n"
    "                /p:-er a dry run\n"
    "  /b:ext, /bn   backup extension (default bak), no backup\n"
    "  /l:file       log file of the run\n"
    "  /v:lines      show the whole lines around a match, not 20 bytes each\n"
    "                side; /v:bytes the byte counts (the default)\n"
    "  /j:n          edit up to n files side by side (default: the cores, at\n"
    "                most 16; /j:1 one at a time); only batch runs of programs\n"
    "                that carry nothing from file to file\n"
    "  /c:file       more arguments from a parameter file\n"
    "  /nologo       no logo\n"
    "\n"
    "VDXRTS_OPTIONS holds arguments read as if they stood first (/nologo /g).\n"
    "\n"
    "Keys at a match: y yes, n no (replace only), a all, d done, c cancel the\n"
    "file, v view (< > context, x hex, a text, d show again), p perform\n"
    "options, q quit. Input from a pipe is read as keys, one byte each.\n"
    "\n";

constexpr std::string_view kSeeAlso = "See vdxrts(1).\n";

// Stands alone as one literal: unlike the vdxrts help it appends no shared status table, so the
// exit statuses are spelled out in its last lines.
constexpr std::string_view kVdxpackHelp =
    "usage: vdxpack SOURCE [-o PROGRAM]   compile SOURCE and write the program file\n"
    "                                     (default: SOURCE with the extension .vdp;\n"
    "                                     -o - writes it to standard output)\n"
    "       vdxpack --check SOURCE        compile SOURCE and list its errors only\n"
    "       vdxpack -d PROGRAM            print the source text of a program file\n"
    "       vdxpack --help | --version\n"
    "\n"
    "Errors are listed on standard error; the exit status is 0 on success,\n"
    "else 2. See vdxpack(1).\n";

}  // namespace

// Compares the whole argument, case included, so "--HELP" or "--help=x" gives kNone. RunSequence
// asks this for each argument before parsing any and acts on the first hit: "--version --help"
// prints the version line.
InfoRequest ClassifyInfoArgument(std::string_view arg) {
  if (arg == "--help" || arg == "-h" || arg == "/?") return InfoRequest::kHelp;
  if (arg == "--version") return InfoRequest::kVersion;
  return InfoRequest::kNone;
}

std::string_view VdxrtsHelpText() {
  // Joined on the first call and kept for the life of the process. The pieces become std::string
  // first because string views cannot be joined with +.
  static const std::string text = std::string(kVdxrtsUsage) + std::string(kVdxrtsOptions) +
                                  std::string(kExitStatusTable) + std::string(kSeeAlso);
  // The caller gets a view, which stays valid only because the string is static and const; a plain
  // local would be gone on return.
  return text;
}

std::string_view ShortUsageText() { return kVdxrtsUsage; }

std::string_view VdxpackHelpText() { return kVdxpackHelp; }

// Returns an owned string, since the text depends on the argument: "vdxrts" gives "vdxrts
// (VELDRIX) 2.01" and a newline.
std::string VersionLine(std::string_view program) {
  return std::string(program) + " (VELDRIX) " + std::string(kReleaseVersion) + "\n";
}

}  // namespace vdx
