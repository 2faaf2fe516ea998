// vdxpack, the program-file writer: compiles a search program's source as
// vdxrts would (printing the same error listing) and writes the program
// file; with -d prints the source text of a program file. Called by
// vdxpack_main. Uses the program loader, the compiler and the console.
#include "pack/pack.h"

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "host/file_system.h"
#include "host/process.h"
#include "language/parser.h"
#include "startup/command_line.h"
#include "startup/program_loader.h"

namespace vdx {
namespace {

constexpr int kStatusOk = 0;
constexpr int kStatusError = 2;
// The largest payload whose program file vdxrts accepts.
constexpr size_t kMaxSourceLength = kMaxProgramFileSize - 2 * kProgramHeaderLength;
static_assert(kMaxSourceLength == 8172);
// Program files this tool can take apart (the length field is 16 bits).
constexpr uint32_t kMaxPayloadLength = 0xFFFF;

constexpr const char* kUsage =
    "usage: vdxpack SOURCE -o PROGRAM   compile SOURCE and write the program file\n"
    "       vdxpack -d PROGRAM          print the source text of a program file\n";

// vdxpack's own reports go to standard error, so that -d output stays clean.
template <typename... Args>
void Report(std::string_view format, const Args&... args) {
  std::string text = "vdxpack: " + FormatMessage(format, args...);
  std::fputs(text.c_str(), stderr);
}

int Usage() {
  std::fputs(kUsage, stderr);
  return kStatusError;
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

// The same text vdxrts compiles: the source with an outer pair of quotes removed.
bool CompileSource(const std::string& source) {
  std::string text = source;
  UnquoteProgram(text);
  StartConsole();
  Status status = CompileProgram(text.c_str(), text.size());
  ShutDownConsole();
  return status >= 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::string ra, rb;
  return ResolveLink(a, &ra) == kOk && ResolveLink(b, &rb) == kOk && ra == rb;
}

int Pack(const std::string& source_path, const std::string& program_path) {
  if (SameFile(source_path, program_path)) {
    Report("the program file would overwrite its source: %s\n", program_path);
    return kStatusError;
  }
  std::string source;
  if (!ReadSource(source_path, source)) return kStatusError;
  if (!CompileSource(source)) return kStatusError;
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
  if (std::fwrite(payload.data(), 1, payload.size(), stdout) != payload.size() || std::fflush(stdout) != 0) {
    Report("cannot write the source text to standard output\n");
    return kStatusError;
  }
  return kStatusOk;
}

}  // namespace

// vdxpack -> SOURCE '-o' PROGRAM | '-o' PROGRAM SOURCE | '-d' PROGRAM | '-h'
int RunVdxpack(int argc, char** argv) {
  InstallMemoryHandler();
  InstallSignalHandlers();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    std::fputs(kUsage, stdout);
    return kStatusOk;
  }
  if (args.size() == 2 && args[0] == "-d") return Unpack(args[1]);
  std::string source, program;
  bool have_source = false, have_program = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size() && !have_program) {
      program = args[++i];
      have_program = true;
    } else if (!have_source && (args[i].empty() || args[i][0] != '-')) {
      source = args[i];
      have_source = true;
    } else {
      return Usage();
    }
  }
  if (!have_source || !have_program) return Usage();
  return Pack(source, program);
}

}  // namespace vdx
