// The command line of vdxrts: two passes over the arguments and over the
// arguments of parameter files (/c:), the logo between them, every option,
// and the file-set entry list. Called once by the run sequence. Messages
// through console/messages, files through host/file_system, the program file
// through the program loader, /p through the perform-option parse.
#include "startup/command_line.h"

#include <algorithm>

#include "console/console.h"
#include "console/messages.h"
#include "console/run_state.h"
#include "host/file_system.h"
#include "host/input_stream.h"
#include "host/process.h"
#include "startup/file_set.h"
#include "console/perform_option_parse.h"
#include "exec/show_match.h"
#include "startup/program_loader.h"
#include "text/patch_output.h"

namespace vdx {

CommandLine g_command_line;

void ResetCommandLine() { g_command_line = CommandLine{}; }

namespace {

constexpr int kLogoColumn = 35;
constexpr int kMaxDepth = 99;
constexpr long kMaxFileWorkers = 64;
// Follows "invalid option" for an argument such as -p:b.
constexpr const char* kDashHint = "hint: options begin with /: %s\n";
// Follows an error of an argument that VDXRTS_OPTIONS holds.
constexpr const char* kFromVariableText = "  %s comes from %s\n";
constexpr const char* kStandardInputTwiceText =
    "standard input or output cannot serve twice: - with %s\n";
constexpr const char* kStandardInputAloneText =
    "the input - is the only input specification of its run: %s\n";
constexpr const char* kStandardInputNeedsProgramText = "the input - needs a search program, not %s\n";
// A patch of the filter's text would name its spool file, and the text
// would go out unchanged: the filter's result is its standard output.
constexpr const char* kStandardInputPreviewText = "the input - cannot be previewed: %s\n";
// The names under which a source's errors are listed.
constexpr const char* kCommandLineSourceName = "/e:";
constexpr const char* kStandardInputSourceName = "standard input";

// One argument, and whether it comes from VDXRTS_OPTIONS.
struct Argument {
  std::string text;
  bool from_variable = false;
};

// State of one parse: the pass and whether a parameter file is being read.
struct ParsePass {
  int number = 1;
  bool in_parameter_file = false;
  bool fatal = false;  // a parameter file could not be read in pass 2
  std::string patch_option;    // the last /u: option, as typed
  std::string other_input;     // an input specification beside "-"
};

void CountError() { ++g_command_line.error_count; }

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Option letters are case-insensitive; values that name files (program,
// parameter, log file, exclude pattern, backup extension) keep their case
// because host file names are case-sensitive, and so does a program text
// (/e:). Other values are lower-cased.
std::string LowerCaseOption(std::string_view arg) {
  std::string out(arg);
  size_t colon = out.find(':');
  size_t end = colon == std::string::npos ? out.size() : colon;
  for (size_t i = 0; i < end; ++i) out[i] = LowerAscii(out[i]);
  if (colon != std::string::npos && out.size() > 1) {
    char letter = out[1];
    bool keeps_case = letter == 'f' || letter == 'c' || letter == 'l' || letter == 'x' ||
                      letter == 'b' || letter == 'u' || letter == 'e';
    if (!keeps_case) {
      for (size_t i = colon; i < out.size(); ++i) out[i] = LowerAscii(out[i]);
    }
  }
  return out;
}

bool IsOption(std::string_view arg) {
  if (arg.empty() || arg[0] != '/') return false;
  if (arg.size() > 1 && arg[1] == '/') return false;  // "//x" is a path
  return !IsRootDirectoryPath(arg);  // "/home/me/x" is a path on this host
}

// Decimal value with leading blanks and a sign; stops at the first non-digit;
// no digits give 0. Saturates far above any valid depth instead of overflowing.
long ParseDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min(value * 10 + (text[i] - '0'), 1000000L);
  }
  return negative ? -value : value;
}

// attributes -> { '+' | '-' | '!' | letter | other }
// The letter b (binary) keeps only binary files with '+' or '!' and skips
// them with '-'; the other letters follow their own signs.
void ApplyAttributeList(std::string_view list) {
  char sign = '+';
  for (char c : list) {
    uint8_t bit = 0;
    char applied = sign;
    switch (c) {
      case '+': case '-': case '!': sign = c; continue;
      case 'b':
        bit = kAttrBinary;
        if (sign == '+') applied = '!';
        break;
      case 'a': bit = kAttrArchive; break;
      case 'h': bit = kAttrHidden; break;
      case 'n': bit = kAttrNormal; break;
      case 'r': bit = kAttrReadOnly; break;
      case 's': bit = kAttrSystem; break;
      default: continue;
    }
    uint8_t& required = g_run.required_attributes;
    uint8_t& excluded = g_run.excluded_attributes;
    const auto keep = static_cast<uint8_t>(~bit);
    if (applied == '+') {
      required &= keep;
      excluded &= keep;
    } else if (applied == '-') {
      excluded |= bit;
      required &= keep;
    } else {
      required |= bit;
      excluded &= keep;
    }
  }
}

void AppendEntry(char kind, uint8_t flags, std::string text) {
  FileSetEntry entry;
  entry.kind = kind;
  entry.flags = flags;
  entry.text = std::move(text);
  g_command_line.entries.push_back(std::move(entry));
}

// A program text from a source: compiled as vdxpack compiles it.
void TakeSourceProgram(std::string text, std::string name) {
  g_run.program_text = std::move(text);
  g_run.program_loaded = true;
  g_command_line.source_name = std::move(name);
}

// A source holds text: no NUL byte and no control byte but tab, line ends
// and form feed. Anything else that lacks the header is no program.
bool IsSourceText(std::string_view bytes) {
  if (bytes.empty()) return false;
  for (char c : bytes) {
    const auto u = static_cast<uint8_t>(c);
    if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || u == 0x7F) return false;
  }
  return true;
}

// Prints an error-table message and counts it.
template <typename... Args>
void ReportError(Status status, const Args&... args) {
  (void)PrintErrorMessage(status, args...);
  CountError();
}

// /f:name: a program file (it begins with the header) or a source; "-"
// reads standard input. Either is read once, a pipe or FIFO included.
void LoadProgramOption(std::string_view n, std::string_view name) {
  if (g_command_line.program_definitions != 0) {
    ReportError(kErrMultiplePrograms);
    return;
  }
  const bool from_input = name == kStandardStreamName;
  std::optional<std::string> path = from_input ? std::optional<std::string>(std::string(name)) : FindFile(name);
  if (!path) {
    ReportError(kErrFileNotFound, name);
    return;
  }
  g_command_line.program_definitions = 1;
  if (from_input) g_command_line.program_input = true;
  std::string bytes;
  Status read = from_input ? ReadStandardInput(kMaxProgramFileSize, &bytes)
                           : ReadWholeInput(*path, kMaxProgramFileSize, &bytes);
  const std::string shown = from_input ? std::string(kStandardInputSourceName) : *path;
  if (read == kErrFileSize) {
    ReportError(kErrFileSize, shown);
    return;
  }
  if (read != kOk) {
    ReportError(kErrAccess, shown);
    return;
  }
  if (HasProgramHeader(bytes) || !IsSourceText(bytes)) {
    std::string payload;
    if (DecodeProgramImage(bytes, static_cast<uint32_t>(bytes.size()), payload) != kLoadOk) {
      ReportError(kErrInvalidProgramFile, n);
      return;
    }
    g_run.program_text = std::move(payload);
    g_run.program_loaded = true;
    return;
  }
  if (bytes.size() > kMaxSourceLength) {
    ReportError(kErrFileSize, shown);
    return;
  }
  TakeSourceProgram(std::move(bytes), shown);
}

// /e:program: the program text itself.
void CommandLineProgramOption(std::string_view value) {
  if (g_command_line.program_definitions != 0) {
    ReportError(kErrMultiplePrograms);
    return;
  }
  g_command_line.program_definitions = 1;
  if (value.size() > kMaxSourceLength) {
    ReportError(kErrFileSize, kCommandLineSourceName);
    return;
  }
  TakeSourceProgram(std::string(value), kCommandLineSourceName);
}

// True when the name, as the host maps it, is an existing file.
bool NamesFile(std::string_view name) {
  FileStatus status;
  return GetFileStatus(name, &status) == kOk && status.exists;
}

// A plain argument: an input specification once a program is defined.
// "-" is standard input; any other argument beginning with "-" must name
// a file (options begin with "/"). A name that begins with a drive, such
// as c:notes.txt, is that file when it exists.
void PlainArgument(ParsePass& pass, std::string_view arg) {
  if (arg.size() > 1 && arg[0] == '-' && !NamesFile(std::string("./") + std::string(arg))) {
    (void)PrintErrorMessage(kErrInvalidOption, arg);
    (void)PrintErrorText(kDashHint, "/" + std::string(arg.substr(1)));
    CountError();
    return;
  }
  if (g_command_line.program_definitions == 0) {
    (void)PrintErrorMessage(kErrInvalidForRuntime, arg);
    CountError();
    g_command_line.program_definitions = 1;
  }
  if (g_command_line.program_definitions >= 2) {
    (void)PrintErrorMessage(kErrInvalidOption, arg);
    CountError();
    return;
  }
  const bool is_filter = arg == kStandardStreamName;
  // A second "-" is another input beside the first.
  if ((!is_filter || g_run.filter) && pass.other_input.empty()) pass.other_input = std::string(arg);
  if (is_filter) {
    g_run.filter = true;
    AppendEntry(kEntryInput, kEntryHasDrive, std::string(arg));
    g_command_line.entries.back().typed = std::string(arg);
    ++g_command_line.input_count;
    return;
  }
  // A file of the working directory whose own name begins with a drive.
  const bool literal = arg.size() > 1 && arg[1] == ':' && arg.find_first_of("/\\") == std::string_view::npos &&
                       NamesFile("./" + std::string(arg));
  const std::string spec = literal ? "./" + std::string(arg) : std::string(arg);
  std::string drive, directory, name;
  int16_t flags = SplitPath(spec, &drive, &directory, &name);
  if (flags < 0 || (flags & kPathName) == 0) {
    (void)PrintErrorMessage(kErrInvalidFilename, arg);
    CountError();
    return;
  }
  bool user_drive = (flags & kPathDrive) != 0;
  std::string text;
  if (!user_drive) {
    text.push_back(g_run.current_drive);
    text.push_back(':');
  }
  text.append(spec);
  auto entry_flags = static_cast<uint8_t>((flags & 0xFF) | kEntryHasDrive | (user_drive ? kEntryUserDrive : 0));
  AppendEntry(kEntryInput, entry_flags, std::move(text));
  g_command_line.entries.back().typed = std::string(arg);
  ++g_command_line.input_count;
}

void ProcessArguments(ParsePass& pass, const std::vector<Argument>& args);

std::vector<Argument> PlainArguments(const std::vector<std::string>& texts) {
  std::vector<Argument> args;
  for (const std::string& text : texts) args.push_back({text, false});
  return args;
}

// The parameter file at path, read at its first use and kept: a pipe or
// FIFO gives its text once, and every pass reads that text.
const ParameterFile& ReadParameterFile(const std::string& path) {
  auto [at, added] = g_command_line.parameter_files.try_emplace(path);
  if (added) {
    // One byte more than allowed tells a file that is too large.
    Status st = ReadWholeInput(path, kMaxParameterFileSize, &at->second.contents);
    at->second.status = st == kErrFileSize ? kErrFileSize : st != kOk ? kErrAccess : kOk;
  }
  return at->second;
}

// /c:name, in both passes; messages and errors only in pass 2.
void ParameterFileOption(ParsePass& pass, std::string_view n, std::string_view name) {
  const bool report = pass.number == 2;
  if (pass.in_parameter_file) {
    if (report) {
      (void)PrintErrorMessage(kErrNestedParameterFile, n);
      CountError();
    }
    return;
  }
  std::optional<std::string> path = FindFile(name);
  if (!path) {
    if (report) {
      (void)PrintErrorMessage(kErrFileNotFound, name);
      CountError();
    }
    return;
  }
  const ParameterFile& file = ReadParameterFile(*path);
  if (file.status == kErrFileSize || (file.status == kOk && file.contents.empty())) {
    if (report) {
      (void)PrintErrorMessage(kErrFileSize, *path);
      CountError();
    }
    return;
  }
  if (file.status != kOk) {
    if (report) {
      (void)PrintErrorMessage(kErrAccess, *path);
      CountError();
      pass.fatal = true;
    }
    return;
  }
  std::vector<Argument> args = PlainArguments(SplitParameterText(file.contents));
  pass.in_parameter_file = true;
  ProcessArguments(pass, args);
  pass.in_parameter_file = false;
}

// option -> '/' letter [ ':' value | rest ]
// One option, lower-cased as LowerCaseOption says; n is what messages show.
void ProcessOption(ParsePass& pass, const std::string& n) {
  const bool pass2 = pass.number == 2;
  const char letter = n.size() > 1 ? n[1] : '\0';
  const std::string_view rest = std::string_view(n).substr(std::min<size_t>(2, n.size()));
  const bool has_value = StartsWith(rest, ":");
  const std::string_view value = has_value ? rest.substr(1) : std::string_view();
  auto invalid = [&] {
    (void)PrintErrorMessage(kErrInvalidOption, n);
    CountError();
  };
  auto runtime_only = [&] {
    (void)PrintErrorMessage(kErrInvalidForRuntime, n);
    CountError();
  };

  switch (letter) {
    case 'c':
      if (has_value) {
        ParameterFileOption(pass, n, value);
      } else if (pass2) {
        invalid();
      }
      return;
    case 'n':
      if (StartsWith(rest, "ologo")) {
        g_run.logo_flag = 0;
      } else {
        invalid();
      }
      return;
    case 'h':
      if (StartsWith(rest, "elp")) {
        if (pass2) runtime_only();
      } else {
        invalid();
      }
      return;
    case 't':
      if (StartsWith(rest, "race")) {
        if (pass2) runtime_only();
      } else {
        invalid();
      }
      return;
    default:
      break;
  }
  if (!pass2) return;

  switch (letter) {
    case '0':
      if (rest.empty()) {
        g_run.nul_names = true;
      } else {
        invalid();
      }
      break;
    case 'a':
      if (rest.empty()) {
        g_run.required_attributes = 0;
        g_run.excluded_attributes = 0;
      } else if (has_value) {
        ApplyAttributeList(value);
      } else {
        invalid();
      }
      break;
    case 'b':
      if (has_value) {
        if (value.size() <= 3) {
          g_run.backup_extension = "." + std::string(value);
        } else {
          invalid();
        }
      } else if (StartsWith(rest, "n")) {
        g_run.backup_flag = 0;
      } else {
        invalid();
      }
      break;
    case 'g':
      if (rest.empty()) {
        g_run.git_ignore = true;
      } else {
        invalid();
      }
      break;
    case 'k':
      if (rest.empty()) {
        g_run.follow_every_link = true;
      } else {
        invalid();
      }
      break;
    case 'e':
      if (has_value) {
        CommandLineProgramOption(value);
      } else {
        invalid();
      }
      break;
    case 'f':
      if (has_value) {
        LoadProgramOption(n, value);
      } else if (rest == "n") {
        // A program given as text is the one definition there may be.
        if (!g_command_line.source_name.empty() && g_command_line.source_name == kCommandLineSourceName) {
          (void)PrintErrorMessage(kErrMultiplePrograms);
          CountError();
          break;
        }
        ++g_command_line.program_definitions;
        g_run.listing_mode = true;
      } else if (g_command_line.program_definitions != 0) {
        (void)PrintErrorMessage(kErrMultiplePrograms);
        CountError();
      } else {
        invalid();
      }
      break;
    case '?':
      runtime_only();
      break;
    case 'j': {
      // Files edited side by side: 1 is one at a time.
      const bool digits = !value.empty() && value.size() <= 3 &&
                          value.find_first_not_of("0123456789") == std::string_view::npos;
      const long workers = has_value && digits ? ParseDecimal(value) : -1;
      if (workers < 1 || workers > kMaxFileWorkers) {
        invalid();
      } else {
        g_run.workers = static_cast<uint16_t>(workers);
      }
      break;
    }
    case 'l':
      if (has_value) {
        CloseLogFile();
        std::string reason;
        if (OpenLogFile(value, &reason) != kOk) {
          (void)PrintErrorMessage(kErrAccess, FileName{value});
          if (!reason.empty()) (void)PrintErrorText("%s", reason);
          CountError();
        }
      } else {
        invalid();
      }
      break;
    case 'p':
      if (ParsePerformOptions(rest) < 0) invalid();
      g_run.all_files_options = g_run.this_file_options;
      break;
    case 's':
      if (has_value) {
        long depth = ParseDecimal(value);
        if (depth < 0 || depth > kMaxDepth) {
          invalid();
        } else {
          AppendEntry(kEntryDepth, static_cast<uint8_t>(depth), {});
        }
      } else {
        AppendEntry(kEntryDepth, kMaxDepth, {});
      }
      break;
    case 'u':
      if (has_value) pass.patch_option = n;
      if (has_value && !value.empty()) {
        std::string reason;
        Status st = OpenPatchOutput(value, &reason);
        if (st == kErrInvalidName) {
          (void)PrintErrorText(kPatchDirectoryText, FileName{value});
          CountError();
        } else if (st != kOk) {
          (void)PrintErrorText(kPatchCreateText, FileName{value});
          if (!reason.empty()) (void)PrintErrorText("%s", reason);
          CountError();
        }
      } else {
        invalid();
      }
      break;
    case 'v':
      // The context of the match display: whole lines, or the byte counts.
      if (value == "lines" || value == "bytes") {
        SetLineContext(value == "lines");
      } else {
        invalid();
      }
      break;
    case 'x':
      if (rest == "n") {
        AppendEntry(kEntryResetExcludes, 0, {});
      } else if (has_value) {
        std::string drive, directory, name;
        int16_t flags = SplitPath(value, &drive, &directory, &name);
        if (flags < 0) {
          (void)PrintErrorMessage(kErrInvalidFilename, n);
          CountError();
        } else {
          auto entry_flags = static_cast<uint8_t>((flags & 0xFF) | ((flags & kPathDrive) ? kEntryUserDrive : 0));
          AppendEntry(kEntryExclude, entry_flags, std::string(value));
        }
      } else {
        invalid();
      }
      break;
    default:
      invalid();
      break;
  }
}

void ProcessArguments(ParsePass& pass, const std::vector<Argument>& args) {
  for (const Argument& arg : args) {
    if (pass.fatal) return;
    const uint16_t errors = g_command_line.error_count;
    if (IsOption(arg.text)) {
      ProcessOption(pass, LowerCaseOption(arg.text));
    } else if (pass.number == 2) {
      PlainArgument(pass, arg.text);
    }
    if (arg.from_variable && pass.number == 2 && g_command_line.error_count != errors) {
      (void)PrintErrorText(kFromVariableText, arg.text, kOptionsVariable);
    }
  }
}

// The arguments of a run: those of VDXRTS_OPTIONS (split as a parameter
// file is), then the command line's.
std::vector<Argument> RunArguments(int argc, char** argv) {
  std::vector<Argument> args;
  std::string defaults;
  if (GetEnvironment(kOptionsVariable, &defaults)) {
    for (std::string& text : SplitParameterText(defaults)) args.push_back({std::move(text), true});
  }
  for (int i = 1; i < argc; ++i) args.push_back({argv[i] != nullptr ? argv[i] : "", false});
  return args;
}

// Standard input or output asked for twice, or "-" beside another input.
void CheckStandardStreams(const ParsePass& pass) {
  if (!g_run.filter) return;
  auto refuse = [](const char* format, std::string_view what) {
    (void)PrintErrorText(format, what);
    CountError();
  };
  if (g_command_line.program_input) refuse(kStandardInputTwiceText, "/f:-");
  if (pass.patch_option.size() > 3 && std::string_view(pass.patch_option).substr(3) == kPatchStandardOutput) {
    refuse(kStandardInputTwiceText, pass.patch_option);
  } else if (!pass.patch_option.empty()) {
    refuse(kStandardInputPreviewText, pass.patch_option);
  }
  if (!pass.other_input.empty()) refuse(kStandardInputAloneText, pass.other_input);
  if (g_run.listing_mode) {
    refuse(kStandardInputNeedsProgramText, "/fn");
  }
}

void ShowLogo() {
  (void)PrintMessage("\n");
  for (const char* const* line = LogoLines; *line != nullptr; ++line) {
    (void)PrintCentred(*line, kLogoColumn);
  }
  (void)PrintMessage("\n");
}

bool HasDriveOrDirectory(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') return true;
  return name.find_first_of("/\\") != std::string_view::npos;
}

bool IsUsableFile(std::string_view path) {
  FileStatus status;
  return GetFileStatus(path, &status) == kOk && status.exists && !status.is_directory;
}

}  // namespace

std::optional<std::string> FindFile(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (IsUsableFile(name)) return std::string(name);
  if (HasDriveOrDirectory(name)) return std::nullopt;
  const std::string& program = g_run.program_path;
  size_t slash = program.find_last_of("/\\");
  if (slash != std::string::npos) {
    std::string beside = program.substr(0, slash + 1) + std::string(name);
    if (IsUsableFile(beside)) return beside;
  }
  std::string found;
  if (FindInPath(name, &found) && IsUsableFile(found)) return found;
  return std::nullopt;
}

// args -> { blanks arg } blanks ; blanks -> { byte <= 32 }
// arg -> { plain | quote } ; quote -> q { other | q q } [q], q is '"' or '`'
std::vector<std::string> SplitParameterText(std::string_view text) {
  std::vector<std::string> args;
  auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    while (i < n && is_blank(text[i])) ++i;
    if (i >= n) break;
    std::string arg;
    char quote = 0;
    while (i < n) {
      char c = text[i];
      if (quote == 0) {
        if (is_blank(c)) break;
        if (c == '"' || c == '`') {
          quote = c;
        } else {
          arg.push_back(c);
        }
        ++i;
      } else if (c == quote) {
        if (i + 1 < n && text[i + 1] == quote) {
          arg.push_back(quote);
          i += 2;
        } else {
          quote = 0;
          ++i;
        }
      } else {
        arg.push_back(c);
        ++i;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

// Looked up before the console starts (the screen must not share standard
// output with the patch or the filter's text, nor the keyboard standard
// input with a program or text read from there); parameter files are
// read as the parse reads them.
StandardStreams ScanStandardStreams(int argc, char** argv) {
  StandardStreams streams;
  std::string last_patch;
  bool program_defined = false;
  auto look = [&](const std::string& arg) {
    if (!IsOption(arg)) {
      if (arg == kStandardStreamName && program_defined) streams.filter = true;
      return;
    }
    std::string option = LowerCaseOption(arg);
    if (StartsWith(option, "/u:")) last_patch = option.substr(3);
    if (option == "/f:-") streams.program_input = true;
    if (option == "/0") streams.nul_names = true;
    if (StartsWith(option, "/f") || StartsWith(option, "/e:")) program_defined = true;
  };
  for (const Argument& arg : RunArguments(argc, argv)) {
    look(arg.text);
    std::string option = IsOption(arg.text) ? LowerCaseOption(arg.text) : std::string();
    if (!StartsWith(option, "/c:")) continue;
    std::optional<std::string> path = FindFile(std::string_view(option).substr(3));
    if (!path) continue;
    const ParameterFile& file = ReadParameterFile(*path);
    if (file.status != kOk) continue;
    for (const std::string& inner : SplitParameterText(file.contents)) look(inner);
  }
  streams.patch_output = last_patch == kPatchStandardOutput;
  return streams;
}

bool PatchGoesToStandardOutput(int argc, char** argv) {
  return ScanStandardStreams(argc, argv).patch_output;
}

// command-line -> { option | input-specification }, read in two passes
int ParseCommandLine(int argc, char** argv) {
  g_command_line.error_count = 0;
  g_run.current_drive = CurrentDriveLetter();
  const std::vector<Argument> args = RunArguments(argc, argv);

  ParsePass pass;
  ProcessArguments(pass, args);
  if (g_run.logo_flag) ShowLogo();
  pass.number = 2;
  ProcessArguments(pass, args);
  if (pass.fatal) {
    CloseLogFile();
    return -1;
  }
  if (g_command_line.program_definitions == 0) {
    (void)PrintErrorMessage(kErrNoProgram);
    CountError();
  }
  CheckStandardStreams(pass);
  g_run.listing_mode = g_command_line.program_definitions > 0 && !g_run.program_loaded;
  g_run.input_named = g_command_line.input_count != 0;
  if (g_command_line.error_count != 0) {
    CloseLogFile();
    return -1;
  }
  return 0;
}

}  // namespace vdx
