// vdxpack, the program-file writer: compiles a search program's source as
// vdxrts would (the same error listing, on standard error under the
// source's name) and writes the program file beside the source, to -o's
// name or to standard output; --check only compiles; -d prints the source
// text of a program file. Called by vdxpack_main. Uses the program loader,
// the compiler, the console (on an in-memory screen) and the help texts.
#include "pack/pack.h"

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "host/file_system.h"
#include "host/process.h"
#include "host/screen.h"
#include "language/parser.h"
#include "startup/command_line.h"
#include "startup/help_text.h"
#include "startup/program_loader.h"

namespace vdx {
namespace {

constexpr int kStatusOk = 0;
constexpr int kStatusError = 2;
static_assert(kMaxSourceLength == kMaxProgramFileSize - 2 * kProgramHeaderLength);
// Program files this tool can take apart (the length field is 16 bits).
constexpr uint32_t kMaxPayloadLength = 0xFFFF;

// "-o -": the program file goes to standard output.
constexpr std::string_view kStandardOutputName = "-";

// vdxpack's own reports go to standard error, so that -d output stays clean.
template <typename... Args>
void Report(std::string_view format, const Args&... args) {
  std::string text = "vdxpack: " + FormatMessage(format, args...);
  std::fputs(text.c_str(), stderr);
}

int Usage() {
  std::fputs(std::string(VdxpackHelpText()).c_str(), stderr);
  return kStatusError;
}

// Writes to standard output; false when the write fails.
bool WriteStandardOutput(std::string_view bytes) {
  return WriteDescriptor(kStandardOutput, bytes.data(), bytes.size()) == kOk;
}

// Reads the source, at most kMaxSourceLength bytes.
bool ReadSource(const std::string& path, std::string& source) {
  FileStatus status;
  if (GetFileStatus(path, &status) != kOk || !status.exists) {
    Report(ErrorMessages[2], path);
    return false;
  }
  if (status.is_directory) {
    Report(ErrorMessages[3], path);
    return false;
  }
  Status read = ReadWholeFile(path, kMaxSourceLength, &source);
  if (read == kErrFileSize) {
    Report("source longer than %d bytes: %s\n", static_cast<int>(kMaxSourceLength), path);
    return false;
  }
  if (read != kOk) {
    Report(ErrorMessages[3], path);
    return false;
  }
  return true;
}

// The listing goes to standard error, only when there are errors.
bool CompileSource(const std::string& source_path, const std::string& source) {
  std::string listing;
  if (CompileSourceText(source_path, source, &listing)) return true;
  std::fputs(listing.c_str(), stderr);
  return false;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::string ra, rb;
  return ResolveLink(a, &ra) == kOk && ResolveLink(b, &rb) == kOk && ra == rb;
}

// program_path empty: compile only (--check).
int Pack(const std::string& source_path, const std::string& program_path) {
  const bool to_output = program_path == kStandardOutputName;
  if (!program_path.empty() && !to_output && SameFile(source_path, program_path)) {
    Report("the program file would overwrite its source: %s\n", program_path);
    return kStatusError;
  }
  if (to_output && IsTerminal(kStandardOutput)) {
    Report("a program file is not written to a terminal; redirect standard output\n");
    return kStatusError;
  }
  std::string source;
  if (!ReadSource(source_path, source)) return kStatusError;
  if (!CompileSource(source_path, source)) {
    std::string payload;
    if (DecodeProgramImage(source, kMaxPayloadLength, payload) == kLoadOk) {
      Report("%s is a program file already; vdxpack -d %s prints its source\n", source_path, source_path);
    }
    return kStatusError;
  }
  if (program_path.empty()) return kStatusOk;
  if (to_output) {
    if (!WriteStandardOutput(EncodeProgramImage(source))) {
      Report("cannot write the program file to standard output\n");
      return kStatusError;
    }
    return kStatusOk;
  }
  if (WriteProgramFile(program_path, source) != kOk) {
    Report(ErrorMessages[3], program_path);
    return kStatusError;
  }
  return kStatusOk;
}

int Unpack(const std::string& program_path) {
  FileStatus status;
  if (GetFileStatus(program_path, &status) != kOk || !status.exists) {
    Report(ErrorMessages[2], program_path);
    return kStatusError;
  }
  if (status.is_directory) {
    Report(ErrorMessages[3], program_path);
    return kStatusError;
  }
  std::string payload;
  const uint32_t capacity = status.size < kMaxPayloadLength ? static_cast<uint32_t>(status.size) : kMaxPayloadLength;
  int16_t result = LoadProgramFile(program_path, capacity, payload);
  if (result == kLoadUnreadable && status.size != 0) {
    Report(ErrorMessages[3], program_path);
    return kStatusError;
  }
  if (result != kLoadOk) {
    Report(ErrorMessages[36], program_path);
    return kStatusError;
  }
  if (!WriteStandardOutput(payload)) {
    Report("cannot write the source text to standard output\n");
    return kStatusError;
  }
  return kStatusOk;
}

}  // namespace

// vdxpack -> SOURCE ['-o' PROGRAM] | '-o' PROGRAM SOURCE | '--check' SOURCE
//           | '-d' PROGRAM | '--help' | '-h' | '--version'
int RunVdxpack(int argc, char** argv) {
  InstallMemoryHandler();
  InstallSignalHandlers();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  for (const std::string& arg : args) {
    InfoRequest request = ClassifyInfoArgument(arg);
    if (request == InfoRequest::kNone) continue;
    const std::string text = request == InfoRequest::kHelp ? std::string(VdxpackHelpText())
                                                           : VersionLine("vdxpack");
    return WriteStandardOutput(text) ? kStatusOk : kStatusError;
  }
  if (args.size() == 2 && args[0] == "-d") return Unpack(args[1]);
  std::string source, program;
  bool have_source = false, have_program = false, check = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size() && !have_program) {
      program = args[++i];
      have_program = true;
    } else if (args[i] == "--check" && !check) {
      check = true;
    } else if (!have_source && (args[i].empty() || args[i][0] != '-')) {
      source = args[i];
      have_source = true;
    } else {
      return Usage();
    }
  }
  if (!have_source || (check && have_program) || (have_program && program.empty())) return Usage();
  if (check) return Pack(source, "");
  return Pack(source, have_program ? program : DefaultProgramPath(source));
}

}  // namespace vdx
