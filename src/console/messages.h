// The built-in text tables (logo lines, usage text, ErrorMessages,
// PromptMessages) and the formatted print operations over the console.
// A failure status -n is reported by printing ErrorMessages[n]. Used by
// every layer that prints; writes through console/console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "console/status.h"

namespace vdx {

// Texts mark hot keys as "[x]"; "%d" takes a 16-bit integer, "%ld" and
// "%lx" a 32-bit one, "%s" a string, "%.*s" a length and a string.
inline constexpr const char* ErrorMessages[] = {
    "line %d statement %d near .... \n",  // 0
    "invalid option: %s\n",  // 1
    "file not found: %s\n",  // 2
    "access error on file: %s\n",  // 3
    "constant value too large\n",  // 4
    "unexpected end of search program\n",  // 5
    "invalid keyword\n",  // 6
    "ambiguous keyword\n",  // 7
    "memory request error\n",  // 8
    "invalid file size: %s\n",  // 9
    "nested parameter files not allowed: %s\n",  // 10
    "syntax error\n",  // 11
    "variable or constant expected\n",  // 12
    "label multiply defined\n",  // 13
    "element not found\n",  // 14
    "undefined label: %s\n",  // 15
    "%d error(s) in search program\n",  // 16
    "multiple search programs defined\n",  // 17
    "invalid operator\n",  // 18
    "no input files\n",  // 19
    "no search program defined\n",  // 20
    "no remaining events to perform\n",  // 21
    "invalid assignment\n",  // 22
    "invalid comparison\n",  // 23
    "invalid operation\n",  // 24
    "string too long\n",  // 25
    "\n",  // 26
    "",  // 27
    "press <enter> to continue ",  // 28
    "cannot close this window\n ",  // 29
    "invalid window\n ",  // 30
    "invalid open mode\n ",  // 31
    "invalid parameter value\n ",  // 32
    "no search window assigned\n ",  // 33
    "invalid name\n",  // 34
    "invalid filename: %s\n",  // 35
    "invalid program file: %s\n",  // 36
    "invalid for runtime version: %s\n",  // 37
    "no search statement",  // 38
    "",  // 39
    "",  // 40
    "",  // 41
    "",  // 42
    "",  // 43
    "",  // 44
};
static_assert(std::size(ErrorMessages) == 45);

inline constexpr const char* PromptMessages[] = {
    "file: %s, ",  // 0
    "line: %ld, ",  // 1
    "offset: 0x%lx = %ld",  // 2
    "\n%.*s\n",  // 3
    "continue? ([y]es / [a]ll / [d]one / [c]ancel / [v]iew .. / [p]erform options .. / [q]uit) ",  // 4
    "replace by:",  // 5
    "would be replaced by:",  // 6
    "replaced by:",  // 7
    "okay? ([y]es / [n]o / [a]ll / [d]one / [c]ancel / [v]iew .. / [p]erform options .. / [q]uit) ",  // 8
    "found %ld match(es)",  // 9
    ", %ld replaced",  // 10
    ", %ld not replaced",  // 11
    "continue? ([y]es / [p]erform options .. / [q]uit) ",  // 12
    "write changes to file %s ?\n",  // 13
    "writing changes to file %s \n",  // 14
    "ok? ([y]es / [n]o / [s]ave as / [p]erform options .. / [q]uit) ",  // 15
    "save as: ",  // 16
    "\ninvalid input\n",  // 17
    "trace cmd: [t]race / [g]o / [s]et .. / [v]iew .. / [p]erform options .. / [q]uit ",  // 18
    "BREAKPOINT\n",  // 19
    "INTERRUPT\n",  // 20
    "edit [t]his file / [a]ll files in batch mode (no display, no confirm) / [ESC] ",  // 21
    "editing %s in batch mode\n",  // 22
    "\nname of directory not allowed\n",  // 23
    "view [<nnn] / [>nnn] / he[x] / [a]scii / [d]ata / [t]race / [ESC] ",  // 24
    "set [t]race steps / set [b]reakpoint / [r]emove breakpoint / [ESC] ",  // 25
    "trace [nnn] steps / [ESC] ",  // 26
    "set breakpoint at [label] ([.] = current statement) / [ESC]: ",  // 27
    "remove breakpoint at [label] ([.] = current statement) / [ESC]: ",  // 28
    "found %d file(s) for %s\n\n",  // 29
    "no files found for %s\n\n",  // 30
    "view [<nn] / [>nn] / he[x] / [a]scii / [d]ata / [v]ar / [h]it flag / [ESC] ",  // 31
    "view [varname]: ",  // 32
    "... replaced\n",  // 33
    "... not replaced\n",  // 34
    "... file cancelled\n",  // 35
    "... run aborted by user\n",  // 36
    "... changes not written\n",  // 37
    "hit flag = %s\n",  // 38
    "true",  // 39
    "false",  // 40
    "\nundefined variable\n",  // 41
    "found matches in %d file(s)\n",  // 42
    "modified %d file(s)\n",  // 43
    "TRACEPOINT\n",  // 44
    "\nlabel not defined\n",  // 45
    "%s perform options for  [t]his file .. / [a]ll files .. / [ESC] ",  // 46
    "set([+])/reset([-]) perform options .. / [b]atch mode .. / [o]kay / [c]ancel ",  // 47
    "reset",  // 48
    "set",  // 49
    "confirm",  // 50
    "show",  // 51
    "dialog",  // 52
    "log",  // 53
    "execute",  // 54
    "all",  // 55
    "%s %s mode for ",  // 56
    "\nfile %s exists; overwrite? ([y]es / [n]o / [ESC]) ",  // 57
    "%s mode for %s ...\n",  // 58
    "this file ",  // 59
    "all files ",  // 60
    "[m]atch",  // 61
    "[r]eplace",  // 62
    "[w]rite",  // 63
    "[s]tatistic",  // 64
    "[o]utput",  // 65
    "[a]ll",  // 66
    "[ESC] ",  // 67
    "%s mode is generally %s\n",  // 68
    "all perform options are %s\n",  // 69
    " modes for .. / [ESC] ",  // 70
    "[c]onfirm",  // 71
    "[s]how",  // 72
    "[d]ialog",  // 73
    "[l]og",  // 74
    "[e]xecute",  // 75
    "[a]ll",  // 76
    "[cannot be replaced (replacing string too long)]\n",  // 77
    "press <ENTER> to continue, any other key to exit ",  // 78
    "variable: %s, ",  // 79
    "continue? ([y]es / [q]uit) ",  // 80
    "edit [t]his window in batch mode (no display, no confirm) / [ESC] ",  // 81
    "view [<nn] / [>nn] / he[x] / [a]scii / [d]ata / [ESC] ",  // 82
    "cmd: [g]o / [v]iew .. / [p]erform options .. / [q]uit ",  // 83
    "view [<nnn] / [>nnn] / he[x] / [a]scii / [d]ata / [ESC] ",  // 84
    "",  // 85
};
static_assert(std::size(PromptMessages) == 86);

// Walked up to the null pointer; printed centred on column 35.
inline constexpr const char* LogoLines[] = {
    "VELDRIX V2.01\n",
    "Programmable Editor\n",
    "VDXRTS runtime for VELDRIX search programs\n",
    "Built for POSIX terminals and scripts\n",
    nullptr,
};
static_assert(std::size(LogoLines) == 5);

// Texts of the repository options, which the numbered tables predate:
// /g meeting a repository that libgit2 cannot read, and /u's patch file.
inline constexpr const char* kGitUnreadableText =
    "cannot read git repository %s\n... walking on without its ignore rules\n";
inline constexpr const char* kPatchDirectoryText = "patch file is a directory: %s\n";
inline constexpr const char* kPatchCreateText = "cannot create patch file: %s\n";
inline constexpr const char* kPatchWriteText = "cannot write patch file: %s\n";
// Where a statement of the program failed at run time: the text and the
// line of its cursor (then ErrorMessages[0] names the statement).
inline constexpr const char* kFailedInFileText = "file: %s, line: %ld\n";
inline constexpr const char* kFailedInVariableText = "variable: %s, line: %ld\n";

// The second line of a report of a file that could not be read or
// written: the OS's reason.
inline constexpr const char* kReasonText = "  reason: %s\n";
// Prints kReasonText with the host's last error, mirrored; nothing when
// no call failed.
void PrintFailureReason();

// The write dialog's line under /u, in place of "writing changes to file".
inline constexpr const char* kWritingPatchText = "writing changes to file %s into patch %s \n";

// Texts of the files a run leaves alone: a link that another user planted
// (followed only with /k), and a second path to a file already reached.
inline constexpr const char* kLinkSkippedText =
    "link not followed: %s -> %s\n"
    "... the link belongs neither to you nor to the owner of its target; skipped\n";
inline constexpr const char* kSameFileText = "%s is the same file as %s; done once\n";

// The text of a failure status (-n gives ErrorMessages[n]); "" for
// statuses outside the table.
const char* ErrorText(Status status);

// A file name as the argument of a message ("%s"): written in the quoted
// form scripts read back (host/name_quoting) whenever it needs it, never
// cut by the message length, and the log lines of the message are kept
// whole (not wrapped at the screen width), so no name can make a line of
// its own or lose a part.
struct FileName {
  std::string_view name;
};

// One argument of a formatted message.
struct MessageArg {
  enum class Kind : uint8_t { kSigned, kUnsigned, kText };
  Kind kind = Kind::kSigned;
  uint8_t bytes = 4;  // width of the integer passed, for %x of negatives
  int64_t number = 0;
  std::string_view text;
  // A C string, measured only up to the precision of "%.*s", so a buffer
  // without a NUL may be passed with its length.
  const char* c_text = nullptr;
  bool file_name = false;  // text is a FileName
};

template <typename T>
MessageArg MakeMessageArg(const T& value) {
  using D = std::decay_t<T>;
  MessageArg arg;
  if constexpr (std::is_same_v<D, FileName>) {
    arg.kind = MessageArg::Kind::kText;
    arg.text = value.name;
    arg.file_name = true;
  } else if constexpr (std::is_same_v<D, bool>) {
    arg.number = value ? 1 : 0;
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    arg.kind = std::is_signed_v<D> ? MessageArg::Kind::kSigned
                                   : MessageArg::Kind::kUnsigned;
    arg.bytes = static_cast<uint8_t>(sizeof(D));
    arg.number = static_cast<int64_t>(value);
  } else if constexpr (std::is_array_v<T>) {
    // A literal or a char buffer: up to its NUL, never past its end.
    arg.kind = MessageArg::Kind::kText;
    size_t length = 0;
    while (length < std::extent_v<T> && value[length] != '\0') ++length;
    arg.text = std::string_view(value, length);
  } else if constexpr (std::is_same_v<D, const char*> ||
                       std::is_same_v<D, char*>) {
    arg.kind = MessageArg::Kind::kText;
    arg.c_text = value ? value : "(null)";
  } else {
    static_assert(std::is_convertible_v<const D&, std::string_view>,
                  "message arguments are integers or strings");
    arg.kind = MessageArg::Kind::kText;
    arg.text = std::string_view(value);
  }
  return arg;
}

// The longest formatted message, file names aside; longer texts are cut
// here.
inline constexpr size_t kMaxMessageLength = 1999;

// Where a file name lies in a formatted message.
struct NameSpan {
  size_t start = 0;
  size_t length = 0;
};

// Formats with the conventions above (printf flags, width and precision;
// d i u x X c s %%, with or without l). Integers print with the value of
// the type passed. The result holds at most kMaxMessageLength bytes, file
// names aside; *names (when given) gets where the file names are.
std::string FormatMessageArgs(std::string_view format, const MessageArg* args,
                              size_t count, std::vector<NameSpan>* names = nullptr);

// Formats; *names (when given) gets where the file names are.
template <typename... Args>
std::string FormatNamingMessage(std::vector<NameSpan>* names, std::string_view format,
                                const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return FormatMessageArgs(format, nullptr, 0, names);
  } else {
    const MessageArg list[] = {MakeMessageArg(args)...};
    return FormatMessageArgs(format, list, sizeof...(Args), names);
  }
}

template <typename... Args>
std::string FormatMessage(std::string_view format, const Args&... args) {
  return FormatNamingMessage(nullptr, format, args...);
}

// Writes text through the console's string writer: screen and log as the
// switches say, brackets as the output mode says. Returns 0.
Status PrintText(std::string_view text);
// The same for the text of a message that names a file: each of its log
// lines is kept whole, and the names at names are written as they are,
// their brackets never taken for hot keys.
Status PrintNamingText(std::string_view text, const std::vector<NameSpan>& names = {});

template <typename... Args>
inline constexpr bool kNamesFile = (std::is_same_v<std::decay_t<Args>, FileName> || ...);

template <typename... Args>
Status PrintMessage(std::string_view format, const Args&... args) {
  if constexpr (kNamesFile<Args...>) {
    std::vector<NameSpan> names;
    const std::string text = FormatNamingMessage(&names, format, args...);
    return PrintNamingText(text, names);
  }
  return PrintText(FormatMessage(format, args...));
}

// Writes a formatted error-table message to standard error as well, when
// the console's error mirror is on: one line, the program name first.
void MirrorErrorText(std::string_view text);

// Prints an error-table text (format) with its arguments, mirrored.
template <typename... Args>
Status PrintErrorText(std::string_view format, const Args&... args) {
  std::vector<NameSpan> names;
  const std::string text = FormatNamingMessage(&names, format, args...);
  MirrorErrorText(text);
  if constexpr (kNamesFile<Args...>) return PrintNamingText(text, names);
  return PrintText(text);
}

// Prints ErrorMessages[-status] with its arguments.
template <typename... Args>
Status PrintErrorMessage(Status status, const Args&... args) {
  return PrintErrorText(ErrorText(status), args...);
}

// column - length / 2 blanks (none when that is 0 or less), then text.
Status PrintCentred(std::string_view text, int column);

}  // namespace vdx
